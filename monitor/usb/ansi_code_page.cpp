#include "ansi_code_page.h"

#include <climits>

namespace statuswatch {

std::optional<std::u16string> CodePageConverter::ToUtf16(std::string_view text) const {
  if (text.empty() || text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // Ordinary flags: bytes the code page has no character for become its replacement character,
  // as everywhere else on the system; only a failed conversion gives no text.
  const int count = MultiByteToWideChar(m_codePage, 0, text.data(), length, nullptr, 0);
  if (count <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(count), u'\0');
  if (MultiByteToWideChar(m_codePage, 0, text.data(), length, reinterpret_cast<wchar_t*>(wide.data()), count) != count)
    return std::nullopt;
  return wide;
}

}  // namespace statuswatch
