// Rewrites a 1-bit raster whose set bits are white (colour space W, as the
// VX-3000 takes it) as the same pages with set bits black (colour space K, as
// HP's filter takes it): pixel for pixel the same pages for both filters.
//   to_k_raster IN OUT
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: to_k_raster IN OUT\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 1;
    cups_raster_t *reader = cupsRasterOpen(in, CUPS_RASTER_READ);
    cups_raster_t *writer = cupsRasterOpen(out, CUPS_RASTER_WRITE);
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(reader, &header)) {
        header.cupsColorSpace = CUPS_CSPACE_K;
        cupsRasterWriteHeader2(writer, &header);
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        const unsigned padding = header.cupsWidth % 8 ? 0xFF >> (header.cupsWidth % 8) : 0;
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (!cupsRasterReadPixels(reader, line.data(), header.cupsBytesPerLine))
                break;
            for (unsigned char &byte : line)
                byte = static_cast<unsigned char>(~byte);
            line.back() &= static_cast<unsigned char>(~padding);  // padding stays 0
            cupsRasterWritePixels(writer, line.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(reader);
    cupsRasterClose(writer);
    close(in);
    return close(out) == 0 ? 0 : 1;
}
