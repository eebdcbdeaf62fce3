#include "print_job.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "job_messages.h"
#include "job_state.h"
#include "print_settings.h"
#include "printer_commands.h"
#include "raster_lines.h"

namespace {

enum class PageResult { Done, Failed };

PageResult PrintPageLines(cups_raster_t *raster, const cups_page_header2_t &header)
{
    PageProgress progress(header);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
        if (!cupsRasterReadPixels(raster, szRasterBuf + gMarginLeft, header.cupsBytesPerLine))
            break;
        if (!SendRasterLine(header))
            return PageResult::Failed;
        progress.LineDone(y);
        if (gCanceled && y + 1 < header.cupsHeight)
            break;
    }
    return PageResult::Done;
}

// One page: settings before the first, start and end commands around its
// lines. False when the job cannot go on.
bool PrintPage(cups_raster_t *raster, ppd_file_t *ppd, const char *options, const cups_page_header2_t &header)
{
    if (!RasterLinesPrintable(header))
        return false;
    if (gPage == 0) {
        if (!parsePrinterSettings(ppd, options, header))
            return false;
        if (!sendSettingsToPrinter()) {
            fprintf(stderr, "ERROR: Unable to write print data\n");
            return false;
        }
    }
    ++gPage;
    PageSetup();
    ReportPageStart(gPage, header);
    fprintf(stderr, "PAGE: %d %d\n", gPage, CopiesSent());

    bool ok = AllocatePageBuffers(header);
    if (ok) {
        gFeed = static_cast<int32_t>(gMarginTop);
        ok = PrintPageLines(raster, header) == PageResult::Done;
    }
    PageFinish();
    return ok;
}

}  // namespace

int PrintJob(cups_raster_t *raster, ppd_file_t *ppd, const char *options)
{
    gCanceled = 0;
    JobSetup();
    gPage = 0;

    bool failed = false;
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(raster, &header)) {
        if (gCanceled)
            break;
        if (!PrintPage(raster, ppd, options, header)) {
            failed = true;
            break;
        }
        if (gCanceled)
            break;
    }

    if (gCanceled)
        ReportCanceled(gCanceled, gPage);
    if (!JobFinish()) {
        fprintf(stderr, "ERROR: Unable to write print data\n");
        return 1;
    }
    if (failed)
        return 1;
    if (gPage == 0) {
        fprintf(stderr, "ERROR: No pages found\n");
        return 1;
    }
    return 0;
}
