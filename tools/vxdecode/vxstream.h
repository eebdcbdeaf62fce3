// Reader of the VX-3000 command stream: checks its grammar strictly and
// recovers the settings and every page's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

struct Settings {
    std::optional<int> paperWeight;   // level, i.e. command byte - 0x10
    std::optional<int> density;
    std::optional<int> renderType;    // raw command byte
    std::optional<int> inputBin;
    std::optional<uint32_t> paperWidth;   // dots
    std::optional<uint32_t> paperHeight;
    bool resolution = false;
    std::optional<int> copies;
    bool copiesCheckOk = false;
    uint16_t copiesCheck = 0;
};

// One page as the printer builds it: each row is a decoded line frame (a set
// bit is black; bytes past its end are white) or empty for a blank line.
struct Page {
    std::vector<std::vector<uint8_t>> rows;
    size_t frames = 0;
    size_t blankLines = 0;
    size_t widestRowBytes = 0;
};

struct Stream {
    bool jobStart = false;
    int settingsBlocks = 0;   // a settings block starts with the paper weight command
    Settings settings;
    std::vector<Page> pages;
};

struct DecodeError {
    size_t offset = 0;
    std::string message;
};

// Decodes one run-length encoded payload; on failure sets error (offset
// within the payload) and returns false.
bool DecodePayload(const uint8_t *data, size_t size, std::vector<uint8_t> &line, DecodeError &error);

// Decodes a whole job stream; on a grammar error returns false with the
// byte offset of the offending command.
bool DecodeStream(const uint8_t *data, size_t size, Stream &stream, DecodeError &error);

// A page drawn on a bitmap of width x height dots, packed 8 dots a byte, most
// significant bit first, a set bit black (PBM's convention).
struct Bitmap {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
    size_t RowBytes() const { return (width + 7) / 8; }
    bool Black(uint32_t x, uint32_t y) const { return bits[y * RowBytes() + x / 8] & (0x80 >> (x % 8)); }
};

// Rows and bytes beyond the bitmap are cut off.
Bitmap RenderPage(const Page &page, uint32_t width, uint32_t height);

bool WritePbm(const Bitmap &bitmap, const std::string &path);
bool WritePng(const Bitmap &bitmap, const std::string &path);

// The usual name of a paper size in dots, or "" when it has none.
std::string PaperName(uint32_t width, uint32_t height);

}  // namespace vx
