// The job's settings as the PPD and the job's options choose them.
#pragma once

#include <cstdint>
#include <cups/ppd.h>
#include <cups/raster.h>

// The marked choice of a PPD option as a number, else its default choice;
// -1 when the PPD has neither.
int32_t getSettingsChoice(const char *keyword, ppd_file_t *ppd);

// Works out the job settings from the PPD, the options and the first page;
// false (with an ERROR: line) when the first page's size cannot be printed.
bool parsePrinterSettings(ppd_file_t *ppd, const char *options, const cups_page_header2_t &header);
