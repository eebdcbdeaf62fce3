// Shows the printer application's two dither matrices on the same grey page:
// reads an 8-bit grey PGM (P5) and writes a PNG of it dithered with each
// matrix side by side, as PAPPL dithers (a grey at or below the cell's
// threshold prints black).
//   dither_sheet PAGE.pgm OUT.png
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vx3000_driver.h"
#include "vxstream.h"

namespace {

bool ReadPgm(const char *path, uint32_t &width, uint32_t &height, std::vector<uint8_t> &pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maxval = 0;
    in >> magic;
    // Header fields, with "#" comment lines (Ghostscript writes one) skipped.
    auto field = [&in](auto &value) {
        while (in >> std::ws && in.peek() == '#')
            in.ignore(1 << 20, '\n');
        in >> value;
    };
    field(width);
    field(height);
    field(maxval);
    in.get();
    if (magic != "P5" || maxval != 255 || !in)
        return false;
    pixels.resize(static_cast<size_t>(width) * height);
    in.read(reinterpret_cast<char *>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char *argv[])
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> grey;
    if (argc != 3 || !ReadPgm(argv[1], width, height, grey)) {
        fprintf(stderr, "usage: dither_sheet PAGE.pgm OUT.png (8-bit binary PGM)\n");
        return 1;
    }
    const uint32_t gap = 40;
    const uint32_t sheetWidth = 2 * width + gap;
    vx::PictureFile sheet;
    if (!sheet.Open(argv[2], vx::PictureFile::Format::Png, sheetWidth, height)) {
        fprintf(stderr, "dither_sheet: %s: %s\n", argv[2], sheet.Error().c_str());
        return 1;
    }
    const pappl_dither_t *matrices[] = {&vx3000::kTextDither, &vx3000::kPhotoDither};
    std::vector<uint8_t> row((sheetWidth + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int m = 0; m < 2; ++m) {
            const uint32_t left = m * (width + gap);
            for (uint32_t x = 0; x < width; ++x)
                if (grey[static_cast<size_t>(y) * width + x] <= (*matrices[m])[y & 15][x & 15])
                    row[(left + x) / 8] |= static_cast<uint8_t>(0x80 >> ((left + x) % 8));
        }
        sheet.Line(row.data(), row.size());  // a set bit is ink
    }
    if (!sheet.Finish()) {
        fprintf(stderr, "dither_sheet: %s: %s\n", argv[2], sheet.Error().c_str());
        return 1;
    }
    return 0;
}
