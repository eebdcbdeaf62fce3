// rastertovxlaser: CUPS raster to VX-3000 command stream.
//
//   rastertovxlaser job-id user title copies options [raster-file]
//   rastertovxlaser --version
//
// The PPD comes from the PPD environment variable; the stream goes to stdout.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "job_state.h"
#include "print_job.h"
#include "raster_input.h"
#include "vx_version.h"

namespace {

// Only notes the signal: the job loop stops at its next cancel point and
// says why from there.
void CancelJob(int signal)
{
    gCanceled = signal;
}

void InstallCancelHandler()
{
    struct sigaction action {};
    action.sa_handler = CancelJob;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

// The printer's PPD, or null with an ERROR: line naming the file and why.
ppd_file_t *OpenPpd(const char *path)
{
    if (!path || !*path) {
        fprintf(stderr, "ERROR: No PPD file: the PPD environment variable is not set\n");
        return nullptr;
    }
    ppd_file_t *ppd = ppdOpenFile(path);
    const int openErrno = errno;
    if (ppd)
        return ppd;
    int line = 0;
    const ppd_status_t status = ppdLastError(&line);
    if (status == PPD_FILE_OPEN_ERROR)
        fprintf(stderr, "ERROR: Unable to open PPD file \"%s\": %s\n", path, strerror(openErrno));
    else
        fprintf(stderr, "ERROR: Unable to read PPD file \"%s\": %s on line %d\n", path, ppdErrorString(status), line);
    return nullptr;
}

}  // namespace

int main(int argc, char *argv[])
{
    // CUPS never starts a filter with one argument, so --version cannot be a job.
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("rastertovxlaser %s\n", VX_VERSION);
        return 0;
    }
    if (argc != 6 && argc != 7) {
        fprintf(stderr, "ERROR: Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }

    int fd = 0;
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY);
        if (fd < 0) {
            fprintf(stderr, "ERROR: Unable to open raster file \"%s\": %s\n", argv[6], strerror(errno));
            sleep(1);
            return 1;
        }
    }

    ppd_file_t *ppd = OpenPpd(getenv("PPD"));
    if (!ppd)
        return 1;

    InstallCancelHandler();
    RasterInput input;
    input.fd = fd;
    cups_raster_t *raster = OpenRasterInput(input);
    const int status = PrintJob(raster, ppd, argv[5], &input);

    ppdClose(ppd);
    cupsRasterClose(raster);
    if (fd != 0)
        close(fd);
    return status;
}
