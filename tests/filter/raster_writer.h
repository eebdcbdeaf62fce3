// Test support: CUPS raster written by libcups, and the filter run as CUPS runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cups/raster.h>

namespace vxtest {

using Bytes = std::vector<uint8_t>;

// A 1-bit, 600 dpi page header in which a set bit is white.
cups_page_header2_t MakeHeader(uint32_t width, uint32_t height, unsigned pointsWide = 595,
                               unsigned pointsHigh = 842);

// A white line as CUPS delivers it: padding bits beyond the width are 0.
Bytes WhiteLine(uint32_t width);

struct RasterPage {
    cups_page_header2_t header;
    std::vector<Bytes> lines;  // may be fewer than cupsHeight: the raster then ends mid-page

    RasterPage(const cups_page_header2_t &h);  // all lines white
};

// Writes pages with libcups; compressed selects the compressed raster format.
void WriteRaster(const std::string &path, const std::vector<RasterPage> &pages, bool compressed = false);

// A scratch folder removed at exit.
std::string ScratchPath(const std::string &name);

struct FilterCall {
    std::vector<std::string> args = {"1", "user", "title", "1", ""};  // argv[1..5], then the file
    std::optional<std::string> rasterFile;    // argument 6
    std::optional<std::string> stdinFile;     // 6-argument form: raster on stdin
    std::optional<std::string> ppd;           // PPD environment variable; unset when empty
    std::string stdoutPath;                   // default: a scratch file
    uint64_t addressSpaceLimit = 0;           // RLIMIT_AS for the filter, 0 for none
};

struct FilterResult {
    int exitCode = -1;
    Bytes out;
    std::string err;
};

// One run of a program with an argument vector (no shell): its folder, its
// standard streams as files, and the limits it runs under.
struct ProgramCall {
    std::vector<std::string> args;           // args[0] is the program's path
    std::string folder;                      // working folder; empty: this one
    std::string stdinPath = "/dev/null";
    std::string stdoutPath, stderrPath;
    std::optional<std::string> ppd;          // PPD variable: set, unset when empty, else left as it is
    uint64_t addressSpaceLimit = 0;          // RLIMIT_AS, 0 for none (see RunCaptured)
    uint64_t fileSizeLimit = 0;              // RLIMIT_FSIZE: writes past it fail with EFBIG
};

// Runs the call and returns the exit status, or 128 + the signal that ended
// it. Under AddressSanitizer, which reserves far more address space than any
// limit would leave, the address-space limit caps single allocations instead.
int RunCaptured(const ProgramCall &call);

// The same, with what the program wrote on its standard output and error.
struct ProgramOutput {
    int exitCode = -1;
    std::string out, err;
};
ProgramOutput RunAndRead(const ProgramCall &call);

std::string FilterPath();
std::string SourcePath(const std::string &relative);  // below the source tree's root
FilterResult RunFilter(const FilterCall &call);
Bytes ReadFileBytes(const std::string &path);

// Runs the filter on pages written to a scratch raster file, with the kit's PPD
// unless another is given.
FilterResult PrintPages(const std::vector<RasterPage> &pages, const std::string &options = "",
                        const std::string &ppd = "");

// Runs a program with an argument vector (no shell), standard output to
// outPath when given; its exit status, or -1 when it could not run or died.
int RunProgram(const std::vector<std::string> &argv, const std::string &outPath = "");

Bytes Concat(std::initializer_list<Bytes> parts);
std::string Hex(const Bytes &bytes);

}  // namespace vxtest
