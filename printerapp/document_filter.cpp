/*
 * Prints PDF and PostScript jobs by piping them through Ghostscript. AddDocumentFilters finds gs
 * and registers RenderDocument for both formats. RenderDocument forks Ghostscript on the job's
 * file, and ReadRaster reads its raster from a pipe. PrintRaster then hands each page to the
 * printer's own raster callbacks. Ghostscript's messages collect in a temporary file, and its last
 * line becomes the job's message when rendering fails. Every path that returns false first waits
 * until no other job holds the printer.
 */
#include "document_filter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vx3000_driver.h"

namespace vx3000 {

namespace {

// Set once by AddDocumentFilters and read by every render; when it is empty the filters are never
// registered, so StartGhostscript never runs without a path.
std::string gGhostscript;

// ReadRaster's context: fd is the pipe's read end, which RenderDocument closes after the raster is
// closed.
struct Render {
    pappl_job_t *job = nullptr;
    int fd = -1;
};

// Reads Ghostscript's output, looking up every second whether the job was
// cancelled, so that a document that renders nothing cannot hold the printer.
ssize_t ReadRaster(void *context, unsigned char *buffer, size_t length)
{
    auto *render = static_cast<Render *>(context);
    for (;;) {
        if (papplJobIsCanceled(render->job))
            return -1;
        pollfd ready{render->fd, POLLIN, 0};
        // The one-second timeout makes the cancel check run at least once a second, even while
        // Ghostscript writes nothing.
        const int polled = poll(&ready, 1, 1000);
        if (polled < 0 && errno != EINTR)
            return -1;
        // A timeout (0) or an interrupted poll goes back to the cancel check.
        if (polled <= 0)
            continue;
        const ssize_t got = read(render->fd, buffer, length);
        if (got < 0 && errno == EINTR)
            continue;
        // At the end of the pipe this returns 0, which the raster reader takes as the end of the
        // stream.
        return got;
    }
}

std::string PointsArgument(const char *name, int hundredthsMm)
{
    char text[64];
    // Converts hundredths of a millimetre to points: A4's width of 21000 gives 21000 × 72 / 2540 =
    // 595.276, so "-dDEVICEWIDTHPOINTS=595.276".
    snprintf(text, sizeof text, "-d%s=%.3f", name, hundredthsMm * 72.0 / 2540.0);
    return text;
}

// Starts Ghostscript on the job's file; its raster comes out of *out, its
// messages go to errors.
pid_t StartGhostscript(pappl_job_t *job, const pappl_pr_options_t *options, FILE *errors, int *out)
{
    const bool pdf = !strcmp(papplJobGetFormat(job), "application/pdf");
    // The resolution, colour space and bit depth asked for here must yield what PrintRaster
    // accepts (1 bit per pixel in CUPS_CSPACE_K), or every job fails. -sstdout=%stderr keeps
    // PostScript's own output out of the raster pipe.
    std::vector<std::string> args = {
        gGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE",
        "-sDEVICE=pwgraster", "-r600", "-dcupsColorSpace=3", "-dcupsBitsPerColor=1",
        PointsArgument("DEVICEWIDTHPOINTS", options->media.size_width),
        PointsArgument("DEVICEHEIGHTPOINTS", options->media.size_length),
        "-dFIXEDMEDIA", pdf ? "-dPDFFitPage" : "-dPSFitPage",
        "-sOutputFile=%stdout", "-sstdout=%stderr", "-f", papplJobGetFilename(job),
    };
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other programs the server starts; dup2 onto fd 1 in the
    // child clears the flag for Ghostscript.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(fileno(errors), 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop the write end, or the reader would never see the end of the pipe after
    // Ghostscript exits.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return -1;
    }
    *out = pipeFds[0];
    return pid;
}

// Ghostscript's last message line, for the job's reason.
std::string LastMessage(FILE *errors)
{
    std::string last, line;
    char chunk[512];
    // The child wrote through a shared file offset, which is left at the end: reading starts over
    // from the beginning.
    rewind(errors);
    while (fgets(chunk, sizeof chunk, errors)) {
        line = chunk;
        // Trailing newlines, carriage returns and spaces are trimmed and blank lines skipped. A
        // line longer than 511 characters arrives in pieces, and only its last piece can be kept.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            last = line;
    }
    return last;
}

// Unreadable means Ghostscript produced no page; Failed means the raster was bad or a driver
// callback refused.
enum class Outcome { Printed, Unreadable, Failed };

// Prints every page of the raster through the driver.
Outcome PrintRaster(pappl_job_t *job, pappl_device_t *device, pappl_pr_options_t *options, cups_raster_t *raster)
{
    pappl_pr_driver_data_t driver;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
    cups_page_header2_t header;
    unsigned page = 0;
    bool ok = true;
    std::vector<unsigned char> line;
    while (ok && !papplJobIsCanceled(job) && cupsRasterReadHeader2(raster, &header)) {
        // Each page must be 1-bit black whose line length matches its width: 4961 dots need (4961
        // + 7) / 8 = 621 bytes.
        if (header.cupsBitsPerPixel != 1 || header.cupsColorSpace != CUPS_CSPACE_K ||
            header.cupsBytesPerLine != (header.cupsWidth + 7) / 8 || header.cupsWidth == 0 ||
            header.cupsHeight == 0) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript made raster the printer cannot take.");
            ok = false;
            break;
        }
        // The driver's callbacks size the page from options, so they get this page's raster size
        // rather than the job's.
        options->header.cupsWidth = header.cupsWidth;
        options->header.cupsHeight = header.cupsHeight;
        options->header.cupsBytesPerLine = header.cupsBytesPerLine;
        // The job is started only before the first page; if that fails, nothing was started, so
        // the job end is not called.
        if (page == 0 && !(driver.rstartjob_cb)(job, options, device))
            return Outcome::Failed;
        ++page;
        if (!(driver.rstartpage_cb)(job, options, device, page)) {
            ok = false;
            break;
        }
        line.assign(header.cupsBytesPerLine, 0);
        uint32_t y = 0;
        for (; y < header.cupsHeight && !papplJobIsCanceled(job); ++y) {
            if (!cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine))
                break;
            if (!(driver.rwriteline_cb)(job, options, device, y, line.data())) {
                ok = false;
                break;
            }
        }
        if (!(driver.rendpage_cb)(job, options, device, page))
            ok = false;
        if (y < header.cupsHeight && !papplJobIsCanceled(job))
            ok = false;  // the raster ended inside the page
        // One impression is counted for each page begun, including a page that failed.
        papplJobSetImpressionsCompleted(job, 1);
    }
    // The job is ended only when it was started, that is, after at least one page.
    if (page > 0 && !(driver.rendjob_cb)(job, options, device))
        ok = false;
    if (page == 0 && !papplJobIsCanceled(job))
        return Outcome::Unreadable;
    return ok ? Outcome::Printed : Outcome::Failed;
}

