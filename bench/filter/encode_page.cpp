// Encodes every non-blank line of a CUPS raster page as the filter sends it
// (the job's left margin in front, padding bits white), through one encoder
// path, and prints the bytes handed to the encoder. Run under callgrind with
// --toggle-collect=EncodeLineWith* to count the encoder's instructions per
// raster byte:
//   encode_page portable|SSE2|AVX2 file.ras
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

#include "job_state.h"
#include "line_encoder.h"
#include "printer_commands.h"

int main(int argc, char *argv[])
{
    EncoderPath path = EncoderPath::Portable;
    bool known = false;
    for (EncoderPath candidate : {EncoderPath::Portable, EncoderPath::Sse2, EncoderPath::Avx2})
        if (argc == 3 && strcmp(argv[1], EncoderPathName(candidate)) == 0) {
            path = candidate;
            known = true;
        }
    if (!known) {
        fprintf(stderr, "usage: encode_page portable|SSE2|AVX2 file.ras\n");
        return 2;
    }
    if (!EncoderPathRuns(path)) {
        fprintf(stderr, "encode_page: %s does not run on this processor\n", argv[1]);
        return 1;
    }
    const int fd = open(argv[2], O_RDONLY);
    cups_raster_t *raster = fd < 0 ? nullptr : cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    if (!raster || !cupsRasterReadHeader2(raster, &header) || !SetPaperAndMargins(header))
        return 1;

    const uint32_t n = ((header.cupsWidth + 7) / 8) + gMarginLeft;
    std::vector<unsigned char> line(gMarginLeft + header.cupsBytesPerLine, 0xFF), out(2 * n + 2);
    const unsigned char padding = header.cupsWidth % 8 ? 0xFF >> (header.cupsWidth % 8) : 0;
    unsigned long lines = 0, bytes = 0, payload = 0;
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        if (!cupsRasterReadPixels(raster, line.data() + gMarginLeft, header.cupsBytesPerLine))
            break;
        line[n - 1] |= padding;
        bool blank = true;
        for (uint32_t i = 0; i < n && blank; ++i)
            blank = line[i] == 0xFF;
        if (blank)
            continue;
        payload += EncodeLineWith(path, line.data(), n, out.data());
        ++lines;
        bytes += n;
    }
    cupsRasterClose(raster);
    printf("%s: %lu lines, %lu raster bytes, %lu payload bytes\n", EncoderPathName(path), lines, bytes, payload);
    return 0;
}
