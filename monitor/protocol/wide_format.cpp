/*
 * Builds UTF-16 text from a format string in one pass, taking the arguments in order, widens byte
 * strings unit by unit, and encodes UTF-16 as UTF-8 by pairing surrogates and then emitting one to
 * four bytes per code point.
 */
#include "wide_format.h"

namespace statuswatch {
namespace {

// The digits from to_string are all ASCII, so each char copies into one code unit; negatives keep
// their minus sign.
void AppendDecimal(std::u16string& text, std::int64_t value) {
  const std::string digits = std::to_string(value);
  text.append(digits.begin(), digits.end());
}

void AppendHex(std::u16string& text, std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  char16_t reversed[8];
  int count = 0;
  // Digits come out low nibble first and are then reversed; the do-while makes zero print as "0".
  // Eight slots cover all 32 bits: 0x1F0 gives 0, f, 1, then "1f0".
  do {
    reversed[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) text.push_back(reversed[--count]);
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string WideFormat(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string text;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A lone percent sign at the end is kept as text rather than read as a conversion.
    if (format[i] != u'%' || i + 1 == format.size()) {
      text.push_back(format[i]);
      continue;
    }
    const char16_t conversion = format[++i];
    if (conversion == u'%') {
      text.push_back(u'%');
      continue;
    }
    // Once the arguments run out the placeholder prints nothing; an unknown conversion still uses
    // up an argument.
    if (next == args.end()) continue;
    const FormatArg& arg = *next++;
    switch (conversion) {
      case u'd': AppendDecimal(text, arg.number); break;
      case u'x': AppendHex(text, static_cast<std::uint32_t>(arg.number)); break;
      case u's':
      case u'S': text.append(arg.text); break;
      default: break;
    }
  }
  return text;
}

std::u16string WidenBytes(std::string_view bytes) {
  std::u16string wide;
  wide.reserve(bytes.size());
  for (char byte : bytes) wide.push_back(static_cast<unsigned char>(byte));
  return wide;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // A valid pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace statuswatch
