#include "raster_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "job_state.h"
#include "line_encoder.h"

constinit thread_local int32_t gPage = 0;
constinit thread_local int32_t gFeed = 0;
constinit thread_local uint32_t gMarginLeft = 0;
constinit thread_local uint32_t gMarginTop = 0;
constinit thread_local unsigned char *szRasterBuf = nullptr;
constinit thread_local unsigned char *szCompressBuf = nullptr;
constinit thread_local volatile sig_atomic_t gCanceled = 0;

namespace {

// The bits beyond cupsWidth in a line's last byte are padding. CUPS leaves
// them 0, which is black in this raster.
unsigned char PaddingMask(uint32_t width)
{
    const uint32_t w = width % 8;
    return w ? static_cast<unsigned char>(0xFF >> w) : 0;
}

// The padding bits of the last of the sent bytes of szRasterBuf are made
// white: padding is never sent as ink. True when some of them were set.
bool WhitenPadding(uint32_t width, size_t sent)
{
    const unsigned char padding = PaddingMask(width);
    if (!padding)
        return false;
    const bool wasSet = (szRasterBuf[sent - 1] & padding) != 0;
    szRasterBuf[sent - 1] |= padding;
    return wasSet;
}

// A line is blank when every pixel is white and, in a partial last byte, the
// padding bits are 0 as CUPS leaves them (a last byte of 0xFF is not blank).
bool IsBlankLine(const unsigned char *line, size_t length, uint32_t width)
{
    const uint32_t w = width % 8;
    if (w == 0)
        return TrimmedLength(line, length) == 0;
    return line[length - 1] == static_cast<unsigned char>(0xFF << (8 - w)) && TrimmedLength(line, length - 1) == 0;
}

// A line longer than the image (cupsBytesPerLine past its last dot): the
// bytes past the image count in the blank test but are not sent.
bool SendLongerRasterLine(const cups_page_header2_t &header)
{
    const size_t tested = static_cast<size_t>(gMarginLeft) + header.cupsBytesPerLine;
    if (IsBlankLine(szRasterBuf, tested, header.cupsWidth)) {
        ++gFeed;
        return true;
    }
    WhitenPadding(header.cupsWidth, static_cast<size_t>(gMarginLeft) + ((header.cupsWidth + 7) >> 3));
    return SendOneLineData(header);
}

}  // namespace

bool RasterLinesPrintable(const cups_page_header2_t &header)
{
    if ((static_cast<uint64_t>(header.cupsWidth) + 7) / 8 > header.cupsBytesPerLine) {
        fprintf(stderr, "ERROR: Raster lines of %u bytes cannot hold %u dots\n", header.cupsBytesPerLine,
                header.cupsWidth);
        return false;
    }
    return true;
}

uint64_t PageLineBytes(const cups_page_header2_t &header)
{
    return static_cast<uint64_t>(gMarginLeft) + header.cupsBytesPerLine;
}

bool PageWithinBounds(const cups_page_header2_t &header)
{
    return PageLineBytes(header) <= kMaxLineBytes && header.cupsHeight <= kMaxPageLines;
}

// Within the bounds the buffers take at most 3 * (kMaxLineBytes + 1) bytes,
// and the blank-line count at most gMarginTop + kMaxPageLines.
bool AllocatePageBuffers(const cups_page_header2_t &header)
{
    if (!PageWithinBounds(header)) {
        fprintf(stderr, "ERROR: Raster page of %u lines of %llu bytes is beyond what the printer can print\n",
                header.cupsHeight, static_cast<unsigned long long>(PageLineBytes(header)));
        return false;
    }
    const size_t lineBytes = static_cast<size_t>(PageLineBytes(header)) + 1;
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

// Lines that hold just the image, as CUPS writes them: one scan from the
// right end finds both whether the line is blank and where its ink ends.
bool SendRasterLine(const cups_page_header2_t &header)
{
    const uint32_t imageBytes = (header.cupsWidth + 7) >> 3;
    if (imageBytes != header.cupsBytesPerLine)
        return SendLongerRasterLine(header);
    const uint32_t n = gMarginLeft + imageBytes;
    const bool paddingSet = WhitenPadding(header.cupsWidth, n);  // such a line is never blank (see IsBlankLine)
    const uint32_t end = static_cast<uint32_t>(TrimmedLength(szRasterBuf, n));
    if (end == 0 && !paddingSet) {
        ++gFeed;
        return true;
    }
    return SendTrimmedLineData(end, n);
}