bool RenderDocument(pappl_job_t *job, pappl_device_t *device, void *)
{
    // A job can come without a document (Create-Job whose Send-Document never
    // finished): nothing to render.
    if (!papplJobGetFilename(job) || !papplJobGetFormat(job)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job has no document to print.");
        papplJobSetReasons(job, PAPPL_JREASON_JOB_DATA_INSUFFICIENT, PAPPL_JREASON_NONE);
        papplJobSetMessage(job, "The job has no document to print.");
        AwaitPrinterFree(job);
        return false;
    }
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, 0, false);
    FILE *errors = tmpfile();
    Render render{job, -1};
    const pid_t pid = errors ? StartGhostscript(job, options, errors, &render.fd) : -1;
    if (pid < 0) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start Ghostscript: %s", strerror(errno));
        papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
        papplJobDeletePrintOptions(options);
        if (errors)
            fclose(errors);
        AwaitPrinterFree(job);
        return false;
    }

    cups_raster_t *raster = cupsRasterOpenIO(ReadRaster, &render, CUPS_RASTER_READ);
    const Outcome outcome = PrintRaster(job, device, options, raster);
    cupsRasterClose(raster);
    close(render.fd);
    // Closing the read end alone may not stop a Ghostscript still rendering; the waitpid loop
    // retries on EINTR so the child is always reaped.
    if (outcome != Outcome::Printed || papplJobIsCanceled(job))
        kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    papplJobDeletePrintOptions(options);

    // A Ghostscript killed by a signal counts as not rendered.
    const bool rendered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string message = LastMessage(errors);
    fclose(errors);
    if (papplJobIsCanceled(job))
        return true;
    if (outcome == Outcome::Printed && rendered)
        return true;
    // When pages failed in the driver while Ghostscript finished cleanly, the reasons the driver
    // set are kept.
    if (outcome != Outcome::Failed || !rendered) {
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        papplJobSetMessage(job, "The document could not be rendered%s%s", message.empty() ? "." : ": ",
                           message.c_str());
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript could not render the document (%s): %s",
                    WIFEXITED(status) ? "exit status" : "signal", message.empty() ? "no message" : message.c_str());
    }
    AwaitPrinterFree(job);
    return false;
}

}  // namespace

// Tries each PATH entry in order and skips empty ones: "/opt/x::/usr/bin" tries /opt/x/gs and then
// /usr/bin/gs. Looping while start <= size lets the last entry be tried.
std::string FindGhostscript()
{
    const char *path = getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/gs";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

void AddDocumentFilters(pappl_system_t *system)
{
    gGhostscript = FindGhostscript();
    if (gGhostscript.empty()) {
        papplLog(system, PAPPL_LOGLEVEL_WARN, "Ghostscript (gs) is not installed: PDF and PostScript are not offered.");
        return;
    }
    // Both formats go to PWG raster through the same function, with no data pointer.
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", RenderDocument, nullptr);
    papplSystemAddMIMEFilter(system, "application/postscript", "image/pwg-raster", RenderDocument, nullptr);
}

}  // namespace vx3000
