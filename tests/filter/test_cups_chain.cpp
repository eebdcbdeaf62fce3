// Documents printed through CUPS's own filter chain (cupsfilter, Ghostscript)
// into the kit's filter, and the PPD as CUPS reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cups/ppd.h>

#include "raster_writer.h"
#include "stream_check.h"
#include "vxstream.h"

using namespace vxtest;

namespace {

// Runs the wrapper script with the built filter, the kit's PPD, the document and the output path,
// with job options appended after those five; a nonzero exit only fails the expectation, so
// whatever reached the output file is still decoded.
vx::Stream PrintThroughCups(const std::string &document, const std::vector<std::string> &options)
{
    const std::string out = ScratchPath("chain.vx");
    std::vector<std::string> argv = {SourcePath("scripts/cupsfilter-vx.sh"), FilterPath(),
                                     SourcePath("filter/vx3000.ppd"), document, out};
    argv.insert(argv.end(), options.begin(), options.end());
    EXPECT_EQ(RunProgram(argv), 0) << document;
    return DecodeChecked(ReadFileBytes(out));
}

// Rightmost inked dot of a page, or -1.
long RightmostInk(const vx::Page &page)
{
    // Each row is scanned from its last bit leftwards, but only while x stays right of the best
    // found so far, so rows whose ink lies further left cost few checks; bit 0x80 is a byte's
    // leftmost dot. Example: one row of two bytes with only 0x01 in byte 0 gives x = 7.
    long rightmost = -1;
    for (const auto &row : page.rows)
        for (long x = static_cast<long>(row.size()) * 8 - 1; x > rightmost; --x)
            if (row[x / 8] & (0x80 >> (x % 8))) {
                rightmost = x;
                break;
            }
    return rightmost;
}

// The test document's ink ends 250 pt from the left of the sheet: padding
// bits sent as ink would show as a stripe near the right edge of the image
// on every line with ink.
void ExpectNoStripeAtRight(const vx::Page &page)
{
    // More than 1000 frames shows that ink arrived at all; the bound 300 * 600 / 72 = 2500 dots
    // lies 50 pt right of where the ink ends (about 2083 dots), far short of the 3300- or 4758-dot
    // raster edges where a padding stripe would show.
    EXPECT_GT(page.frames, 1000u);
    EXPECT_LT(RightmostInk(page), 300 * 600 / 72);
}

TEST(CupsChain, SamplePageWithJobOptions)
{
    const vx::Stream stream = PrintThroughCups(SourcePath("tests/filter/fixtures/a5-square.ps"),
                                               {"-n", "2", "-o", "PrintDensity=5", "-o", "PaperWeight=3", "-o", "media=A5"});
    // Fields in order: density, paper weight, copies, then paper width and height in dots; -n 2
    // gives the copy count and the two -o level options the first two.
    ExpectJobSettings(stream, {5, 3, 2, 3512, 4958});
    ASSERT_EQ(stream.pages.size(), 1u);
    EXPECT_GT(stream.pages[0].frames, 1000u);
    ExpectNoStripeAtRight(stream.pages[0]);  // Ghostscript's A5 raster: 3300 dots, 4 padding bits
}

TEST(CupsChain, SquareOnA4HasNoStripe)
{
    const vx::Stream stream = PrintThroughCups(SourcePath("tests/filter/fixtures/a5-square.ps"), {});
    ASSERT_EQ(stream.pages.size(), 1u);
    ExpectNoStripeAtRight(stream.pages[0]);  // Ghostscript's A4 raster: 4758 dots, 2 padding bits
}

TEST(CupsChain, DefaultsGiveA4)
{
    const vx::Stream stream = PrintThroughCups(SourcePath("samples/sample-page.ps"), {});
    EXPECT_EQ(stream.settings.density, 2);
    EXPECT_EQ(stream.settings.paperWeight, 1);
    EXPECT_EQ(stream.settings.copies, 1);
    // The paper is judged by its name, so the check holds whatever dot sizes A4 maps to.
    EXPECT_EQ(vx::PaperName(*stream.settings.paperWidth, *stream.settings.paperHeight), "A4");
    ASSERT_EQ(stream.pages.size(), 1u);
    EXPECT_GT(stream.pages[0].frames, 1000u);
}

struct PpdSize {
    const char *name;
    float width, length;
};

void PrintTo(const PpdSize &s, std::ostream *os) { *os << s.name; }

class PpdPageSizes : public testing::TestWithParam<PpdSize> {};

// The filter recognises paper by these whole-point sizes.
TEST_P(PpdPageSizes, GiveThePrintersPageSize)
{
    // Sizes are compared as exact floats, which the whole-point values of the table allow.
    ppd_file_t *ppd = ppdOpenFile(SourcePath("filter/vx3000.ppd").c_str());
    ASSERT_NE(ppd, nullptr);
    ppd_size_t *size = ppdPageSize(ppd, GetParam().name);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->width, GetParam().width);
    EXPECT_EQ(size->length, GetParam().length);
    ppdClose(ppd);
}

// A5Rotated is A5 with width and length swapped.
INSTANTIATE_TEST_SUITE_P(CupsChain, PpdPageSizes,
                         testing::Values(PpdSize{"A4", 595, 842}, PpdSize{"A5", 420, 595},
                                         PpdSize{"A5Rotated", 595, 420}, PpdSize{"ISOB5", 498, 708},
                                         PpdSize{"Letter", 612, 792}));

TEST(CupsChain, PpdDescribesThePrinter)
{
    ppd_file_t *ppd = ppdOpenFile(SourcePath("filter/vx3000.ppd").c_str());
    ASSERT_NE(ppd, nullptr);
    EXPECT_STREQ(ppd->manufacturer, "Brackwell");
    EXPECT_EQ(ppd->color_device, 0);
    ppd_attr_t *id = ppdFindAttr(ppd, "1284DeviceID", nullptr);
    ASSERT_NE(id, nullptr);
    EXPECT_NE(std::string(id->value).find("MDL:VX-3000;"), std::string::npos);
    ppd_attr_t *filter = ppdFindAttr(ppd, "cupsFilter2", nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(std::string(filter->value).find("application/vnd.cups-raster"), std::string::npos);
    EXPECT_NE(std::string(filter->value).find("rastertovxlaser"), std::string::npos);
    ppd_option_t *pageSize = ppdFindOption(ppd, "PageSize");
    ASSERT_NE(pageSize, nullptr);
    EXPECT_STREQ(pageSize->defchoice, "A4");
    // Every choice of both options must be a decimal string in full, since strtol leaves end on
    // the first byte it could not read, and must carry a label other than its own key.
    for (const char *option : {"PrintDensity", "PaperWeight"}) {
        ppd_option_t *o = ppdFindOption(ppd, option);
        ASSERT_NE(o, nullptr) << option;
        for (int i = 0; i < o->num_choices; ++i) {
            char *end = nullptr;
            strtol(o->choices[i].choice, &end, 10);
            EXPECT_EQ(*end, '\0') << option << " choice " << o->choices[i].choice << " is not decimal";
            EXPECT_STRNE(o->choices[i].text, o->choices[i].choice) << "no human label";
        }
    }
    ppdClose(ppd);
}

}  // namespace
