// The real rastertovxlaser run as CUPS runs it: raster written by libcups, a
// PPD, the filter arguments; whole output streams and exit codes compared.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "raster_writer.h"
#include "stream_check.h"
#include "vxstream.h"

using namespace vxtest;

namespace {

// The 12 bytes every stream begins with, sent even when the job then fails; the byte offsets the
// tests below read count from 12, the end of this job start.
const Bytes kInit = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};
// kStartPage opens each page and kEndPage closes it; kBlank is what each blank raster line before
// ink becomes (see Blanks).
const Bytes kStartPage = {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00};
const Bytes kEndPage = {0x1B, 0x24, 0x42};
const Bytes kBlank = {0x1B, 0x2A, 0x42, 0x01, 0x00};

// The settings block as the filter sends it: three 5-byte commands and a 6-byte one fill bytes 0
// to 20, so the weight level sits at byte 4, density at byte 9, the 8-byte paper command at bytes
// 21 to 28, and the copies command begins at byte 36 after a 7-byte command.
Bytes Settings(uint8_t weight, uint8_t density, const Bytes &paper, const Bytes &copies)
{
    return Concat({{0x1C, 0x16, 0x01, 0x42, weight}, {0x1C, 0x16, 0x02, 0x42, density},
                   {0x1C, 0x16, 0x03, 0x42, 0x10}, {0x1B, 0x26, 0x41, 0x01, 0x00, 0x01}, paper,
                   {0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00}, copies});
}

const Bytes kA4 = {0x1B, 0x78, 0x60, 0x13, 0x1B, 0x79, 0x68, 0x1B};
const Bytes kOneCopy = {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25};
// The block the kit's PPD defaults give: weight byte 0x11 and density byte 0x12, as the
// PpdDefaults case of JobOptions also expects, A4 paper and one copy.
const Bytes kDefaultSettings = Settings(0x11, 0x12, kA4, kOneCopy);

Bytes Blanks(size_t count)
{
    Bytes all;
    for (size_t i = 0; i < count; ++i)
        all.insert(all.end(), kBlank.begin(), kBlank.end());
    return all;
}

// A line of the given width whose first byte is black and the rest white.
Bytes InkLine(uint32_t width, uint8_t first = 0x00)
{
    // WhiteLine leaves the padding bits 0, so only the first byte changes; with the default 0x00
    // its eight dots are black, a set bit being white.
    Bytes line = WhiteLine(width);
    line[0] = first;
    return line;
}

