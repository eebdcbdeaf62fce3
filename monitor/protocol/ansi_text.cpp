/*
 * Cuts printer bytes off at their first zero byte and converts the remaining text to UTF-16 with
 * the given converter.
 */
#include "ansi_text.h"

#include <algorithm>

namespace statuswatch {

std::string_view TextUpToFirstZero(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

std::optional<std::u16string> ConvertPrinterText(const AnsiTextConverter& converter,
                                                 std::span<const std::uint8_t> bytes) {
  const std::string_view text = TextUpToFirstZero(bytes);
  // The converter takes only non-empty text, so an empty text is answered here.
  if (text.empty()) return std::u16string();
  return converter.ToUtf16(text);
}

}  // namespace statuswatch
