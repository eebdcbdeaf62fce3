// The floor of any raster filter: reads every page header and line through
// libcups and does nothing else.
//   raster_floor job user title copies options [file]
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

int main(int argc, char *argv[])
{
    const int fd = argc == 7 ? open(argv[6], O_RDONLY) : 0;
    if (fd < 0)
        return 1;
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    std::vector<unsigned char> line;
    unsigned long checksum = 0;
    while (cupsRasterReadHeader2(raster, &header)) {
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (!cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine))
                break;
            checksum += line[0];
        }
    }
    cupsRasterClose(raster);
    fprintf(stderr, "DEBUG: %lu\n", checksum);
    return 0;
}
