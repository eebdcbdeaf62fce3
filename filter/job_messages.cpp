/*
 * Writes the filter's log lines to standard error with the prefixes CUPS reads (INFO:, DEBUG:,
 * WARNING:, ATTR:). The colour-space helpers turn the header's raw number into a name for the
 * warning and debug lines. PageProgress turns the count of lines sent into job-media-progress in
 * steps of ten. It keeps next_ as the line count at which the next report is due, so each line
 * costs one comparison.
 */
#include "job_messages.h"

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "line_encoder.h"

unsigned ColorSpaceOf(const cups_page_header2_t &header)
{
    // Read as a number: a raster may carry any value there, not only those
    // cups_cspace_t names.
    unsigned space;
    static_assert(sizeof space == sizeof header.cupsColorSpace);
    // The enum's bytes are read as an unsigned, so any value the raster carries survives whatever
    // the enum's underlying type is. The static_assert guards that both sizes match.
    memcpy(&space, &header.cupsColorSpace, sizeof space);
    return space;
}

const char *ColorSpaceName(unsigned space)
{
    static const char *const kNames[] = {"W",    "RGB",    "RGBA", "K",      "CMY",    "YMC",    "CMYK",
                                         "YMCK", "KCMY",   "KCMYcm", "GMCK", "GMCS",   "WHITE",  "GOLD",
                                         "SILVER", "CIEXYZ", "CIELab", "RGBW", "sGray", "sRGB", "AdobeRGB"};
    // The table holds 21 names, so 0 to 20 map by position and 21 or more give "other".
    return space < sizeof kNames / sizeof kNames[0] ? kNames[space] : "other";
}

// The printer takes 1 bit a pixel with a set bit white; anything else is
// still sent as it is (the stream does not change), with one warning a job.
void WarnOnceIfNotOneBit(int page, const cups_page_header2_t &header, bool &warned)
{
    const unsigned space = ColorSpaceOf(header);
    const bool oneBitWhite = header.cupsBitsPerPixel == 1 && (space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW);
    if (oneBitWhite || warned)
        return;
    warned = true;
    fprintf(stderr,
            "WARNING: Page %d is %u-bit raster in colour space %s (%u); the printer needs 1-bit raster in colour "
            "space W (a set bit white), so it will not print as meant\n",
            page, header.cupsBitsPerPixel, ColorSpaceName(space), space);
}

void ReportPageStart(int page, const cups_page_header2_t &header)
{
    fprintf(stderr, "INFO: Printing page %d\n", page);
    fprintf(stderr, "DEBUG: Page %d: %ux%u dots, %ux%u dpi, %u bit(s) per pixel, %u bytes per line, colour space %u %s\n",
            page, header.cupsWidth, header.cupsHeight, header.HWResolution[0], header.HWResolution[1],
            header.cupsBitsPerPixel, header.cupsBytesPerLine, ColorSpaceOf(header), ColorSpaceName(ColorSpaceOf(header)));
    fprintf(stderr, "DEBUG: Page %d: PageSize %ux%u points (cupsPageSize %gx%g), NumCopies %u\n", page, header.PageSize[0],
            header.PageSize[1], static_cast<double>(header.cupsPageSize[0]),
            static_cast<double>(header.cupsPageSize[1]), header.NumCopies);
    if (page == 1)
        fprintf(stderr, "DEBUG: Line encoder: %s\n", EncoderPathName(FastestEncoderPath()));
}

unsigned PageProgress::LinesFor(unsigned tenths) const
{
    // UINT_MAX for more than ten tenths or for a page of height 0, so LineDone's test no longer
    // fires.
    if (tenths > 10 || height_ == 0)
        return UINT_MAX;
    // Rounds up: with a height of 25, one tenth is (25 + 9) / 10 = 3 lines. The 64-bit product
    // keeps tenths times height from overflowing.
    return static_cast<unsigned>((static_cast<uint64_t>(tenths) * height_ + 9) / 10);
}

void PageProgress::Report(unsigned done)
{
    // Only whole tenths are reported: 5 lines done of 25 gives 50 / 25 = 2, printed as 20, and the
    // next report is due at LinesFor(3) = 8 lines.
    const unsigned tenths = static_cast<unsigned>(static_cast<uint64_t>(done) * 10 / height_);
    fprintf(stderr, "ATTR: job-media-progress=%u\n", tenths * 10);
    next_ = LinesFor(tenths + 1);
}

void ReportCanceled(int signal, int pagesBegun)
{
    // Only SIGTERM gets its own reason; any other value in gCanceled gets the general one.
    const char *reason = signal == SIGTERM ? "the scheduler sent SIGTERM (job canceled or printer stopped)"
                                           : "the job was asked to stop";
    if (pagesBegun == 0)
        fprintf(stderr, "INFO: Job stopped before its first page: %s\n", reason);
    else
        fprintf(stderr, "INFO: Job stopped after page %d: %s\n", pagesBegun, reason);
}
