/*
 * Converts text between code pages through iconv, for native tests. Convert opens a descriptor for
 * each call, converts in a single iconv call into a buffer with room to spare, and returns nothing
 * unless the whole input was consumed. ToUtf16 rebuilds char16_t units from little-endian byte
 * pairs. ToGbk throws when the text has no GBK form. A code-page pair iconv cannot open throws
 * runtime_error in both.
 */
#include "iconv_converter.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

// Converts all of input or nothing.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert between these code pages");
  // Four bytes out per byte in, plus 16: 10 input bytes get a 56-byte buffer. If the output still
  // ran out, iconv would fail and the result would be nullopt.
  std::vector<char> out(input.size() * 4 + 16);
  // The POSIX iconv signature takes char** for the input. The cast only fits that signature; iconv
  // does not write through it.
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A conversion that stops early is treated as a failure, so callers never receive a partial
  // text.
  if (converted == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  return std::string(out.data(), outPtr);
}

}  // namespace

std::optional<std::u16string> GbkConverter::ToUtf16(std::string_view text) const {
  const std::optional<std::string> utf16 = Convert("UTF-16LE", "GBK", text);
  if (!utf16) return std::nullopt;
  std::u16string wide;
  // i + 1 < size skips an odd trailing byte. GBK "A" becomes 41 00 and then u'A'.
  for (std::size_t i = 0; i + 1 < utf16->size(); i += 2)
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>((*utf16)[i]) |
                                         static_cast<unsigned char>((*utf16)[i + 1]) << 8));
  return wide;
}

std::string ToGbk(std::string_view utf8) {
  const std::optional<std::string> gbk = Convert("GBK", "UTF-8", utf8);
  if (!gbk) throw std::invalid_argument("text has no GBK form");
  return *gbk;
}

}  // namespace testsupport