// After each match the search resumes one byte past the match's start, so overlapping occurrences
// are each counted.
size_t Count(const Bytes &haystack, const Bytes &needle)
{
    size_t count = 0;
    for (auto it = haystack.begin(); (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++count;
    return count;
}

TEST(FilterStream, WorkedExampleJobIsExact)
{
    RasterPage page(MakeHeader(4960, 7016));
    page.lines[10] = WhiteLine(4960);
    page.lines[10][0] = page.lines[10][1] = page.lines[10][2] = 0x00;
    const FilterResult result = PrintPages({page});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Hex(result.out),
              Hex(Concat({kInit, kDefaultSettings, kStartPage, Blanks(10),
                          {0x1B, 0x2A, 0x41, 0x02, 0x02, 0x00, 0xFE, 0xFF}, kEndPage})));
    EXPECT_NE(result.err.find("PAGE: 1 1"), std::string::npos);
}

TEST(FilterStream, EmptyRasterGivesJobStartOnlyAndFails)
{
    // No pages: the job start alone, no settings, exit status 1 and an ERROR: line.
    const FilterResult result = PrintPages({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Hex(result.out), Hex(kInit));
    EXPECT_NE(result.err.find("ERROR:"), std::string::npos);
}

TEST(FilterStream, SettingsOnceBeforeFirstPageOfMany)
{
    std::vector<RasterPage> pages(3, RasterPage(MakeHeader(64, 4)));
    for (RasterPage &page : pages)
        page.lines[1] = InkLine(64);
    const FilterResult result = PrintPages(pages);
    ASSERT_EQ(result.exitCode, 0);
    // The settings block's first command appears once in the whole output although three pages
    // print, and the whole block starts at offset 12, straight after the job start.
    EXPECT_EQ(Count(result.out, Bytes(kDefaultSettings.begin(), kDefaultSettings.begin() + 5)), 1u);
    EXPECT_EQ(Count(result.out, kStartPage), 3u);
    EXPECT_EQ(std::search(result.out.begin(), result.out.end(), kDefaultSettings.begin(), kDefaultSettings.end()) -
                  result.out.begin(),
              12);
    EXPECT_EQ(Hex(Bytes(result.out.end() - 3, result.out.end())), Hex(kEndPage));
    // One PAGE: line for each page, each with one copy.
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(result.err.find("PAGE: " + std::to_string(n) + " 1"), std::string::npos);
}

TEST(FilterStream, WhitePageIsStartThenEnd)
{
    // A page without ink sends no line commands at all, not even blanks, between its start and its
    // end.
    const FilterResult result = PrintPages({RasterPage(MakeHeader(4960, 7016))});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Hex(result.out), Hex(Concat({kInit, kDefaultSettings, kStartPage, kEndPage})));
}

TEST(FilterStream, BlankLinesAreSentOnlyBeforeInk)
{
    // 4760 x 6816 on A4: 12 bytes of left margin, 75 lines of top margin.
    RasterPage page(MakeHeader(4760, 6816));
    // Expected margins: the 200 spare dots across are 25 bytes, and half of that rounded down
    // gives 12; the 200 spare lines down give 3 * (200 >> 3) = 75, the same rule the later tests
    // show.
    page.lines[4] = InkLine(4760);
    page.lines[7] = InkLine(4760);
    const FilterResult result = PrintPages({page});
    ASSERT_EQ(result.exitCode, 0);
    // The 12 white margin bytes lead the line: a repeat item of byte 00.
    const Bytes frame = {0x1B, 0x2A, 0x41, 0x02, 0x04, 0x00, 0xF5, 0x00, 0x00, 0xFF};
    EXPECT_EQ(Hex(result.out), Hex(Concat({kInit, kDefaultSettings, kStartPage, Blanks(75 + 4), frame, Blanks(2),
                                           frame, kEndPage})));
}

// The second page asks for A5 and five copies, but the single settings block keeps the first
// page's A4 width and one copy, and both pages are placed with the first page's offsets rather
// than their own.
TEST(FilterStream, LaterPagesKeepFirstPageSettingsAndMargins)
{
    RasterPage first(MakeHeader(4944, 4));  // A4: margin 1 byte
    first.lines[0] = InkLine(4944);
    RasterPage second(MakeHeader(3000, 4, 420, 595));  // A5
    second.lines[0] = InkLine(3000);
    second.header.NumCopies = 5;
    const FilterResult result = PrintPages({first, second});
    ASSERT_EQ(result.exitCode, 0);
    const vx::Stream stream = DecodeChecked(result.out);
    EXPECT_EQ(stream.settingsBlocks, 1);
    EXPECT_EQ(*stream.settings.paperWidth, 4960u);
    EXPECT_EQ(*stream.settings.copies, 1);
    ASSERT_EQ(stream.pages.size(), 2u);
    // Both pages: 3 * ((7016 - 4) >> 3) = 2628 top margin lines, 1 margin byte.
    for (const vx::Page &page : stream.pages) {
        // 2628 margin rows plus the ink line; in decoded rows a set bit is ink, so the white
        // margin byte reads 0x00 and the black first raster byte reads 0xFF.
        ASSERT_EQ(page.rows.size(), 2629u);
        EXPECT_EQ(page.rows.back()[0], 0x00);
        EXPECT_EQ(page.rows.back()[1], 0xFF);
    }
}

// Lines of the filter's standard error that begin with prefix, in order.
std::vector<std::string> MessageLines(const std::string &err, const std::string &prefix)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < err.size()) {
        // A last line without a newline ends at the string's end; at then passes the size and the
        // loop stops.
        const size_t end = std::min(err.find('\n', at), err.size());
        if (err.compare(at, prefix.size(), prefix) == 0)
            lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What CUPS shows and logs: a line per page, the page's progress in tenths as
// it goes out, the header and the settings for LogLevel debug. The stream on
// standard output stays exactly the printer's (the byte-exact tests).
TEST(FilterMessages, PagesProgressHeaderAndSettings)
{
    // The first page has 20 lines, so progress moves a tenth every two lines and reports all ten
    // steps.
    RasterPage first(MakeHeader(4760, 20));
    first.lines[3] = InkLine(4760);
    RasterPage second(MakeHeader(4760, 7));  // fewer lines than tenths
    second.header.NumCopies = 2;
    const FilterResult result = PrintPages({first, second}, "PrintDensity=4");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(MessageLines(result.err, "INFO:"),
              (std::vector<std::string>{"INFO: Printing page 1", "INFO: Printing page 2"}));
    std::vector<std::string> expected;
    for (int tenth = 1; tenth <= 10; ++tenth)
        expected.push_back("ATTR: job-media-progress=" + std::to_string(tenth * 10));
    // The expected values are floor(10n / 7) tenths for line n, so 30, 60 and 90 are never
    // reported for the second page.
    for (int percent : {10, 20, 40, 50, 70, 80, 100})  // 7 lines: each line is a new tenth or more
        expected.push_back("ATTR: job-media-progress=" + std::to_string(percent));
    EXPECT_EQ(MessageLines(result.err, "ATTR:"), expected);

    const std::vector<std::string> debug = MessageLines(result.err, "DEBUG:");
    const auto has = [&](const std::string &text) {
        return std::any_of(debug.begin(), debug.end(), [&](const std::string &line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Page 1: 4760x20 dots, 600x600 dpi, 1 bit(s) per pixel, 595 bytes per line, colour space 0 W"));
    EXPECT_TRUE(has("Page 1: PageSize 595x842 points"));
    EXPECT_TRUE(has("Page 2: 4760x7 dots"));
    EXPECT_TRUE(has("NumCopies 2"));
    // The settings line carries the job's PrintDensity=4 but copies 1, taken from page 1 although
    // page 2 asks for two; 2622 lines is 3 * ((7016 - 20) >> 3), and the 595 bytes per line above
    // are 4760 / 8.
    EXPECT_TRUE(has("Settings: PrintDensity 4, PaperWeight 1, copies 1, paper 4960x7016 dots, image offset 12 bytes "
                    "across and 2622 lines down"));
    EXPECT_TRUE(has("Line encoder: "));
    // The stop message belongs to a cancelled job, as in FilterCancel.
    EXPECT_EQ(result.err.find("INFO: Job stopped"), std::string::npos);
}

struct CopiesCase {
    uint32_t numCopies;
    Bytes command;
};

void PrintTo(const CopiesCase &c, std::ostream *os) { *os << "NumCopies " << c.numCopies; }

class Copies : public testing::TestWithParam<CopiesCase> {};

TEST_P(Copies, CommandCarriesCountAndCheck)
{
    RasterPage page(MakeHeader(4960, 1));
    page.header.NumCopies = GetParam().numCopies;
    const FilterResult result = PrintPages({page});
    ASSERT_EQ(result.exitCode, 0);
    // Room for the whole copies command: it starts at byte 36 of the settings and is 7 bytes long.
    ASSERT_GE(result.out.size(), 12u + 43u);
    const Bytes &expected = GetParam().command;
    // Only as many bytes as a case gives are compared, so the 5-byte cases check the count alone
    // and copiesCheckOk covers the rest.
    EXPECT_EQ(Hex(Bytes(result.out.begin() + 12 + 36, result.out.begin() + 12 + 36 + expected.size())), Hex(expected));
    EXPECT_TRUE(DecodeChecked(result.out).settings.copiesCheckOk);
}

// The count goes low byte first (300 is 2C 01, 256 is 00 01); 0, 40000 and 65537 each get the same
// command as one copy.
INSTANTIATE_TEST_SUITE_P(FilterStream, Copies,
                         testing::Values(CopiesCase{1, {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25}},
                                         CopiesCase{2, {0x1B, 0x26, 0x6C, 0x02, 0x00, 0x1A, 0x70}},
                                         CopiesCase{256, {0x1B, 0x26, 0x6C, 0x00, 0x01, 0x59, 0x06}},
                                         CopiesCase{0, {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25}},
                                         // check value verified by the decoder where not given
                                         CopiesCase{3, {0x1B, 0x26, 0x6C, 0x03, 0x00}},
                                         CopiesCase{300, {0x1B, 0x26, 0x6C, 0x2C, 0x01}},
                                         CopiesCase{40000, {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25}},
                                         CopiesCase{65537, {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25}}));


struct PaperCase {
    const char *name;
    unsigned pointsWide, pointsHigh;
    Bytes command;
};
void PrintTo(const PaperCase &c, std::ostream *os) { *os << c.name; }


class PaperCommand : public testing::TestWithParam<PaperCase> {};

TEST_P(PaperCommand, SizeCommandBytes)
{
    const PaperCase &c = GetParam();
    const FilterResult result = PrintPages({RasterPage(MakeHeader(100, 1, c.pointsWide, c.pointsHigh))});
    ASSERT_EQ(result.exitCode, 0);
    // The paper command is the 8 bytes at 21 to 28 of the settings block.
    EXPECT_EQ(Hex(Bytes(result.out.begin() + 12 + 21, result.out.begin() + 12 + 29)), Hex(c.command));
}

// The landscape A5 case carries A5's two halves swapped, and NotQuiteA4, one point short of A4, no
// longer gets A4's bytes.
INSTANTIATE_TEST_SUITE_P(
    FilterStream, PaperCommand,
    testing::Values(PaperCase{"A4", 595, 842, {0x1B, 0x78, 0x60, 0x13, 0x1B, 0x79, 0x68, 0x1B}},
                    PaperCase{"A5", 420, 595, {0x1B, 0x78, 0xB8, 0x0D, 0x1B, 0x79, 0x5E, 0x13}},
                    PaperCase{"A5Landscape", 595, 420, {0x1B, 0x78, 0x5E, 0x13, 0x1B, 0x79, 0xB8, 0x0D}},
                    PaperCase{"B5", 498, 708, {0x1B, 0x78, 0x50, 0x10, 0x1B, 0x79, 0x14, 0x17}},
                    PaperCase{"Letter", 612, 792, {0x1B, 0x78, 0xEC, 0x13, 0x1B, 0x79, 0xC8, 0x19}},
                    PaperCase{"NotQuiteA4", 595, 841, {0x1B, 0x78, 0x5E, 0x13, 0x1B, 0x79, 0x60, 0x1B}}),
    [](const testing::TestParamInfo<PaperCase> &info) { return std::string(info.param.name); });

struct OptionCase {
    const char *name;
    const char *ppd;
    const char *options;
    uint8_t weight, density;
};
void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }


class JobOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(JobOptions, DensityAndPaperWeightBytes)
{
    const OptionCase &c = GetParam();
    // An empty ppd keeps the kit's PPD, which PrintPages uses when none is given.
    const FilterResult result =
        PrintPages({RasterPage(MakeHeader(100, 1))}, c.options, c.ppd[0] ? SourcePath(c.ppd) : "");
    ASSERT_EQ(result.exitCode, 0);
    // Weight at settings byte 4 and density at byte 9, each after the 12-byte job start.
    EXPECT_EQ(result.out[12 + 4], c.weight);
    EXPECT_EQ(result.out[12 + 9], c.density);
}

// The expected bytes fit 0x10 plus the level: density 5 gives 0x15, and PaperWeight=300 gives 0x10
// + 300 = 316, which wraps to 60, 0x3C; the PPD without those options ignores the job's
// PrintDensity=5.
INSTANTIATE_TEST_SUITE_P(
    FilterStream, JobOptions,
    testing::Values(OptionCase{"PpdDefaults", "", "", 0x11, 0x12},
                    OptionCase{"JobOptionsOverride", "", "PrintDensity=5 PaperWeight=3", 0x13, 0x15},
                    OptionCase{"OtherOptionsIgnored", "", "media=A4 sides=one-sided", 0x11, 0x12},
                    OptionCase{"PpdWithoutOptions", "tests/filter/fixtures/no-options.ppd", "PrintDensity=5", 0x11, 0x12},
                    OptionCase{"NonNumericChoice", "tests/filter/fixtures/odd-choices.ppd", "", 0x17, 0x10},
                    OptionCase{"LevelWrapsModulo256", "tests/filter/fixtures/odd-choices.ppd", "PaperWeight=300", 0x3C, 0x10}),
    [](const testing::TestParamInfo<OptionCase> &info) { return std::string(info.param.name); });

struct StartupCase {
    const char *name;
    int argumentCount;       // argv[1..]
    bool rasterExists;
    const char *ppd;         // "" for unset
};
void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }


class StartupFailure : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupFailure, ExitsOneWithoutOutput)
{
    const StartupCase &c = GetParam();
    const std::string raster = ScratchPath("startup.ras");
    RasterPage page(MakeHeader(100, 1));
    WriteRaster(raster, {page});
    FilterCall call;
    // resize only shrinks the five default arguments: a count of 1 keeps the first alone, and 6 or
    // more keep all five.
    call.args.resize(std::min(c.argumentCount, 5), "x");
    // Six or more arguments bring the raster file as the sixth; each count from 7 adds one more
    // argument after it.
    if (c.argumentCount >= 6)
        call.rasterFile = c.rasterExists ? raster : ScratchPath("missing.ras");
    for (int extra = 7; extra <= c.argumentCount; ++extra)
        call.args.push_back("extra");
    // An empty path leaves PPD unset.
    call.ppd = c.ppd[0] ? SourcePath(c.ppd) : "";
    const FilterResult result = RunFilter(call);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty()) << Hex(result.out);
    // The error line must be the very first thing on standard error, and nothing, not even the job
    // start, may reach standard output.
    EXPECT_EQ(result.err.rfind("ERROR:", 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    FilterStream, StartupFailure,
    testing::Values(StartupCase{"OneArgumentOtherThanVersion", 1, true, "filter/vx3000.ppd"},
                    StartupCase{"FourArguments", 4, true, "filter/vx3000.ppd"},
                    StartupCase{"SevenArguments", 7, true, "filter/vx3000.ppd"},
                    StartupCase{"RasterFileMissing", 6, false, "filter/vx3000.ppd"},
                    StartupCase{"PpdUnset", 6, true, ""},
                    StartupCase{"PpdMissing", 6, true, "tests/filter/fixtures/missing.ppd"}),
    [](const testing::TestParamInfo<StartupCase> &info) { return std::string(info.param.name); });

TEST(FilterStream, ReadsStandardInputWithFiveArguments)
{
    RasterPage page(MakeHeader(4960, 7016));
    page.lines[10][0] = page.lines[10][1] = page.lines[10][2] = 0x00;
    const std::string raster = ScratchPath("stdin.ras");
    // Written compressed and fed on standard input with five arguments, the page must give exactly
    // the bytes PrintPages gives for the uncompressed file form.
    WriteRaster(raster, {page}, true);
    FilterCall call;
    call.stdinFile = raster;
    call.ppd = SourcePath("filter/vx3000.ppd");
    const FilterResult fromStdin = RunFilter(call);
    EXPECT_EQ(fromStdin.exitCode, 0);
    EXPECT_EQ(Hex(fromStdin.out), Hex(PrintPages({page}).out));
}

struct BlankCase {
    uint32_t width;
    uint8_t lastByte;
    bool blank;
};

void PrintTo(const BlankCase &c, std::ostream *os) { *os << "width " << c.width << " last byte " << int(c.lastByte); }

class BlankTest : public testing::TestWithParam<BlankCase> {};

// A line of white bytes with the given last byte: blank lines cost nothing,
// others are sent (an all-white one as an empty frame).
TEST_P(BlankTest, LastByteDecides)
{
    const BlankCase &c = GetParam();
    RasterPage page(MakeHeader(c.width, 1, 100, 100));  // the float path: no margins for 100 x 100 pt
    page.header.cupsPageSize[0] = page.header.cupsPageSize[1] = 1.0f;
    // Only the last byte changes: a line counts as blank only when it matches WhiteLine exactly,
    // pixel bits set and padding bits 0; with padding bits set, as at width 67 with 0xFF, it is
    // sent as an empty frame.
    page.lines[0].back() = c.lastByte;
    const FilterResult result = PrintPages({page});
    ASSERT_EQ(result.exitCode, 0);
    // A blank line leaves only the page end after the page start; any other line adds the 6-byte
    // empty frame before it.
    const Bytes tail(result.out.end() - 3 - (c.blank ? 0 : 6), result.out.end());
    EXPECT_EQ(Hex(tail), Hex(c.blank ? kEndPage : Concat({{0x1B, 0x2A, 0x41, 0x02, 0x00, 0x00}, kEndPage})));
}

// Pixel bits in the last byte: widths 67 and 61 leave 3 and 5 (0xE0, 0xF8), 65 leaves 1 (0x80), 7
// leaves 7 in a one-byte line (0xFE), and 64 has no padding.
INSTANTIATE_TEST_SUITE_P(FilterStream, BlankTest,
                         testing::Values(BlankCase{64, 0xFF, true}, BlankCase{67, 0xE0, true},
                                         BlankCase{67, 0xFF, false}, BlankCase{61, 0xF8, true},
                                         BlankCase{61, 0xFF, false}, BlankCase{65, 0x80, true},
                                         BlankCase{7, 0xFE, true}, BlankCase{7, 0xFF, false}));

class PaddingBits : public testing::TestWithParam<uint32_t> {};

// The bits beyond the width are 0 (black) as CUPS leaves them; they must
// reach the printer as white.
TEST_P(PaddingBits, AreNeverSentAsInk)
{
    // Widths 81 to 87: eleven bytes per line, the last holding 1 to 7 pixel bits.
    const uint32_t width = 80 + GetParam();
    RasterPage page(MakeHeader(width, 1, 100, 100));
    page.header.cupsPageSize[0] = page.header.cupsPageSize[1] = 1.0f;
    Bytes &line = page.lines[0];
    std::fill(line.begin(), line.end(), 0x00);  // every pixel black, padding 0
    const FilterResult result = PrintPages({page});
    ASSERT_EQ(result.exitCode, 0);
    const vx::Stream stream = DecodeChecked(result.out);
    ASSERT_EQ(stream.pages.size(), 1u);
    const Bytes &row = stream.pages[0].rows.at(0);
    ASSERT_EQ(row.size(), line.size());
    // Every pixel is inked, so the decoded last byte has its top p bits set for p pixel bits and
    // the padding bits clear: width 83 expects 0xE0.
    EXPECT_EQ(row.back(), static_cast<uint8_t>(0xFF << (8 - GetParam())));
    EXPECT_EQ(row.front(), 0xFF);
}

// The range stops before 8, which would be a width without padding.
INSTANTIATE_TEST_SUITE_P(FilterStream, PaddingBits, testing::Range(1u, 8u));

TEST(FilterStream, RasterEndingInsidePageEndsThatPage)
{
    RasterPage page(MakeHeader(4960, 7016));
    page.lines.resize(20);
    page.lines[5] = InkLine(4960);
    const FilterResult result = PrintPages({page});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Hex(result.out), Hex(Concat({kInit, kDefaultSettings, kStartPage, Blanks(5),
                                           {0x1B, 0x2A, 0x41, 0x02, 0x02, 0x00, 0x00, 0xFF}, kEndPage})));
}

// Failures that would corrupt memory or the stream end the job with an
// ERROR: line, exit status 1 and never half a frame.
void ExpectCleanFailure(const FilterResult &result, const char *what)
{
    // Decoding the whole output checks that it keeps the printer's grammar up to its last byte.
    EXPECT_EQ(result.exitCode, 1) << what;
    EXPECT_NE(result.err.find("ERROR:"), std::string::npos) << what << ": " << result.err;
    vx::Stream stream;
    vx::DecodeError error;
    EXPECT_TRUE(vx::DecodeStream(result.out.data(), result.out.size(), stream, error))
        << what << ": offset " << error.offset << ": " << error.message;
}

TEST(FilterFailure, UnusableFloatPageSize)
{
    // 1e8 pt would be 8e8 dots: 3e8 top-margin lines before the first ink.
    const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), -10.0f, 1e12f, 1e8f};
    // NaN, a negative size and sizes far beyond any paper each stop the job before the settings
    // block, leaving the job start alone.
    for (float bad : kBad) {
        RasterPage page(MakeHeader(100, 1, 300, 300));
        page.header.cupsPageSize[1] = bad;
        const FilterResult result = PrintPages({page});
        ExpectCleanFailure(result, "page size");
        EXPECT_EQ(Hex(result.out), Hex(kInit)) << bad;
    }
}

