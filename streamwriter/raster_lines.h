// A page's raster lines on their way to the printer: the page buffers, the
// blank-line count and the line frames.
#pragma once

#include <cups/raster.h>

// The line sender takes ceil(width / 8) bytes of each line: a header whose
// lines are shorter than that cannot be printed. False with an ERROR: line.
bool RasterLinesPrintable(const cups_page_header2_t &header);

// Both page buffers, sized from the page's line length and the job's left
// margin, white-filled. False (with an ERROR: line) when they cannot be had.
bool AllocatePageBuffers(const cups_page_header2_t &header);

// Takes the line in szRasterBuf (the image starts at gMarginLeft): a blank
// line is counted in gFeed, any other line is sent with the pending blank
// lines before it. False when the line cannot be sent.
bool SendRasterLine(const cups_page_header2_t &header);
