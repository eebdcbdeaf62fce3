// The real rastertovxlaser on hostile or broken input: headers that lie,
// pages taller than any paper, raster cut short or not 1-bit, unreadable
// input and PPDs, and output that cannot be written. Each ends with one
// clear log line and the exit status CUPS needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "raster_writer.h"
#include "stream_check.h"

using namespace vxtest;

namespace {

const Bytes kInit = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};
const Bytes kEndPage = {0x1B, 0x24, 0x42};

// The longest line the filter takes: 32767 payload items of 127 bytes.
constexpr uint32_t kLineBound = 32767u * 127u;

// An uncompressed version 3 raster written byte by byte, so that a header may
// say what libcups's writer would not: the sync word, the header as it lies
// in memory, then whatever pixel bytes are given.
Bytes RawRaster(const std::vector<std::pair<cups_page_header2_t, Bytes>> &pages)
{
    Bytes raster = {0x33, 0x53, 0x61, 0x52};  // "RaS3" little-endian
    for (const auto &[header, pixels] : pages) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&header);
        raster.insert(raster.end(), bytes, bytes + sizeof header);
        raster.insert(raster.end(), pixels.begin(), pixels.end());
    }
    return raster;
}

std::string WriteScratch(const std::string &name, const Bytes &bytes)
{
    const std::string path = ScratchPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

FilterResult RunOn(const std::string &rasterPath, uint64_t addressSpaceLimit = 0)
{
    FilterCall call;
    call.rasterFile = rasterPath;
    call.ppd = SourcePath("filter/vx3000.ppd");
    call.addressSpaceLimit = addressSpaceLimit;
    return RunFilter(call);
}

size_t LinesStartingWith(const std::string &log, const std::string &prefix)
{
    size_t count = 0;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        if (log.compare(at, prefix.size(), prefix) == 0)
            ++count;
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return count;
}

// A header on a 100 x 100 pt sheet (833 dots): rasters wider than that get no
// left margin, so the line is exactly cupsBytesPerLine.
cups_page_header2_t SmallSheet(uint32_t width, uint32_t height)
{
    cups_page_header2_t header = MakeHeader(width, height, 100, 100);
    header.cupsPageSize[0] = header.cupsPageSize[1] = 100.0f;
    return header;
}

struct RefusedCase {
    const char *name;
    cups_page_header2_t header;
    const char *message;  // part of the one ERROR: line
};
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

cups_page_header2_t WithLine(cups_page_header2_t header, uint32_t bytesPerLine)
{
    header.cupsBytesPerLine = bytesPerLine;
    return header;
}

class RefusedPage : public testing::TestWithParam<RefusedCase> {};

// Refused before anything of the page (or, on the first page, of the
// settings) is written, without the memory the header asks for.
TEST_P(RefusedPage, EndsJobBeforeThePageStarts)
{
    const RefusedCase &c = GetParam();
    const std::string path = WriteScratch(std::string(c.name) + ".ras", RawRaster({{c.header, Bytes(4096, 0xFF)}}));
    const FilterResult result = RunOn(path, 512ull << 20);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Hex(result.out), Hex(kInit));
    EXPECT_EQ(LinesStartingWith(result.err, "ERROR:"), 1u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("PAGE:"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    FilterHostile, RefusedPage,
    testing::Values(
        // The reported 1,800-byte raster that asked for 6 GB of page buffers.
        RefusedCase{"HugeLineLength", WithLine(MakeHeader(4800, 100), 2000000000u), "more than the printer can take"},
        RefusedCase{"LineOneOverBound", WithLine(SmallSheet(8, 1), kLineBound + 1), "more than the printer can take"},
        RefusedCase{"TallerThanAnyPaper", SmallSheet(8, 65536), "more than the longest paper"},
        // The reported page whose blank-line count overflowed.
        RefusedCase{"TwoToThe31PlusThirteenLines", SmallSheet(8, 2147483661u), "more than the longest paper"},
        RefusedCase{"LargestLineCount", SmallSheet(8, 0xFFFFFFFFu), "more than the longest paper"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// At the bounds the page prints as before: the longest line the filter
// takes, and the most lines.
TEST(FilterHostile, PagesAtTheBoundsPrint)
{
    RasterPage wide(WithLine(SmallSheet(kLineBound * 8, 1), kLineBound));
    wide.lines[0].assign(kLineBound, 0xFF);
    wide.lines[0][0] = 0x00;
    RasterPage tall(SmallSheet(8, 65535));
    tall.lines.back()[0] = 0x00;
    for (const RasterPage *page : {&wide, &tall}) {
        const FilterResult result = PrintPages({*page});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const vx::Stream stream = DecodeChecked(result.out);
        ASSERT_EQ(stream.pages.size(), 1u);
        EXPECT_EQ(stream.pages[0].frames, 1u);
        ASSERT_FALSE(stream.pages[0].rows.back().empty());
        EXPECT_EQ(stream.pages[0].rows.back().back(), 0xFF);  // the black byte of the last line, trimmed after it
        EXPECT_EQ(result.err.find("ERROR:"), std::string::npos) << result.err;
    }
}

// A later page beyond the bounds ends the job after the pages before it.
TEST(FilterHostile, LaterPageBeyondBoundsEndsJobAfterEarlierPages)
{
    const cups_page_header2_t good = MakeHeader(4800, 2);
    const Bytes pixels(2 * 600, 0xFF);
    const std::string path =
        WriteScratch("later.ras", RawRaster({{good, pixels}, {WithLine(good, 2000000000u), pixels}}));
    const FilterResult result = RunOn(path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(DecodeChecked(result.out).pages.size(), 1u);
    EXPECT_EQ(Hex(Bytes(result.out.end() - 3, result.out.end())), Hex(kEndPage));
    EXPECT_EQ(LinesStartingWith(result.err, "ERROR:"), 1u) << result.err;
    EXPECT_NE(result.err.find("ERROR: Page 2 cannot be printed"), std::string::npos) << result.err;
}

// Raster cut inside a page: the page ends, the job counts as printed, and
// CUPS shows the user what is missing.
TEST(FilterHostile, RasterCutInsidePageIsWarned)
{
    const cups_page_header2_t header = MakeHeader(4800, 100);
    Bytes lines(40 * 600, 0xFF);
    lines[0] = 0x00;
    const Bytes whole = RawRaster({{header, Bytes(100 * 600, 0xFF)}, {header, lines}});
    const FilterResult result = RunOn(WriteScratch("cut.ras", Bytes(whole.begin(), whole.end() - 7)));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(DecodeChecked(result.out).pages.size(), 2u);
    EXPECT_EQ(LinesStartingWith(result.err, "WARNING:"), 1u) << result.err;
    EXPECT_NE(result.err.find("WARNING: Page 2 is cut short: 39 of 100 raster lines arrived"), std::string::npos)
        << result.err;
}

struct DepthCase {
    const char *name;
    unsigned bitsPerColor, bitsPerPixel;
    cups_cspace_t space;
    const char *arrived;  // part of the WARNING: line
};
void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.name; }

class NotOneBit : public testing::TestWithParam<DepthCase> {};

// The stream is the same as for a 1-bit header with the same line length and
// pixel bytes; the log gets one warning for the whole job.
TEST_P(NotOneBit, WarnsOnceAndSendsTheSameStream)
{
    const DepthCase &c = GetParam();
    const uint32_t width = 64;
    cups_page_header2_t deep = MakeHeader(width, 3);
    deep.cupsBitsPerColor = c.bitsPerColor;
    deep.cupsBitsPerPixel = c.bitsPerPixel;
    deep.cupsColorSpace = c.space;
    deep.cupsBytesPerLine = width * c.bitsPerPixel / 8;
    cups_page_header2_t oneBit = MakeHeader(width, 3);
    oneBit.cupsBytesPerLine = deep.cupsBytesPerLine;

    Bytes pixels(3 * deep.cupsBytesPerLine, 0xFF);
    for (size_t i = 0; i < pixels.size(); i += 5)
        pixels[i] = static_cast<uint8_t>(i * 37);
    const FilterResult deepResult =
        RunOn(WriteScratch(std::string(c.name) + ".ras", RawRaster({{deep, pixels}, {deep, pixels}})));
    const FilterResult oneBitResult =
        RunOn(WriteScratch(std::string(c.name) + "-1bit.ras", RawRaster({{oneBit, pixels}, {oneBit, pixels}})));

    EXPECT_EQ(deepResult.exitCode, 0) << deepResult.err;
    EXPECT_EQ(Hex(deepResult.out), Hex(oneBitResult.out));
    EXPECT_EQ(LinesStartingWith(oneBitResult.err, "WARNING:"), 0u) << oneBitResult.err;
    EXPECT_EQ(LinesStartingWith(deepResult.err, "WARNING:"), 1u) << deepResult.err;
    EXPECT_NE(deepResult.err.find(c.arrived), std::string::npos) << deepResult.err;
    EXPECT_NE(deepResult.err.find("needs 1-bit raster in colour space W"), std::string::npos) << deepResult.err;
}

INSTANTIATE_TEST_SUITE_P(FilterHostile, NotOneBit,
                         testing::Values(DepthCase{"EightBitGrey", 8, 8, CUPS_CSPACE_W, "8-bit raster in colour space W"},
                                         DepthCase{"TwentyFourBitColour", 8, 24, CUPS_CSPACE_RGB,
                                                   "24-bit raster in colour space RGB"},
                                         DepthCase{"OneBitBlackIsSet", 1, 1, CUPS_CSPACE_K,
                                                   "1-bit raster in colour space K"}),
                         [](const testing::TestParamInfo<DepthCase> &info) { return std::string(info.param.name); });

struct InputCase {
    const char *name;
    Bytes input;       // the raster file's bytes; empty with directory
    bool directory;    // a folder given as the raster file
    const char *message;
};
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

class NoPages : public testing::TestWithParam<InputCase> {};

// Each reason for a job without pages has its own line; the stream is the
// job start alone and the exit status 1.
TEST_P(NoPages, SaysWhy)
{
    const InputCase &c = GetParam();
    std::string path;
    if (c.directory) {
        path = ScratchPath(c.name);
        std::filesystem::create_directories(path);
    } else {
        path = WriteScratch(std::string(c.name) + ".ras", c.input);
    }
    const FilterResult result = RunOn(path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Hex(result.out), Hex(kInit));
    EXPECT_EQ(LinesStartingWith(result.err, "ERROR:"), 1u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    FilterHostile, NoPages,
    testing::Values(InputCase{"Empty", {}, false, "ERROR: The raster input is empty"},
                    InputCase{"Pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, false,
                              "ERROR: The input is not CUPS raster (it begins with 25 50 44 46)"},
                    InputCase{"TwoBytes", {0x33, 0x53}, false, "ERROR: The input is not CUPS raster (only 2 bytes)"},
                    InputCase{"SyncWordOnly", {0x33, 0x53, 0x61, 0x52}, false, "ERROR: No pages found"},
                    InputCase{"Folder", {}, true, "ERROR: Unable to read the raster input: Is a directory"}),
    [](const testing::TestParamInfo<InputCase> &info) { return std::string(info.param.name); });

struct PpdCase {
    const char *name;
    std::string ppd;  // "" unset
    std::string message;
};
void PrintTo(const PpdCase &c, std::ostream *os) { *os << c.name; }

class BadPpd : public testing::TestWithParam<PpdCase> {};

TEST_P(BadPpd, NamesFileAndReason)
{
    const PpdCase &c = GetParam();
    RasterPage page(MakeHeader(100, 1));
    const std::string raster = ScratchPath("ppd-case.ras");
    WriteRaster(raster, {page});
    FilterCall call;
    call.rasterFile = raster;
    call.ppd = c.ppd;
    const FilterResult result = RunFilter(call);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(LinesStartingWith(result.err, "ERROR:"), 1u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

std::vector<PpdCase> PpdCases()
{
    const std::string missing = ScratchPath("missing.ppd");
    const std::string notPpd = WriteScratch("not-a.ppd", {'h', 'e', 'l', 'l', 'o', '\n'});
    return {{"Unset", "", "ERROR: No PPD file: the PPD environment variable is not set"},
            {"Missing", missing, "ERROR: Unable to open PPD file \"" + missing + "\": No such file or directory"},
            {"NotAPpd", notPpd, "ERROR: Unable to read PPD file \"" + notPpd + "\": "}};
}

INSTANTIATE_TEST_SUITE_P(FilterHostile, BadPpd, testing::ValuesIn(PpdCases()),
                         [](const testing::TestParamInfo<PpdCase> &info) { return std::string(info.param.name); });

// A stream that cannot be written: one ERROR: line with the system's reason.
TEST(FilterHostile, WriteErrorReportedOnceWithReason)
{
    RasterPage page(MakeHeader(4960, 100));
    for (Bytes &line : page.lines)
        line[0] = 0x00;
    for (size_t pages : {1u, 3u}) {
        const std::string raster = ScratchPath("full-" + std::to_string(pages) + ".ras");
        WriteRaster(raster, std::vector<RasterPage>(pages, page));
        FilterCall call;
        call.rasterFile = raster;
        call.ppd = SourcePath("filter/vx3000.ppd");
        call.stdoutPath = "/dev/full";
        const FilterResult result = RunFilter(call);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LinesStartingWith(result.err, "ERROR:"), 1u) << result.err;
        EXPECT_NE(result.err.find("ERROR: Unable to write print data: No space left on device"), std::string::npos)
            << result.err;
    }
}

}  // namespace
