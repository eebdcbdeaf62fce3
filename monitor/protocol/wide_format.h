// printf-style formatting into UTF-16 text, for the monitor's fixed formats.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace statuswatch {

// One argument: a number for %d and %x, or a text for %s and %S.
struct FormatArg {
  FormatArg(std::int64_t value) : number(value) {}
  FormatArg(std::u16string_view value) : text(value) {}
  FormatArg(const std::u16string& value) : text(value) {}
  FormatArg(const char16_t* value) : text(value) {}

  std::int64_t number = 0;
  std::u16string_view text;
};

// Fills %d (signed decimal), %x (lowercase hexadecimal of the value's low 32 bits, no leading
// zeros) and %s/%S (text) from args in order; "%%" is a percent sign. A placeholder without an
// argument prints nothing.
std::u16string WideFormat(std::u16string_view format, std::initializer_list<FormatArg> args);

// Every byte becomes the code unit of the same value: how the ASCII fields are widened.
std::u16string WidenBytes(std::string_view bytes);

// For logs and tests: UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string ToUtf8(std::u16string_view text);

}  // namespace statuswatch
