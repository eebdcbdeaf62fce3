// Texts from the printer arrive as bytes in the system's ANSI code page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace statuswatch {

// ANSI-to-UTF-16 conversion: the code page's conversion on Windows, a GBK-capable one in tests.
class AnsiTextConverter {
 public:
  virtual ~AnsiTextConverter() = default;
  // text is not empty and holds no zero byte; nothing when it cannot be converted.
  virtual std::optional<std::u16string> ToUtf16(std::string_view text) const = 0;
};

// A text field or reply ends at its first zero byte or at its end.
std::string_view TextUpToFirstZero(std::span<const std::uint8_t> bytes);

// The text in bytes, converted; an empty text converts to an empty text.
std::optional<std::u16string> ConvertPrinterText(const AnsiTextConverter& converter,
                                                 std::span<const std::uint8_t> bytes);

}  // namespace statuswatch
