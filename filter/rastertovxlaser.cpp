// rastertovxlaser: CUPS raster to VX-3000 command stream.
//
//   rastertovxlaser job-id user title copies options [raster-file]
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

}  // namespace

int main(int argc, char *argv[])
{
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

    ppd_file_t *ppd = ppdOpenFile(getenv("PPD"));
    if (!ppd) {
        fprintf(stderr, "ERROR: Unable to open the PPD file named by PPD\n");
        return 1;
    }

    InstallCancelHandler();
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    const int status = PrintJob(raster, ppd, argv[5]);

    ppdClose(ppd);
    cupsRasterClose(raster);
    if (fd != 0)
        close(fd);
    return status;
}
