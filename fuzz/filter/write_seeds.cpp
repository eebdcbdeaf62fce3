// Writes the fuzzer's seed corpus: small raster jobs of the kinds the tests
// use, compressed and not.
#include <cstdio>
#include <string>

#include "raster_writer.h"

using namespace vxtest;

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: write_seeds FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    int serial = 0;
    auto write = [&](const std::vector<RasterPage> &pages) {
        for (bool compressed : {false, true})
            WriteRaster(folder + "/seed-" + std::to_string(++serial) + ".ras", pages, compressed);
    };

    RasterPage text(MakeHeader(203, 12));  // 8n+3 wide, on A4
    for (size_t y = 2; y < 12; y += 3)
        for (size_t x = 1; x < text.lines[y].size(); x += 4)
            text.lines[y][x] = 0x5A;
    write({text});

    RasterPage runs(MakeHeader(1600, 6, 420, 595));  // A5: long runs and literals
    for (size_t x = 0; x < runs.lines[1].size(); ++x)
        runs.lines[1][x] = x < 130 ? 0x00 : static_cast<uint8_t>(x * 7);
    runs.lines[4].assign(runs.lines[4].size(), 0x00);
    write({runs});

    RasterPage custom(MakeHeader(61, 4, 100, 100));  // float paper size
    custom.lines[3].back() = 0xFF;  // padding bits set
    write({text, custom});

    RasterPage cut(MakeHeader(64, 10));
    cut.lines.resize(3);  // raster ends inside the page
    cut.lines[1][0] = 0x0F;
    write({cut});
    write({});
    return 0;
}
