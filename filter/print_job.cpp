#include "print_job.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "job_state.h"
#include "line_encoder.h"
#include "printer_commands.h"

int32_t gPage = 0;
int32_t gFeed = 0;
uint32_t gMarginLeft = 0;
uint32_t gMarginTop = 0;
unsigned char *szRasterBuf = nullptr;
unsigned char *szCompressBuf = nullptr;
volatile sig_atomic_t gCanceled = 0;

namespace {

enum class PageResult { Done, Failed };

// The bits beyond cupsWidth in a line's last byte are padding. CUPS leaves
// them 0, which is black in this raster.
unsigned char PaddingMask(uint32_t width)
{
    const uint32_t w = width % 8;
    return w ? static_cast<unsigned char>(0xFF >> w) : 0;
}

// A line is blank when every pixel is white and, in a partial last byte, the
// padding bits are 0 as CUPS leaves them (a last byte of 0xFF is not blank).
bool IsBlankLine(const unsigned char *line, size_t length, uint32_t width)
{
    const uint32_t w = width % 8;
    if (w == 0)
        return line[0] == 0xFF && memcmp(line, line + 1, length - 1) == 0;
    const bool leadingWhite = length < 2 || (line[0] == 0xFF && memcmp(line, line + 1, length - 2) == 0);
    return leadingWhite && line[length - 1] == static_cast<unsigned char>(0xFF << (8 - w));
}

// Both page buffers, sized from the page's line length and the job's margin.
// Sizes are worked out in size_t so that a lying header cannot wrap them.
bool AllocatePageBuffers(const cups_page_header2_t &header)
{
    const size_t lineBytes = static_cast<size_t>(gMarginLeft) + header.cupsBytesPerLine + 1;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // The fuzzer counts large allocations as faults: take them as failed.
    if (lineBytes > (16u << 20)) {
        fprintf(stderr, "ERROR: Unable to allocate %zu bytes of page buffers\n", 3 * lineBytes);
        return false;
    }
#endif
    szRasterBuf = static_cast<unsigned char *>(malloc(lineBytes));
    szCompressBuf = static_cast<unsigned char *>(malloc(2 * lineBytes));
    if (!szRasterBuf || !szCompressBuf) {
        fprintf(stderr, "ERROR: Unable to allocate %zu bytes of page buffers\n", 3 * lineBytes);
        return false;
    }
    memset(szRasterBuf, 0xFF, lineBytes);
    memset(szCompressBuf, 0xFF, 2 * lineBytes);
    return true;
}

PageResult PrintPageLines(cups_raster_t *raster, const cups_page_header2_t &header)
{
    const size_t tested = static_cast<size_t>(gMarginLeft) + header.cupsBytesPerLine;
    const size_t sent = static_cast<size_t>(gMarginLeft) + ((header.cupsWidth + 7) >> 3);
    const unsigned char padding = PaddingMask(header.cupsWidth);

    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
        if (!cupsRasterReadPixels(raster, szRasterBuf + gMarginLeft, header.cupsBytesPerLine))
            break;
        if (IsBlankLine(szRasterBuf, tested, header.cupsWidth)) {
            ++gFeed;
        } else {
            if (padding)
                szRasterBuf[sent - 1] |= padding;  // never send padding as ink
            if (!SendOneLineData(header))
                return PageResult::Failed;
        }
        if (gCanceled && y + 1 < header.cupsHeight)
            break;
    }
    return PageResult::Done;
}

// One page: settings before the first, start and end commands around its
// lines. False when the job cannot go on.
bool PrintPage(cups_raster_t *raster, ppd_file_t *ppd, const char *options, const cups_page_header2_t &header)
{
    // The line sender takes ceil(width / 8) bytes of each line: a header whose
    // lines are shorter than that cannot be printed.
    if ((static_cast<uint64_t>(header.cupsWidth) + 7) / 8 > header.cupsBytesPerLine) {
        fprintf(stderr, "ERROR: Raster lines of %u bytes cannot hold %u dots\n", header.cupsBytesPerLine,
                header.cupsWidth);
        return false;
    }
    if (gPage == 0) {
        if (!parsePrinterSettings(ppd, options, header))
            return false;
        if (!sendSettingsToPrinter()) {
            fprintf(stderr, "ERROR: Unable to write print data\n");
            return false;
        }
    }
    ++gPage;
    PageSetup();
    fprintf(stderr, "PAGE: %d %d\n", gPage, CopiesSent());

    bool ok = AllocatePageBuffers(header);
    if (ok) {
        gFeed = static_cast<int32_t>(gMarginTop);
        ok = PrintPageLines(raster, header) == PageResult::Done;
    }
    PageFinish();
    return ok;
}

}  // namespace

int PrintJob(cups_raster_t *raster, ppd_file_t *ppd, const char *options)
{
    gCanceled = 0;
    JobSetup();
    gPage = 0;

    bool failed = false;
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(raster, &header)) {
        if (gCanceled)
            break;
        if (!PrintPage(raster, ppd, options, header)) {
            failed = true;
            break;
        }
        if (gCanceled)
            break;
    }

    if (!JobFinish()) {
        fprintf(stderr, "ERROR: Unable to write print data\n");
        return 1;
    }
    if (failed)
        return 1;
    if (gPage == 0) {
        fprintf(stderr, "ERROR: No pages found\n");
        return 1;
    }
    return 0;
}
