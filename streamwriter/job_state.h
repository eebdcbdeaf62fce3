// State of the print job being written. Each job is written by one thread
// from start to end; the state is per thread so that a process driving
// several printers at once (the printer application) keeps their jobs apart,
// while the filter, one job per process, sees plain globals. All are
// constinit: without it every use from another file first asks for a
// thread-local initialiser, several times a raster line.
#pragma once

#include <csignal>
#include <cstdint>

extern constinit thread_local int32_t gPage;           // pages begun in this job
extern constinit thread_local int32_t gFeed;           // blank raster lines pending on the current page
extern constinit thread_local uint32_t gMarginLeft;    // white bytes placed before every raster line
extern constinit thread_local uint32_t gMarginTop;     // blank lines placed above the image on every page
extern constinit thread_local unsigned char *szRasterBuf;    // the current page's line buffer
extern constinit thread_local unsigned char *szCompressBuf;  // the current page's encoder output
extern constinit thread_local volatile sig_atomic_t gCanceled;  // set when the job is to stop
