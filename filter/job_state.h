// Program-wide state of one print job; the filter handles exactly one job per process.
#pragma once

#include <csignal>
#include <cstdint>

extern int32_t gPage;           // pages begun in this job
extern int32_t gFeed;           // blank raster lines pending on the current page
extern uint32_t gMarginLeft;    // white bytes placed before every raster line
extern uint32_t gMarginTop;     // blank lines placed above the image on every page
extern unsigned char *szRasterBuf;    // the current page's line buffer
extern unsigned char *szCompressBuf;  // the current page's encoder output
extern volatile sig_atomic_t gCanceled;  // set when the scheduler asks the job to stop
