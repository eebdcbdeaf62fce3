// The system's ANSI code page conversion.
#pragma once

#include <windows.h>

#include "protocol/ansi_text.h"

namespace statuswatch {

class CodePageConverter : public AnsiTextConverter {
 public:
  explicit CodePageConverter(UINT codePage = CP_ACP) : m_codePage(codePage) {}
  std::optional<std::u16string> ToUtf16(std::string_view text) const override;

 private:
  UINT m_codePage;
};

}  // namespace statuswatch
