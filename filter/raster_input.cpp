/*
 * Wraps the raster descriptor in a libcups read callback that records the first read error, the
 * total bytes read and the input's first bytes. When no page arrives, ReportNoPages uses these to
 * tell an unreadable, empty, non-raster or pageless input apart.
 */
#include "raster_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// As libcups reads a descriptor (interrupted and would-block reads are
// retried), keeping count and the first error.
ssize_t ReadRaster(void *context, unsigned char *buffer, size_t length)
{
    RasterInput &input = *static_cast<RasterInput *>(context);
    ssize_t count;
    while ((count = read(input.fd, buffer, length)) < 0) {
        // EINTR and EAGAIN retry the read. Any other error is stored only if none was stored
        // before, then returned to libcups as -1.
        if (errno != EINTR && errno != EAGAIN) {
            if (!input.readErrno)
                input.readErrno = errno;
            return -1;
        }
    }
    // Copies only while head is not yet full: if the first read brings 2 bytes and the second
    // brings 10, the second adds only 2.
    if (input.bytesRead < sizeof input.head) {
        const size_t take = std::min<size_t>(sizeof input.head - input.bytesRead, static_cast<size_t>(count));
        memcpy(input.head + input.bytesRead, buffer, take);
    }
    input.bytesRead += static_cast<uint64_t>(count);
    return count;
}

}  // namespace

cups_raster_t *OpenRasterInput(RasterInput &input)
{
    return cupsRasterOpenIO(ReadRaster, &input, CUPS_RASTER_READ);
}

void ReportNoPages(const RasterInput *input, bool rasterOpened)
{
    // Tests run from the most specific cause to the least: a read error outranks an empty input,
    // which outranks a bad header.
    if (input && input->readErrno) {
        fprintf(stderr, "ERROR: Unable to read the raster input: %s\n", strerror(input->readErrno));
    } else if (input && input->bytesRead == 0) {
        fprintf(stderr, "ERROR: The raster input is empty\n");
    } else if (input && !rasterOpened) {
        const unsigned char *h = input->head;
        if (input->bytesRead >= 4)
            fprintf(stderr, "ERROR: The input is not CUPS raster (it begins with %02X %02X %02X %02X)\n", h[0], h[1],
                    h[2], h[3]);
        else
            fprintf(stderr, "ERROR: The input is not CUPS raster (only %u bytes)\n",
                    static_cast<unsigned>(input->bytesRead));
    } else {
        const char *reason = cupsRasterErrorString();
        size_t length = reason ? strlen(reason) : 0;
        while (length && (reason[length - 1] == '\n' || reason[length - 1] == ' '))
            --length;  // libcups ends its messages with a newline
        if (length)
            fprintf(stderr, "ERROR: No pages found: %.*s\n", static_cast<int>(length), reason);
        else
            fprintf(stderr, "ERROR: No pages found: the raster holds no page\n");
    }
}