TEST(FilterFailure, LineTooLongForFrame)
{
    const uint32_t width = 66000 * 8;
    RasterPage page(MakeHeader(width, 2));
    for (size_t i = 0; i < page.lines[1].size(); ++i)
        page.lines[1][i] = static_cast<uint8_t>(i % 2 ? 0x55 : 0x0F);
    const FilterResult result = PrintPages({page});
    ExpectCleanFailure(result, "long line");
    EXPECT_EQ(Hex(Bytes(result.out.end() - 8, result.out.end())), Hex(Concat({kBlank, kEndPage})));
}

TEST(FilterFailure, PageBuffersCannotBeAllocated)
{
    // The longest line the filter takes wants 12.5 MB of page buffers; the
    // program itself runs in less than 20 MB of address space.
    const uint32_t bytes = 32767u * 127u;
    RasterPage page(MakeHeader(bytes * 8, 1));
    page.lines.clear();  // the buffers fail before any line is read
    const std::string raster = ScratchPath("huge.ras");
    WriteRaster(raster, {page});
    FilterCall call;
    call.rasterFile = raster;
    call.ppd = SourcePath("filter/vx3000.ppd");
    call.addressSpaceLimit = 20ull << 20;
    const FilterResult result = RunFilter(call);
    ExpectCleanFailure(result, "allocation");
    EXPECT_NE(result.err.find("ERROR: Unable to allocate"), std::string::npos) << result.err;
    // The tail is the 9-byte page start straight followed by the 3-byte page end: the page is
    // closed with no frame in it.
    EXPECT_EQ(Hex(Bytes(result.out.end() - 12, result.out.end())), Hex(Concat({kStartPage, kEndPage})));
}

