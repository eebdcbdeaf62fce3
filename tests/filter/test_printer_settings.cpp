// Job settings from the PPD, the job's options and the first page header.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "job_state.h"
#include "print_settings.h"
#include "printer_commands.h"
#include "raster_writer.h"

using vxtest::Hex;
using vxtest::MakeHeader;
using vxtest::SourcePath;

namespace {

struct Ppd {
    ppd_file_t *file;
    explicit Ppd(const std::string &relative) : file(ppdOpenFile(SourcePath(relative).c_str())) {}
    ~Ppd() { ppdClose(file); }
};

struct ChoiceCase {
    const char *ppd;
    const char *options;
    const char *keyword;
    int32_t level;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.keyword << " with '" << c.options << "' in " << c.ppd; }

class SettingsChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SettingsChoice, LevelFromChoiceKeyword)
{
    const ChoiceCase &c = GetParam();
    Ppd ppd(c.ppd);
    ASSERT_NE(ppd.file, nullptr);
    // Defaults are marked before the job's options so that a choice named in the options replaces
    // the PPD default. In the reverse order the defaults would overwrite it, and the
    // PrintDensity=5 case would read 2 instead of 5.
    ppdMarkDefaults(ppd.file);
    cups_option_t *options = nullptr;
    const int count = cupsParseOptions(c.options, 0, &options);
    cupsMarkOptions(ppd.file, count, options);
    // The parsed options are freed once marked, since the choices now live in the PPD's own marked
    // state.
    cupsFreeOptions(count, options);
    EXPECT_EQ(getSettingsChoice(c.keyword, ppd.file), c.level);
}

INSTANTIATE_TEST_SUITE_P(
    PrinterSettings, SettingsChoice,
    testing::Values(ChoiceCase{"filter/vx3000.ppd", "", "PrintDensity", 2},
                    ChoiceCase{"filter/vx3000.ppd", "", "PaperWeight", 1},
                    ChoiceCase{"filter/vx3000.ppd", "PrintDensity=5", "PrintDensity", 5},
                    ChoiceCase{"filter/vx3000.ppd", "PaperWeight=3", "PaperWeight", 3},
                    ChoiceCase{"tests/filter/fixtures/no-options.ppd", "PrintDensity=5", "PrintDensity", -1},
                    ChoiceCase{"tests/filter/fixtures/odd-choices.ppd", "", "PrintDensity", 0},
                    ChoiceCase{"tests/filter/fixtures/odd-choices.ppd", "", "PaperWeight", 7},
                    ChoiceCase{"tests/filter/fixtures/odd-choices.ppd", "PaperWeight=300", "PaperWeight", 300}));

TEST(PrinterSettings, UnmarkedOptionWithUnknownDefaultHasNoLevel)
{
    Ppd ppd("tests/filter/fixtures/no-default-choice.ppd");
    ASSERT_NE(ppd.file, nullptr);
    ppd_option_t *option = ppdFindOption(ppd.file, "PrintDensity");
    ASSERT_NE(option, nullptr);
    for (int i = 0; i < option->num_choices; ++i)
        option->choices[i].marked = 0;  // nothing marked: the default choice decides
    EXPECT_EQ(getSettingsChoice("PrintDensity", ppd.file), -1);
}

// The whole-point size goes to MakeHeader and the float size overwrites cupsPageSize, so each case
// shows which of the two inputs the dot count came from.
struct PaperCase {
    const char *name;
    unsigned pointsWide, pointsHigh;
    float floatWide, floatHigh;
    uint32_t dotsWide, dotsHigh;
};
void PrintTo(const PaperCase &c, std::ostream *os) { *os << c.name; }


class PaperSize : public testing::TestWithParam<PaperCase> {};

TEST_P(PaperSize, DotsFromTableOrFloatSize)
{
    const PaperCase &c = GetParam();
    cups_page_header2_t header = MakeHeader(100, 100, c.pointsWide, c.pointsHigh);
    header.cupsPageSize[0] = c.floatWide;
    header.cupsPageSize[1] = c.floatHigh;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PaperSizeInDots(header, width, height));
    EXPECT_EQ(width, c.dotsWide);
    EXPECT_EQ(height, c.dotsHigh);
}

