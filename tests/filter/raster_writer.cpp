/*
 * Test helpers that write CUPS raster files, run the filter and other programs in child processes
 * with redirected streams and optional limits, and read back what they wrote. MakeHeader and
 * WhiteLine describe a blank 1-bit page, RasterPage holds its lines, and WriteRaster streams them
 * through libcups. PrintPages ties these together: it writes the raster, then calls RunFilter,
 * which goes through RunCaptured. Output files go into one scratch folder, created on first use
 * and removed at program exit.
 */
#include "raster_writer.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer from either the GCC macro or the clang feature test; RunCaptured then
// limits memory through ASAN_OPTIONS instead of RLIMIT_AS.
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif

namespace vxtest {

// A 600 dpi, 1-bit, white-space page with its imaging box covering the whole sheet and lines of
// ceil(width / 8) bytes: width 3300 gives 413 bytes.
cups_page_header2_t MakeHeader(uint32_t width, uint32_t height, unsigned pointsWide, unsigned pointsHigh)
{
    cups_page_header2_t h;
    memset(&h, 0, sizeof h);
    strcpy(h.MediaClass, "PwgRaster");
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.PageSize[0] = pointsWide;
    h.PageSize[1] = pointsHigh;
    h.cupsPageSize[0] = static_cast<float>(pointsWide);
    h.cupsPageSize[1] = static_cast<float>(pointsHigh);
    h.ImagingBoundingBox[2] = pointsWide;
    h.ImagingBoundingBox[3] = pointsHigh;
    h.NumCopies = 1;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 1;
    h.cupsBitsPerPixel = 1;
    h.cupsBytesPerLine = (width + 7) / 8;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_W;
    h.cupsNumColors = 1;
    return h;
}

Bytes WhiteLine(uint32_t width)
{
    // White is a set bit.
    Bytes line((width + 7) / 8, 0xFF);
    // Padding bits past the last dot stay 0, as CUPS leaves them: width 3300 has 3300 % 8 = 4, so
    // the last byte is 0xF0.
    if (width % 8)
        line.back() = static_cast<uint8_t>(0xFF << (8 - width % 8));
    return line;
}

// Every line starts white; tests ink the dots they need afterwards.
RasterPage::RasterPage(const cups_page_header2_t &h) : header(h), lines(h.cupsHeight, WhiteLine(h.cupsWidth)) {}

void WriteRaster(const std::string &path, const std::vector<RasterPage> &pages, bool compressed)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    cups_raster_t *raster = cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    for (const RasterPage &page : pages) {
        cups_page_header2_t header = page.header;
        if (!cupsRasterWriteHeader2(raster, &header))
            throw std::runtime_error("libcups refused a page header");
        for (const Bytes &line : page.lines) {
            // cupsRasterWritePixels takes a non-const buffer, so each line is copied before it is
            // written.
            Bytes copy = line;
            cupsRasterWritePixels(raster, copy.data(), static_cast<unsigned>(copy.size()));
        }
    }
    cupsRasterClose(raster);
    close(fd);
}

std::string ScratchPath(const std::string &name)
{
    // Built once, on the first call; mkdtemp fills in the XXXXXX, and the destructor deletes the
    // folder and everything in it at exit.
    static const struct Scratch {
        std::string folder;
        Scratch()
        {
            char pattern[] = "/tmp/vxtest-XXXXXX";
            folder = mkdtemp(pattern);
        }
        ~Scratch() { std::filesystem::remove_all(folder); }
    } scratch;
    return scratch.folder + "/" + name;
}

std::string FilterPath()
{
    return RASTERTOVXLASER_PATH;
}

std::string SourcePath(const std::string &relative)
{
    return std::string(VX_SOURCE_DIR) + "/" + relative;
}

Bytes ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunCaptured(const ProgramCall &call)
{
    // Copied because execv needs non-const char pointers.
    std::vector<std::string> args = call.args;
    const pid_t pid = fork();
    if (pid == 0) {
        // Status 127 reports a failed chdir or a failed exec alike.
        if (!call.folder.empty() && chdir(call.folder.c_str()) != 0)
            _exit(127);
        dup2(open(call.stdinPath.c_str(), O_RDONLY), 0);
        dup2(open(call.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(call.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // A set but empty ppd unsets PPD; an absent one leaves the inherited value.
        if (call.ppd && !call.ppd->empty())
            setenv("PPD", call.ppd->c_str(), 1);
        else if (call.ppd)
            unsetenv("PPD");
        if (call.fileSizeLimit) {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // program.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{call.fileSizeLimit, call.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (call.addressSpaceLimit) {
#if VX_ADDRESS_SANITIZER
            // A quarter of the limit for one allocation: the program itself takes the rest.
            const std::string options = "allocator_may_return_null=1:max_allocation_size_mb=" +
                                        std::to_string(std::max<uint64_t>(call.addressSpaceLimit >> 22, 1));
            setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
            rlimit limit{call.addressSpaceLimit, call.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
#endif
        }
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal maps to 128 + the signal number: SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramOutput RunAndRead(const ProgramCall &call)
{
    ProgramOutput result;
    result.exitCode = RunCaptured(call);
    const Bytes out = ReadFileBytes(call.stdoutPath), err = ReadFileBytes(call.stderrPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

FilterResult RunFilter(const FilterCall &call)
{
    static int serial = 0;
    // The serial keeps each run's output and error files apart within the shared scratch folder.
    const std::string tag = std::to_string(++serial);
    ProgramCall run;
    run.args = {FilterPath()};
    run.args.insert(run.args.end(), call.args.begin(), call.args.end());
    if (call.rasterFile)
        run.args.push_back(*call.rasterFile);
    if (call.stdinFile)
        run.stdinPath = *call.stdinFile;
    run.stdoutPath = call.stdoutPath.empty() ? ScratchPath("out-" + tag) : call.stdoutPath;
    run.stderrPath = ScratchPath("err-" + tag);
    // No ppd becomes the empty string, which makes RunCaptured unset PPD.
    run.ppd = call.ppd.value_or("");
    run.addressSpaceLimit = call.addressSpaceLimit;

    FilterResult result;
    result.exitCode = RunCaptured(run);
    // Device outputs such as /dev/null are written to but not read back.
    if (run.stdoutPath.rfind("/dev/", 0) != 0)
        result.out = ReadFileBytes(run.stdoutPath);
    const Bytes err = ReadFileBytes(run.stderrPath);
    result.err.assign(err.begin(), err.end());
    return result;
}

FilterResult PrintPages(const std::vector<RasterPage> &pages, const std::string &options, const std::string &ppd)
{
    static int serial = 0;
    const std::string raster = ScratchPath("job-" + std::to_string(++serial) + ".ras");
    WriteRaster(raster, pages);
    FilterCall call;
    // The fifth filter argument, where a CUPS filter takes the job's options.
    call.args[4] = options;
    call.rasterFile = raster;
    call.ppd = ppd.empty() ? SourcePath("filter/vx3000.ppd") : ppd;
    return RunFilter(call);
}

int RunProgram(const std::vector<std::string> &argv, const std::string &outPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!outPath.empty())
            dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH, so tools such as ps2pdf can be named bare.
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // Returns -1 for a failed fork or wait, and for death by a signal; an exec failure gives 127.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Hex(const Bytes &bytes)
{
    std::ostringstream text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes are separated by single spaces, giving e.g. "1B 24 42"; the buffer of 4 holds "
        // XX" and its terminator.
        snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
        text << byte;
    }
    return text.str();
}

}  // namespace vxtest
