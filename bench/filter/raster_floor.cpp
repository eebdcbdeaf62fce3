// The floor of any PPD-driven raster filter: opens and marks the PPD as a
// filter must (defaults, then the job's options), reads every page header
// and line through libcups, and does nothing else.
//   raster_floor job user title copies options [file]     (PPD from $PPD)
// Plain C library calls only, as the filter itself: no C++ runtime to load.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

int main(int argc, char *argv[])
{
    if (argc != 6 && argc != 7)
        return 1;
    const int fd = argc == 7 ? open(argv[6], O_RDONLY) : 0;
    ppd_file_t *ppd = ppdOpenFile(getenv("PPD"));
    if (fd < 0 || !ppd)
        return 1;
    ppdMarkDefaults(ppd);
    cups_option_t *options = nullptr;
    const int count = cupsParseOptions(argv[5], 0, &options);
    cupsMarkOptions(ppd, count, options);
    cupsFreeOptions(count, options);

    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    unsigned long checksum = 0;
    while (cupsRasterReadHeader2(raster, &header)) {
        unsigned char *line = static_cast<unsigned char *>(malloc(header.cupsBytesPerLine + 1));
        if (!line)
            break;
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (!cupsRasterReadPixels(raster, line, header.cupsBytesPerLine))
                break;
            checksum += line[0];
        }
        free(line);
    }
    cupsRasterClose(raster);
    ppdClose(ppd);
    fprintf(stderr, "DEBUG: %lu\n", checksum);
    return 0;
}
