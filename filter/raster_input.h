// The job's raster input as libcups reads it, with what the log needs to say
// why no page (or not all of a page) arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

struct RasterInput {
    int fd = 0;
    uint64_t bytesRead = 0;
    int readErrno = 0;             // first read error, 0 when none
    unsigned char head[4] = {};    // the input's first bytes
};

// Opens the raster stream on input.fd for reading through input (the
// libcups reader with read errors and the first bytes kept). Null when the
// input is empty, unreadable or not CUPS raster.
cups_raster_t *OpenRasterInput(RasterInput &input);

// The ERROR: line for a job in which no page arrived.
void ReportNoPages(const RasterInput *input, bool rasterOpened);