TEST(FilterFailure, WriteErrorIsNotSuccess)
{
    RasterPage page(MakeHeader(4960, 100));
    for (Bytes &line : page.lines)
        line[0] = 0x00;
    const std::string raster = ScratchPath("full.ras");
    WriteRaster(raster, {page});
    FilterCall call;
    call.rasterFile = raster;
    call.ppd = SourcePath("filter/vx3000.ppd");
    // /dev/full fails every write with ENOSPC, hence the reason in the message.
    call.stdoutPath = "/dev/full";
    const FilterResult result = RunFilter(call);
    EXPECT_EQ(result.exitCode, 1);
    // One line with the system's reason, however many writes came after.
    const std::string reason = "ERROR: Unable to write print data: No space left on device\n";
    const size_t first = result.err.find(reason);
    EXPECT_NE(first, std::string::npos) << result.err;
    // A second Unable to write anywhere after the first line fails the test.
    EXPECT_EQ(result.err.find("Unable to write", first + reason.size()), std::string::npos) << result.err;
}

// SIGTERM while the second page is arriving: that page ends cleanly, no
// later page begins, and the job counts as printed.
TEST(FilterCancel, TermEndsJobAtNextLine)
{
    // Every line of the three 200-line pages has ink, so page 1 is expected to give exactly 200
    // frames.
    const cups_page_header2_t header = MakeHeader(4960, 200);
    std::vector<RasterPage> pages(3, RasterPage(header));
    for (RasterPage &page : pages)
        for (Bytes &line : page.lines)
            line[0] = 0x0F;

    int toFilter[2];
    ASSERT_EQ(pipe(toFilter), 0);
    const std::string outPath = ScratchPath("cancel.out"), errPath = ScratchPath("cancel.err");
    const pid_t pid = fork();
    // The child reads the pipe as standard input, writes its two streams to files and runs the
    // filter in the five-argument form; 127 is left when exec fails.
    if (pid == 0) {
        dup2(toFilter[0], 0);
        close(toFilter[1]);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        setenv("PPD", SourcePath("filter/vx3000.ppd").c_str(), 1);
        const std::string filter = FilterPath();
        execl(filter.c_str(), filter.c_str(), "1", "u", "t", "1", "", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The parent keeps only the write end, so the filter sees end of input once that is closed.
    close(toFilter[0]);
    // The filter stops reading once cancelled; later writes must not kill the test.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    cups_raster_t *raster = cupsRasterOpen(toFilter[1], CUPS_RASTER_WRITE);
    // Header and lines are copied because the libcups write calls take non-const pointers.
    auto writePage = [&](const RasterPage &page, size_t lines) {
        cups_page_header2_t h = page.header;
        cupsRasterWriteHeader2(raster, &h);
        for (size_t y = 0; y < lines; ++y) {
            Bytes copy = page.lines[y];
            cupsRasterWritePixels(raster, copy.data(), static_cast<unsigned>(copy.size()));
        }
    };
    writePage(pages[0], 200);
    // The whole first page and 50 lines of the second, so that SIGTERM arrives with page 2 under
    // way.
    writePage(pages[1], 50);

    // Wait until the filter has sent lines of the second page.
    for (int tries = 0; tries < 500; ++tries) {
        // Polls every 10 ms for up to 5 s until a second page start has reached the output file.
        if (Count(ReadFileBytes(outPath), kStartPage) == 2)
            break;
        usleep(10000);
    }
    kill(pid, SIGTERM);
    // The pause lets the filter take the signal before the rest of page 2 and all of page 3 are
    // written.
    usleep(100000);
    for (size_t y = 50; y < 200; ++y) {
        Bytes copy = pages[1].lines[y];
        cupsRasterWritePixels(raster, copy.data(), static_cast<unsigned>(copy.size()));
    }
    writePage(pages[2], 200);
    // cupsRasterClose leaves the descriptor open, so it is closed here to end the filter's input.
    cupsRasterClose(raster);
    close(toFilter[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // SIGPIPE handling goes back to what it was before the test.
    sigaction(SIGPIPE, &previous, nullptr);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes out = ReadFileBytes(outPath);
    const vx::Stream stream = DecodeChecked(out);
    ASSERT_EQ(stream.pages.size(), 2u);
    // Page 1 whole, page 2 with at least one and fewer than its 200 frames, no page 3, and exit
    // status 0.
    EXPECT_EQ(stream.pages[0].frames, 200u);
    EXPECT_GE(stream.pages[1].frames, 1u);
    EXPECT_LT(stream.pages[1].frames, 200u);
    EXPECT_EQ(Hex(Bytes(out.end() - 3, out.end())), Hex(kEndPage));
    // Why the job stopped, said once from the job loop.
    const Bytes err = ReadFileBytes(errPath);
    const std::string messages(err.begin(), err.end());
    EXPECT_NE(messages.find("INFO: Job stopped after page 2: the scheduler sent SIGTERM"), std::string::npos)
        << messages;
}

}  // namespace

namespace {

// Inputs the fuzzer found faults with: the filter ends each cleanly, with
// a stream that keeps the printer's grammar and an ERROR: line when it fails.
class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, EndsCleanly)
{
    FilterCall call;
    call.rasterFile = SourcePath("tests/filter/fixtures/fuzz/" + GetParam());
    call.ppd = SourcePath("filter/vx3000.ppd");
    const FilterResult result = RunFilter(call);
    // Only 0 or 1 passes; any other status fails the test.
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << "\n" << result.err;
    if (result.exitCode == 1) {
        EXPECT_NE(result.err.find("ERROR:"), std::string::npos) << result.err;
    }
    vx::Stream stream;
    vx::DecodeError error;
    // The stream must keep the printer's grammar whether the run succeeded or failed.
    EXPECT_TRUE(vx::DecodeStream(result.out.data(), result.out.size(), stream, error))
        << "offset " << error.offset << ": " << error.message;
}

std::vector<std::string> FuzzFindings()
{
    std::vector<std::string> names;
    // Every file in the fuzz folder becomes one case, sorted so that the order is the same on each
    // run.
    for (const auto &entry : std::filesystem::directory_iterator(SourcePath("tests/filter/fixtures/fuzz")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(FilterStream, FuzzRegression, testing::ValuesIn(FuzzFindings()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             // Test names are the file name up to its first dot with dashes turned
                             // to underscores, since test names may not hold dashes: crash-1.ras
                             // becomes crash_1.
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
