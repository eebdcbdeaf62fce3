/*
 * Runs one print job. PrintJob reads page headers until the raster ends, a page fails or a cancel
 * arrives, and hands each header to PrintPage. The first page also parses the settings and sends
 * the settings block. Every page is checked against the printer's limits before gPage counts it
 * and PageSetup runs. PageFinish follows each begun page even when its lines failed.
 */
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

// Lines the printer cannot take, or more of them than any paper holds, end
// the job before the page starts.
bool PageFitsPrinter(const cups_page_header2_t &header)
{
    // Runs before gPage is incremented, which is why the messages name the page as gPage + 1.
    if (PageLineBytes(header) > kMaxLineBytes) {
        fprintf(stderr,
                "ERROR: Page %d cannot be printed: its raster lines are %llu bytes (%u bytes a line, %u bytes of "
                "margin), more than the printer can take (%zu)\n",
                gPage + 1, static_cast<unsigned long long>(PageLineBytes(header)), header.cupsBytesPerLine,
                gMarginLeft, kMaxLineBytes);
        return false;
    }
    if (header.cupsHeight > kMaxPageLines) {
        fprintf(stderr,
                "ERROR: Page %d cannot be printed: it has %u raster lines, more than the longest paper the printer "
                "takes (%u)\n",
                gPage + 1, header.cupsHeight, kMaxPageLines);
        return false;
    }
    return true;
}

PageResult PrintPageLines(cups_raster_t *raster, const cups_page_header2_t &header, const RasterInput *input)
{
    PageProgress progress(header);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
        // Lines land gMarginLeft bytes into szRasterBuf, leaving the left margin at the front of
        // the buffer.
        if (!cupsRasterReadPixels(raster, szRasterBuf + gMarginLeft, header.cupsBytesPerLine)) {
            if (gCanceled)
                break;  // the scheduler stopped the job: nothing to warn about
            // A short read with no error recorded means the raster ended early; readErrno, when
            // set, adds why the read failed.
            if (input && input->readErrno)
                fprintf(stderr, "WARNING: Page %d is cut short: %u of %u raster lines arrived (%s)\n", gPage, y,
                        header.cupsHeight, strerror(input->readErrno));
            else
                fprintf(stderr, "WARNING: Page %d is cut short: %u of %u raster lines arrived\n", gPage, y,
                        header.cupsHeight);
            break;
        }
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
bool PrintPage(cups_raster_t *raster, ppd_file_t *ppd, const char *options, const cups_page_header2_t &header,
               const RasterInput *input)
{
    if (!RasterLinesPrintable(header))
        return false;
    // Settings come only from the first page's header; later pages are only checked for fit.
    if (gPage == 0) {
        if (!parsePrinterSettings(ppd, options, header) || !PageFitsPrinter(header))
            return false;
        if (!sendSettingsToPrinter())
            return false;  // reported by the output
    } else if (!PageFitsPrinter(header)) {
        return false;
    }
    // gPage counts pages begun, so it goes up before the lines; a page that fails or is canceled
    // midway is still counted and still ended.
    ++gPage;
    PageSetup();
    ReportPageStart(gPage, header);
    fprintf(stderr, "PAGE: %d %d\n", gPage, CopiesSent());

    bool ok = AllocatePageBuffers(header);
    if (ok) {
        // Each page starts with its top margin as pending blank lines.
        gFeed = static_cast<int32_t>(gMarginTop);
        ok = PrintPageLines(raster, header, input) == PageResult::Done;
    }
    PageFinish();
    return ok;
}

}  // namespace

int PrintJob(cups_raster_t *raster, ppd_file_t *ppd, const char *options, const RasterInput *input)
{
    gCanceled = 0;
    JobSetup();
    gPage = 0;

    bool failed = false, warned = false;
    cups_page_header2_t header;
    // A null raster skips the loop, but JobSetup and JobFinish still run and the no-pages report
    // follows.
    while (raster && cupsRasterReadHeader2(raster, &header)) {
        if (gCanceled)
            break;
        WarnOnceIfNotOneBit(gPage + 1, header, warned);
        if (!PrintPage(raster, ppd, options, header, input)) {
            failed = true;
            break;
        }
        if (gCanceled)
            break;
    }

    if (gCanceled)
        ReportCanceled(gCanceled, gPage);
    // JobFinish is called first, so the job end goes out even after a failed page, and a failed
    // flush also fails the job.
    if (!JobFinish() || failed)
        return 1;  // the cause has its ERROR: line
    // A job in which no page began fails even when the stream went through.
    if (gPage == 0) {
        ReportNoPages(input, raster != nullptr);
        return 1;
    }
    return 0;
}
