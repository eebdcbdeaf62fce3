// What the filter tells CUPS about the job on standard error: a line per page,
// the page's progress, the page header and settings for LogLevel debug, and
// why a job stopped early. Nothing here writes to standard output.
#pragma once

#include <cups/raster.h>

// The header's colour space as the number it holds, and its name.
unsigned ColorSpaceOf(const cups_page_header2_t &header);
const char *ColorSpaceName(unsigned space);

// One WARNING: line a job when a page is not 1-bit raster with a set bit
// white (the stream is sent unchanged all the same).
void WarnOnceIfNotOneBit(int page, const cups_page_header2_t &header, bool &warned);

// "INFO: Printing page N" and the page header's geometry as DEBUG lines.
void ReportPageStart(int page, const cups_page_header2_t &header);

// Progress through the page's raster lines as the page goes out: an
// ATTR: job-media-progress line at every tenth of the page.
class PageProgress {
public:
    explicit PageProgress(const cups_page_header2_t &header) : height_(header.cupsHeight), next_(LinesFor(1)) {}
    void LineDone(unsigned y)  // y: the line just handled, from 0
    {
        if (y + 1 >= next_)
            Report(y + 1);
    }

private:
    unsigned LinesFor(unsigned tenths) const;  // lines that make that many tenths
    void Report(unsigned done);
    unsigned height_;
    unsigned next_;
};

// The line that says why the job stopped before its raster ended; signal is
// what gCanceled holds (the signal that asked for it).
void ReportCanceled(int signal, int pagesBegun);
