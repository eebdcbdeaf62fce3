// Fuzz target: arbitrary bytes as the job's raster, through the whole print
// job, with the kit's PPD. The stream must always keep the printer's grammar:
// whole commands, whole frames, every page ended.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "job_state.h"
#include "print_job.h"
#include "vxstream.h"

namespace {

ppd_file_t *gFuzzPpd = nullptr;
int gStdoutFd = -1;

std::vector<uint8_t> TakeStdout()
{
    fflush(stdout);
    std::vector<uint8_t> bytes(static_cast<size_t>(lseek(gStdoutFd, 0, SEEK_END)));
    if (!bytes.empty() && pread(gStdoutFd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        abort();
    ftruncate(gStdoutFd, 0);
    fseek(stdout, 0, SEEK_SET);
    return bytes;
}

}  // namespace

// libcups sizes its buffers from the header: a huge line length must fail
// as an allocation (which libcups handles) instead of reading as a leak of
// memory. The filter's own buffers are bounded (12.5 MB at most) as in the
// product: pages with longer lines are refused before they start.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gFuzzPpd = ppdOpenFile(VX_PPD_PATH);
    if (!gFuzzPpd)
        abort();
    // The job's stream goes to a memory file that each run reads back.
    gStdoutFd = memfd_create("stream", 0);
    fflush(stdout);
    dup2(gStdoutFd, 1);
    gStdoutFd = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("raster", 0);
    if (size && write(fd, data, size) != static_cast<ssize_t>(size))
        abort();
    lseek(fd, 0, SEEK_SET);

    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    const int status = PrintJob(raster, gFuzzPpd, "PrintDensity=5 PaperWeight=3");
    cupsRasterClose(raster);
    close(fd);

    const std::vector<uint8_t> stream = TakeStdout();
    vx::Stream decoded;
    vx::DecodeError error;
    if (!vx::DecodeStream(stream.data(), stream.size(), decoded, error)) {
        fprintf(stderr, "stream breaks the grammar at %zu: %s\n", error.offset, error.message.c_str());
        abort();
    }
    if (decoded.pages.size() != static_cast<size_t>(gPage) || (status == 0 && gPage == 0))
        abort();
    return 0;
}
