// A page's raster lines on their way to the printer: the page buffers, the
// blank-line count and the line frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

#include "line_encoder.h"

// The longest line, left margin included, a page may have. A frame's payload
// holds at most 32767 items of two or more bytes, and an item carries at most
// 127 line bytes: ink past this length can never be sent.
constexpr size_t kMaxLineBytes = (kMaxPayload / 2) * 127;

// The most raster lines a page may have: the paper length command has 16 bits,
// so no paper the printer can be told of is longer.
constexpr uint32_t kMaxPageLines = 0xFFFF;

// Length of a page's lines with the job's left margin (gMarginLeft), the
// length its buffers and blank test are sized from.
uint64_t PageLineBytes(const cups_page_header2_t &header);

// True when the page's lines and line count are within the bounds above.
bool PageWithinBounds(const cups_page_header2_t &header);

// The line sender takes ceil(width / 8) bytes of each line: a header whose
// lines are shorter than that cannot be printed. False with an ERROR: line.
bool RasterLinesPrintable(const cups_page_header2_t &header);

// Both page buffers, sized from the page's line length and the job's left
// margin, white-filled. False (with an ERROR: line) when they cannot be had
// or the page is beyond the bounds above.
bool AllocatePageBuffers(const cups_page_header2_t &header);

// Takes the line in szRasterBuf (the image starts at gMarginLeft): a blank
// line is counted in gFeed, any other line is sent with the pending blank
// lines before it. False when the line cannot be sent.
bool SendRasterLine(const cups_page_header2_t &header);
