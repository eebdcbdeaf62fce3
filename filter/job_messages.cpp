#include "job_messages.h"

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "line_encoder.h"

namespace {

// The header's colour space as the number it holds: a raster may carry any
// value there, not only those cups_cspace_t names.
unsigned ColorSpaceOf(const cups_page_header2_t &header)
{
    unsigned space;
    static_assert(sizeof space == sizeof header.cupsColorSpace);
    memcpy(&space, &header.cupsColorSpace, sizeof space);
    return space;
}

const char *ColorSpaceName(unsigned space)
{
    switch (space) {
    case CUPS_CSPACE_W:
        return "W (a set bit is white)";
    case CUPS_CSPACE_K:
        return "K (a set bit is black)";
    case CUPS_CSPACE_SW:
        return "sGray";
    case CUPS_CSPACE_RGB:
        return "RGB";
    case CUPS_CSPACE_SRGB:
        return "sRGB";
    case CUPS_CSPACE_CMYK:
        return "CMYK";
    default:
        return "other";
    }
}

}  // namespace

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
    if (tenths > 10 || height_ == 0)
        return UINT_MAX;
    return static_cast<unsigned>((static_cast<uint64_t>(tenths) * height_ + 9) / 10);
}

void PageProgress::Report(unsigned done)
{
    const unsigned tenths = static_cast<unsigned>(static_cast<uint64_t>(done) * 10 / height_);
    fprintf(stderr, "ATTR: job-media-progress=%u\n", tenths * 10);
    next_ = LinesFor(tenths + 1);
}

void ReportCanceled(int signal, int pagesBegun)
{
    const char *reason = signal == SIGTERM ? "the scheduler sent SIGTERM (job canceled or printer stopped)"
                                           : "the job was asked to stop";
    if (pagesBegun == 0)
        fprintf(stderr, "INFO: Job stopped before its first page: %s\n", reason);
    else
        fprintf(stderr, "INFO: Job stopped after page %d: %s\n", pagesBegun, reason);
}