// Known papers take the table's dots even with a float size of 1. Others use points * 600 / 72 cut
// to a whole dot: Letter gives 5100, and FractionalPoints gives 595.276 * 600 / 72 = 4960.6, which
// becomes 4960, so the result truncates rather than rounds. 7864.2 pt gives exactly 65535, the
// largest count the command carries.
INSTANTIATE_TEST_SUITE_P(
    PrinterSettings, PaperSize,
    testing::Values(PaperCase{"A4", 595, 842, 1, 1, 4960, 7016},
                    PaperCase{"A5Landscape", 595, 420, 1, 1, 4958, 3512},
                    PaperCase{"A5", 420, 595, 1, 1, 3512, 4958},
                    PaperCase{"B5", 498, 708, 1, 1, 4176, 5908},
                    PaperCase{"Letter", 612, 792, 612.0f, 792.0f, 5100, 6600},
                    PaperCase{"AlmostA4", 595, 841, 595.0f, 841.0f, 4958, 7008},
                    PaperCase{"A4FloatNotUsedForTable", 595, 842, 10.0f, 10.0f, 4960, 7016},
                    PaperCase{"FractionalPoints", 100, 100, 595.276f, 841.89f, 4960, 7015},
                    PaperCase{"Zero", 0, 0, 0.0f, 0.0f, 0, 0},
                    PaperCase{"LargestThePrinterTakes", 100, 100, 7864.2f, 7864.2f, 65535, 65535}),
    [](const testing::TestParamInfo<PaperCase> &info) { return std::string(info.param.name); });

TEST(PrinterSettings, FloatSizesWithoutADotCountAreRefused)
{
    // 7865 pt is 65541 dots: more than the paper size command can carry.
    const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, -0.5f, 1e10f, 7865.0f,
                          std::numeric_limits<float>::infinity()};
    // Each bad value goes on the width and then on the height, with the other side left valid, so
    // a check made on only one side fails here.
    for (float bad : kBad) {
        for (int side = 0; side < 2; ++side) {
            cups_page_header2_t header = MakeHeader(100, 100, 600, 800);
            header.cupsPageSize[side] = bad;
            // Left unset on purpose: only the refusal is checked, not the outputs.
            uint32_t width, height;
            EXPECT_FALSE(PaperSizeInDots(header, width, height)) << bad << " on side " << side;
        }
    }
}

struct MarginCase {
    uint32_t width, height;
    uint32_t left, top;
};

void PrintTo(const MarginCase &c, std::ostream *os) { *os << c.width << " x " << c.height; }

class Margins : public testing::TestWithParam<MarginCase> {};

TEST_P(Margins, CentreAcrossAndThreeEighthsDown)
{
    Ppd ppd("filter/vx3000.ppd");
    const MarginCase &c = GetParam();
    // Spare dots against the 4960 x 7016 paper set both margins. 200 spare across gives 200 >> 4 =
    // 12 bytes (96 dots, half the spare in whole bytes), and 200 spare down gives 3 * (200 >> 3) =
    // 75 lines. A raster as large as the paper or larger gives 0, and so does 4959 x 7015, whose
    // one spare dot shifts away.
    ASSERT_TRUE(parsePrinterSettings(ppd.file, "", MakeHeader(c.width, c.height)));
    EXPECT_EQ(gMarginLeft, c.left);
    EXPECT_EQ(gMarginTop, c.top);
    // The paper command carries the PPD's paper, not the raster's size: 0x1360 = 4960 and 0x1B68 =
    // 7016 dots, low byte first, whatever raster the case gives.
    EXPECT_EQ(Hex({szPaperSizeSelfdefCmd, szPaperSizeSelfdefCmd + 8}), "1B 78 60 13 1B 79 68 1B");
}

INSTANTIATE_TEST_SUITE_P(PrinterSettings, Margins,
                         testing::Values(MarginCase{4760, 6816, 12, 75}, MarginCase{4960, 7016, 0, 0},
                                         MarginCase{6000, 8000, 0, 0}, MarginCase{4959, 7015, 0, 0},
                                         MarginCase{4944, 7008, 1, 3}));

}  // namespace
