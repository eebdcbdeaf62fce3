/*
 * Turns the PPD's defaults and the job's options into the job's settings. It marks them in the
 * PPD, reads the density and paper-weight levels as numbers, and passes those and the first page
 * header to the setters. The result is logged as a DEBUG line.
 */
#include "print_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>

#include "job_state.h"
#include "printer_commands.h"

int32_t getSettingsChoice(const char *keyword, ppd_file_t *ppd)
{
    if (ppd_choice_t *marked = ppdFindMarkedChoice(ppd, keyword))
        return static_cast<int32_t>(strtol(marked->choice, nullptr, 10));
    ppd_option_t *option = ppdFindOption(ppd, keyword);
    if (!option)
        return -1;
    ppd_choice_t *fallback = ppdFindChoice(option, option->defchoice);
    if (!fallback)
        return -1;
    return static_cast<int32_t>(strtol(fallback->choice, nullptr, 10));
}

static void MarkJobOptions(ppd_file_t *ppd, const char *options)
{
    cups_option_t *list = nullptr;
    const int count = cupsParseOptions(options, 0, &list);
    if (count > 0 && list) {
        cupsMarkOptions(ppd, count, list);
        cupsFreeOptions(count, list);
    }
}

static int32_t LevelOrFallback(const char *keyword, ppd_file_t *ppd, int32_t fallback)
{
    const int32_t level = getSettingsChoice(keyword, ppd);
    // -1 means the PPD has neither a marked choice nor a default for the keyword, so the fallback
    // takes its place.
    return level == -1 ? fallback : level;
}

bool parsePrinterSettings(ppd_file_t *ppd, const char *options, const cups_page_header2_t &header)
{
    // Defaults are marked first, so the job's options, marked after them, override them.
    ppdMarkDefaults(ppd);
    MarkJobOptions(ppd, options);

    const int32_t density = LevelOrFallback("PrintDensity", ppd, 2);
    const int32_t weight = LevelOrFallback("PaperWeight", ppd, 1);
    SetDarknessLevel(density);
    SetPaperWeightLevel(weight);
    SetCopies(header);
    if (!SetPaperAndMargins(header))
        return false;
    // For LogLevel debug: what the job's settings block tells the printer.
    uint32_t width = 0, height = 0;
    PaperSizeInDots(header, width, height);
    fprintf(stderr,
            "DEBUG: Settings: PrintDensity %d, PaperWeight %d, copies %d, paper %ux%u dots, image offset %u bytes "
            "across and %u lines down\n",
            static_cast<int>(density), static_cast<int>(weight), CopiesSent(), width, height, gMarginLeft,
            gMarginTop);
    return true;
}
