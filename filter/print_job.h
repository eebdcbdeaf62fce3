// One print job: the job start, then every page of the raster, then the job end.
#pragma once

#include <cups/ppd.h>
#include <cups/raster.h>

#include "raster_input.h"

// Prints the raster's pages as one job on standard output. Returns the
// filter's exit status: 0 when a page was begun and the job went through,
// 1 otherwise (with an ERROR: line). input, when given, tells the log why
// pages are missing or cut short.
int PrintJob(cups_raster_t *raster, ppd_file_t *ppd, const char *options, const RasterInput *input = nullptr);
