// A GBK code page for native tests, through iconv. Strict: bytes that are not GBK give no text.
#pragma once

#include "protocol/ansi_text.h"

namespace testsupport {

class GbkConverter : public statuswatch::AnsiTextConverter {
 public:
  std::optional<std::u16string> ToUtf16(std::string_view text) const override;
};

// UTF-8 text as the printer would send it in GBK (for building replies in tests).
std::string ToGbk(std::string_view utf8);

}  // namespace testsupport
