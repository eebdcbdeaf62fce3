#include "vx3000_driver.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "job_state.h"
#include "printer_commands.h"
#include "raster_lines.h"
#include "vx3000_settings.h"

namespace vx3000 {

pappl_pr_driver_t kDrivers[1] = {
    {"vx3000", "Brackwell VX-3000", "MFG:Brackwell;MDL:VX-3000;CMD:VXL;CLS:PRINTER;DES:Brackwell VX-3000;", nullptr},
};

namespace {

// One job's way to the device. The stream writer's output primitives land
// here; a flush hands the bytes to PAPPL's device.
struct JobStream {
    pappl_job_t *job = nullptr;
    pappl_printer_t *printer = nullptr;
    pappl_device_t *device = nullptr;
    StreamOutput output{};
    std::vector<unsigned char> pending;
    bool failed = false;        // the job cannot be printed whole
    bool deviceFailed = false;  // the device stopped taking data
    unsigned lastPage = 0;      // the last page number begun
    bool repeatedPage = false;  // a copy PAPPL makes itself: the printer's copies command makes it instead
    bool pageOpen = false;
    bool duplicate = false;     // a second run of a job another thread prints
    uint32_t linesSeen = 0;     // lines of the current page handed over so far
    cups_page_header2_t header{};
};

void PendingWrite(void *context, const unsigned char *buf, size_t count)
{
    auto *stream = static_cast<JobStream *>(context);
    stream->pending.insert(stream->pending.end(), buf, buf + count);
}

// PAPPL's device flush does not report failures; its write metrics do: a
// write that failed adds no bytes.
bool PendingFlush(void *context)
{
    auto *stream = static_cast<JobStream *>(context);
    if (stream->deviceFailed)
        return false;
    if (stream->pending.empty())
        return true;
    pappl_devmetrics_t before{}, after{};
    papplDeviceGetMetrics(stream->device, &before);
    bool ok = papplDeviceWrite(stream->device, stream->pending.data(), stream->pending.size()) >= 0;
    papplDeviceFlush(stream->device);
    papplDeviceGetMetrics(stream->device, &after);
    ok = ok && after.write_bytes - before.write_bytes >= stream->pending.size();
    stream->pending.clear();
    if (!ok) {
        stream->failed = stream->deviceFailed = true;
        papplPrinterSetReasons(stream->printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
        papplJobSetReasons(stream->job, PAPPL_JREASON_PRINTER_STOPPED | PAPPL_JREASON_ABORTED_BY_SYSTEM,
                           PAPPL_JREASON_NONE);
        papplJobSetMessage(stream->job, "The printer stopped taking data.");
        papplLogJob(stream->job, PAPPL_LOGLEVEL_ERROR, "Unable to write print data to the printer.");
    }
    return ok;
}

// PAPPL 1.3.1 can start a streamed raster job (PWG, Apple raster) while a
// spooled job's thread is starting on the same printer, and can even start
// two threads for one spooled job: each would write to the one device. So
// one job at a time per printer, from its start to its end, and a job that
// is already printing (or printed) is not printed again by a second thread.
struct PrinterGate {
    std::mutex lock;
    std::condition_variable free;
    pappl_job_t *holder = nullptr;
    std::set<int> begun;  // job ids that have started printing here
};

std::mutex gGatesLock;
std::map<pappl_printer_t *, std::unique_ptr<PrinterGate>> gGates;

PrinterGate &GateOf(pappl_printer_t *printer)
{
    std::lock_guard<std::mutex> guard(gGatesLock);
    std::unique_ptr<PrinterGate> &gate = gGates[printer];
    if (!gate)
        gate = std::make_unique<PrinterGate>();
    return *gate;
}

enum class Entry { Entered, Cancelled, AlreadyBegun };

// Waits for the printer. waited tells whether another job had it.
Entry EnterPrinter(pappl_job_t *job, pappl_printer_t *printer, bool &waited)
{
    PrinterGate &gate = GateOf(printer);
    std::unique_lock<std::mutex> hold(gate.lock);
    const int id = papplJobGetID(job);
    waited = gate.holder != nullptr;
    while (gate.holder || gate.begun.count(id)) {
        // A second run of a job ends only when no job prints (its own first
        // run included), so that PAPPL's end of it cannot close the device
        // under a job that is printing.
        if (gate.begun.count(id) && !gate.holder)
            return Entry::AlreadyBegun;
        if (papplJobIsCanceled(job))
            return Entry::Cancelled;
        gate.free.wait_for(hold, std::chrono::seconds(1));
    }
    gate.holder = job;
    gate.begun.insert(id);
    if (gate.begun.size() > 4096)
        gate.begun.erase(gate.begun.begin());  // job ids grow: the oldest can no longer come twice
    return Entry::Entered;
}

void LeavePrinter(pappl_job_t *job, pappl_printer_t *printer)
{
    PrinterGate &gate = GateOf(printer);
    std::lock_guard<std::mutex> hold(gate.lock);
    if (gate.holder == job) {
        gate.holder = nullptr;
        gate.free.notify_all();
    }
}

}  // namespace

void AwaitPrinterFree(pappl_job_t *job)
{
    PrinterGate &gate = GateOf(papplJobGetPrinter(job));
    std::unique_lock<std::mutex> hold(gate.lock);
    while (gate.holder && gate.holder != job)
        gate.free.wait_for(hold, std::chrono::seconds(1));
}

namespace {

// How a streamed job's run stands, seen from the gate.
enum class StreamedRun { Printing, Printed, NotBegun };

StreamedRun StreamedRunOf(pappl_job_t *job, pappl_printer_t *printer)
{
    PrinterGate &gate = GateOf(printer);
    std::lock_guard<std::mutex> hold(gate.lock);
    if (!gate.begun.count(papplJobGetID(job)))
        return StreamedRun::NotBegun;
    return gate.holder == job ? StreamedRun::Printing : StreamedRun::Printed;
}

constexpr unsigned kWidestLineBytes = 65536 / 8;

// The stream of the job this thread prints (a job's callbacks all run on one
// thread; PAPPL's job data would be shared by two threads running one job).
thread_local JobStream *tStream = nullptr;

// The job's stream, writing to the device PAPPL hands this call. For a raster
// job a client streams, PAPPL 1.3.1 can close the device the job started with
// (the end of the job before it decides the queue is empty just as this one
// starts) and then hands null, which fails the next write instead of writing
// to a closed device.
JobStream *StreamOf(pappl_job_t *job, pappl_device_t *device)
{
    JobStream *stream = tStream && tStream->job == job ? tStream : nullptr;
    if (stream)
        stream->device = device;
    return stream;
}

void EndStream(pappl_job_t *job, JobStream *stream)
{
    if (!stream->duplicate)
        LeavePrinter(job, stream->printer);
    SetStreamOutput(nullptr);
    free(szRasterBuf);
    szRasterBuf = nullptr;
    free(szCompressBuf);
    szCompressBuf = nullptr;
    tStream = nullptr;
    delete stream;
}

void PageFailed(JobStream *stream, const char *message, pappl_jreason_t reason = PAPPL_JREASON_DOCUMENT_FORMAT_ERROR)
{
    stream->failed = true;
    papplJobSetReasons(stream->job, reason, PAPPL_JREASON_NONE);
    papplJobSetMessage(stream->job, "%s", message);
    papplLogJob(stream->job, PAPPL_LOGLEVEL_ERROR, "%s", message);
}

bool StartJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    auto *stream = new JobStream;
    stream->job = job;
    stream->printer = papplJobGetPrinter(job);
    stream->device = device;
    stream->output = {stream, PendingWrite, PendingFlush};
    tStream = stream;

    bool waited = false;
    switch (EnterPrinter(job, stream->printer, waited)) {
    case Entry::Cancelled:
        stream->duplicate = true;  // never entered: nothing to leave
        EndStream(job, stream);
        return false;
    case Entry::AlreadyBegun:
        // A second thread for the same job: it goes through the motions and
        // writes nothing, so the job prints once and keeps its state.
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job is printing or has printed; this second run writes nothing.");
        stream->duplicate = true;
        return true;
    case Entry::Entered:
        break;
    }
    // A file device is closed when any job on it ends, so a job that had to
    // wait for another cannot use it: it ends instead of writing to a closed
    // device. Network and USB devices stay open while jobs are waiting.
    if (waited && !strncmp(papplPrinterGetDeviceURI(stream->printer), "file:", 5)) {
        papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
        papplJobSetMessage(job, "Another job was printing on the file device; print again.");
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Another job was printing on the file device.");
        EndStream(job, stream);
        return false;
    }

    // The device is open: whatever kept it away is over.
    papplPrinterSetReasons(stream->printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
    SetStreamOutput(&stream->output);
    gCanceled = 0;
    gPage = 0;
    gFeed = 0;
    JobSetup();
    return true;
}

// The settings block goes out with the first page, from that page's options
// (the job's media, media type, darkness and copies).
bool SendJobSettings(JobStream *stream, const pappl_pr_options_t *options, const cups_page_header2_t &header)
{
    SetDarknessLevel(DensityLevel(options->darkness_configured, options->print_darkness));
    SetPaperWeightLevel(PaperWeightLevel(options->media.type));
    SetCopies(header);
    if (!SetPaperAndMargins(header)) {
        PageFailed(stream, "The page size cannot be printed.", PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    return sendSettingsToPrinter();
}

bool StartPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page)
{
    JobStream *stream = StreamOf(job, device);
    if (stream && stream->duplicate)
        return true;
    if (!stream || stream->failed)
        return false;
    // PAPPL prints JPEG and PNG copies as repeated pages: the copies command
    // already asks the printer for them.
    stream->repeatedPage = page <= stream->lastPage;
    if (stream->repeatedPage)
        return true;
    stream->lastPage = page;

    const cups_page_header2_t header =
        WriterHeader(options->header.cupsWidth, options->header.cupsHeight, options->media.size_width,
                     options->media.size_length, options->copies);
    // PAPPL 1.3.1 dithers a client's 8-bit raster line into a buffer of this
    // page's line length, however wide the client's line is: a Letter-wide
    // grey raster on an A4 job overruns it. For streamed raster (the only
    // path that does this; spooled jobs have a file) the buffer is made wide
    // enough for any page the printer can take, 65536 dots.
    if (!papplJobGetFilename(job) && options->header.cupsBytesPerLine < kWidestLineBytes)
        options->header.cupsBytesPerLine = kWidestLineBytes;
    if (gPage == 0 && !SendJobSettings(stream, options, header))
        return false;
    ++gPage;
    PageSetup();
    stream->pageOpen = true;
    stream->linesSeen = 0;
    stream->header = header;
    if (!AllocatePageBuffers(header)) {
        PageFailed(stream, "Not enough memory for the page.", PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    gFeed = static_cast<int32_t>(gMarginTop);
    return !stream->failed;
}

// PAPPL hands 1-bit lines in which a set bit is black; the stream writer's
// lines have a set bit white and the bits past the width clear, as CUPS
// raster has them.
bool WriteLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device, unsigned y, const unsigned char *line)
{
    JobStream *stream = StreamOf(job, device);
    if (!stream || stream->duplicate || stream->repeatedPage || !stream->pageOpen)
        return true;
    if (stream->failed || !szRasterBuf)
        return false;
    const cups_page_header2_t &header = stream->header;
    if (y >= header.cupsHeight)
        return true;
    stream->linesSeen = y + 1;
    unsigned char *to = szRasterBuf + gMarginLeft;
    for (uint32_t i = 0; i < header.cupsBytesPerLine; ++i)
        to[i] = static_cast<unsigned char>(~line[i]);
    if (const uint32_t partial = header.cupsWidth % 8)
        to[header.cupsBytesPerLine - 1] &= static_cast<unsigned char>(0xFF << (8 - partial));
    if (!SendRasterLine(header))
        stream->failed = true;
    return !stream->failed;
}

bool EndPage(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device, unsigned)
{
    JobStream *stream = StreamOf(job, device);
    if (!stream)
        return false;
    if (stream->duplicate)
        return true;
    if (stream->repeatedPage) {
        stream->repeatedPage = false;
        return !stream->failed;
    }
    if (stream->pageOpen) {
        PageFinish();
        stream->pageOpen = false;
        // PAPPL 1.3.1 ends a page whose raster stopped short as if it were
        // whole, and then completes the job: the page is ended (the stream
        // stays whole commands) and the job fails.
        if (stream->linesSeen < stream->header.cupsHeight && !papplJobIsCanceled(job))
            PageFailed(stream, "The document ended inside a page.");
    }
    return FlushOutput() && !stream->failed;
}

bool EndJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    JobStream *stream = StreamOf(job, device);
    if (!stream)
        return false;
    if (stream->duplicate) {
        EndStream(job, stream);
        return true;
    }
    if (stream->pageOpen)
        PageFinish();  // a job stopped mid-page still ends on the page's end command
    const bool ok = JobFinish() && !stream->failed;
    EndStream(job, stream);
    return ok;
}

// A document already in the printer's language goes to it unchanged.
bool PrintRawFile(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    const char *filename = papplJobGetFilename(job);
    const int fd = filename ? open(filename, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the print file: %s", strerror(errno));
        return false;
    }
    std::vector<unsigned char> buffer(65536);
    ssize_t got = 0;
    bool ok = true;
    while (ok && !papplJobIsCanceled(job) && (got = read(fd, buffer.data(), buffer.size())) > 0)
        ok = papplDeviceWrite(device, buffer.data(), static_cast<size_t>(got)) >= 0;
    close(fd);
    papplDeviceFlush(device);
    return ok && got >= 0;
}

void Identify(pappl_printer_t *printer, pappl_identify_actions_t, const char *message)
{
    // The printer has no light or sound to show; the request is logged.
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message ? message : "");
}

const char *kMediaSizes[] = {
    "iso_a4_210x297mm",
    "iso_a5_148x210mm",
    "iso_b5_176x250mm",
    "na_letter_8.5x11in",
    "custom_min_76.2x127mm",
    "custom_max_2774.32x2774.32mm",
};

const char *kMediaTypes[] = {"stationery-lightweight", "stationery", "stationery-heavyweight", "cardstock"};

void SetMedia(pappl_media_col_t &media, const char *sizeName, const char *type)
{
    memset(&media, 0, sizeof media);
    const pwg_media_t *pwg = pwgMediaForPWG(sizeName);
    media.bottom_margin = media.top_margin = kMarginHundredthsMm;
    media.left_margin = media.right_margin = kMarginHundredthsMm;
    media.size_width = pwg->width;
    media.size_length = pwg->length;
    strncpy(media.size_name, sizeName, sizeof media.size_name - 1);
    strncpy(media.source, "main", sizeof media.source - 1);
    strncpy(media.type, type, sizeof media.type - 1);
}

}  // namespace

bool DriverCallback(pappl_system_t *, const char *driverName, const char *, const char *,
                    pappl_pr_driver_data_t *data, ipp_t **, void *)
{
    if (strcmp(driverName, kDrivers[0].name) != 0)
        return false;

    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    data->identify_cb = Identify;
    data->printfile_cb = PrintRawFile;
    data->identify_default = data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;

    strncpy(data->make_and_model, kDrivers[0].description, sizeof data->make_and_model - 1);
    data->format = kStreamFormat;
    data->ppm = 30;
    data->kind = PAPPL_KIND_DOCUMENT;

    // 600 dpi, one bit of black: every job reaches the driver as 1-bit lines,
    // greys dithered by PAPPL with the matrices below.
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_BLACK_1;
    memcpy(data->gdither, kTextDither, sizeof data->gdither);
    memcpy(data->pdither, kPhotoDither, sizeof data->pdither);
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 600;
    data->x_default = data->y_default = 600;

    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->sides_supported = data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->duplex = PAPPL_DUPLEX_NONE;

    data->left_right = data->bottom_top = kMarginHundredthsMm;
    data->num_media = static_cast<int>(sizeof kMediaSizes / sizeof kMediaSizes[0]);
    memcpy(data->media, kMediaSizes, sizeof kMediaSizes);
    data->num_source = 1;
    data->source[0] = "main";
    data->num_type = static_cast<int>(sizeof kMediaTypes / sizeof kMediaTypes[0]);
    memcpy(data->type, kMediaTypes, sizeof kMediaTypes);
    SetMedia(data->media_default, "iso_a4_210x297mm", "stationery");
    data->media_ready[0] = data->media_default;

    data->darkness_supported = kDensityLevels;
    data->darkness_configured = kDefaultDarknessConfigured;
    data->darkness_default = 0;
    return true;
}

// A raster job a client streams is "pending" for a moment before its own
// thread takes it; PAPPL 1.3.1 may start a job thread for it then. That thread
// has no way to print raster: it would end the job as aborted and close the
// device under the streaming run. Given this filter, it waits for the
// streaming run to end and leaves the job as that run leaves it.
constexpr auto kStreamedRunStart = std::chrono::seconds(60);

bool AwaitStreamedRun(pappl_job_t *job, pappl_device_t *, void *)
{
    if (papplJobGetFilename(job)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "A raster document is printed as it arrives, never from a file.");
        return false;
    }
    pappl_printer_t *printer = papplJobGetPrinter(job);
    const auto giveUp = std::chrono::steady_clock::now() + kStreamedRunStart;
    for (;;) {
        const StreamedRun run = StreamedRunOf(job, printer);
        if (run == StreamedRun::Printed || papplJobIsCanceled(job)) {
            AwaitPrinterFree(job);
            return true;
        }
        // A streaming run that failed before it reached the printer.
        if (run == StreamedRun::NotBegun &&
            (papplJobGetState(job) >= IPP_JSTATE_CANCELED || std::chrono::steady_clock::now() > giveUp)) {
            AwaitPrinterFree(job);
            return false;
        }
        usleep(20000);
    }
}

// PAPPL 1.3.1 can start a second thread for a spooled job that it runs only
// after the first has printed the job and removed its document: the JPEG or
// PNG reader then fails, and the printed job ends "aborted". With the last
// few documents kept (as CUPS keeps job files for reprinting), the second run
// reads the document again, finds the job already printed here and writes
// nothing, and the job stays completed.
constexpr int kKeptDocuments = 4;

void PrinterCreated(pappl_printer_t *printer, void *)
{
    papplPrinterSetMaxPreservedJobs(printer, kKeptDocuments);
}

const char *AutoAddCallback(const char *, const char *, const char *deviceId, void *)
{
    if (!deviceId)
        return nullptr;
    cups_option_t *fields = nullptr;
    const int count = papplDeviceParseID(deviceId, &fields);
    const char *make = cupsGetOption("MANUFACTURER", count, fields);
    if (!make)
        make = cupsGetOption("MFG", count, fields);
    const char *model = cupsGetOption("MODEL", count, fields);
    if (!model)
        model = cupsGetOption("MDL", count, fields);
    const bool ours = make && model && !strcasecmp(make, "Brackwell") && !strcasecmp(model, "VX-3000");
    cupsFreeOptions(count, fields);
    return ours ? kDrivers[0].name : nullptr;
}

}  // namespace vx3000
