// The stream decoder: strict grammar with byte offsets, and the round trip
// from raster through the filter back to the same pixels.
#include <gtest/gtest.h>

#include <random>

#include "raster_writer.h"
#include "vxstream.h"

using namespace vxtest;

namespace {

// These byte counts fix the offsets the grammar cases expect. kInit is 12 bytes and kStartPage is
// 9, so kHead ends at 55, a page's first frame starts at 64, and a page after kHead ends at 67.
const Bytes kInit = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};
const Bytes kStartPage = {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00};
const Bytes kEndPage = {0x1B, 0x24, 0x42};
const Bytes kWeight = {0x1C, 0x16, 0x01, 0x42, 0x11};
const Bytes kDensity = {0x1C, 0x16, 0x02, 0x42, 0x12};
const Bytes kRender = {0x1C, 0x16, 0x03, 0x42, 0x10};
const Bytes kTray = {0x1B, 0x26, 0x41, 0x01, 0x00, 0x01};
const Bytes kA4 = {0x1B, 0x78, 0x60, 0x13, 0x1B, 0x79, 0x68, 0x1B};
const Bytes kResolution = {0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00};
// The copy count is 2, low byte first, then the check value 0x701A is stored as 1A 70.
const Bytes kTwoCopies = {0x1B, 0x26, 0x6C, 0x02, 0x00, 0x1A, 0x70};
const Bytes kSettings = Concat({kWeight, kDensity, kRender, kTray, kA4, kResolution, kTwoCopies});  // 43 bytes
const Bytes kHead = Concat({kInit, kSettings});                                                     // 55 bytes
const Bytes kPage = Concat({kStartPage, kEndPage});

// Flips the lowest bit of the last byte, turning the check value 0x701A into 0x711A. The argument
// is taken by value, so the shared constant is unchanged.
Bytes WrongCheck(Bytes copies)
{
    copies.back() ^= 1;
    return copies;
}

// A stream the decoder must refuse, the offset its error must name, and text the message must
// contain.
struct GrammarCase {
    const char *name;
    Bytes stream;
    size_t offset;
    const char *message;  // part of the error text
};
void PrintTo(const GrammarCase &c, std::ostream *os) { *os << c.name; }


class DecoderGrammar : public testing::TestWithParam<GrammarCase> {};

TEST_P(DecoderGrammar, ErrorNamesItsOffset)
{
    const GrammarCase &c = GetParam();
    vx::Stream stream;
    vx::DecodeError error;
    ASSERT_FALSE(vx::DecodeStream(c.stream.data(), c.stream.size(), stream, error));
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
}

// Each offset is where the failing command or byte starts. In BadControlByte, the frame at 64 has
// a six-byte header giving a payload of 3 bytes from 70: 0x00 copies the one byte 0x11, and the
// next control byte, 0x80 at 72, is reported. PageWithPartOfSettings fails at 12 + 5 + 5 + 8 = 30
// and lists the missing settings in a fixed order. WrongCopiesCheck fails at 48, where the copies
// command begins.
INSTANTIATE_TEST_SUITE_P(
    VxDecode, DecoderGrammar,
    testing::Values(
        GrammarCase{"UnknownCommand", Concat({kInit, {0x1B, 0x40}}), 12, "unknown"},
        GrammarCase{"StrayByte", Concat({kInit, {0x00}}), 12, "unknown"},
        GrammarCase{"LoneEscape", Concat({kInit, {0x1B}}), 12, "truncated"},
        GrammarCase{"TruncatedSetting", Concat({kInit, {0x1C, 0x16, 0x01}}), 12, "truncated"},
        GrammarCase{"TruncatedStartPage", Concat({kHead, {0x1B, 0x24, 0x41, 0x1B}}), 55, "truncated"},
        GrammarCase{"TruncatedFrameHeader", Concat({kHead, kStartPage, {0x1B, 0x2A, 0x41, 0x02, 0x05}}), 64,
                    "truncated"},
        GrammarCase{"TruncatedFramePayload",
                    Concat({kHead, kStartPage, {0x1B, 0x2A, 0x41, 0x02, 0x05, 0x00, 0x01, 0x02}}), 64,
                    "truncated line frame"},
        GrammarCase{"BadControlByte",
                    Concat({kHead, kStartPage, {0x1B, 0x2A, 0x41, 0x02, 0x03, 0x00, 0x00, 0x11, 0x80}, kEndPage}),
                    72, "0x80"},
        GrammarCase{"LiteralPastPayload",
                    Concat({kHead, kStartPage, {0x1B, 0x2A, 0x41, 0x02, 0x02, 0x00, 0x05, 0x11}, kEndPage}), 70,
                    "literal"},
        GrammarCase{"FrameOutsidePage", Concat({kHead, {0x1B, 0x2A, 0x41, 0x02, 0x00, 0x00}}), 55, "outside"},
        GrammarCase{"BlankLineOutsidePage", Concat({kHead, {0x1B, 0x2A, 0x42, 0x01, 0x00}}), 55, "outside"},
        GrammarCase{"EndWithoutStart", Concat({kHead, kEndPage}), 55, "outside"},
        GrammarCase{"NestedStart", Concat({kHead, kStartPage, kStartPage}), 64, "inside"},
        GrammarCase{"SettingInsidePage", Concat({kHead, kStartPage, kDensity}), 64, "inside"},
        GrammarCase{"EndsInsidePage", Concat({kHead, kStartPage}), 64, "ends inside a page"},
        // What a printer must never be sent: no job, a job without its start
        // or settings, settings twice, a copy count it would reject.
        GrammarCase{"EmptyStream", {}, 0, "empty stream"},
        GrammarCase{"NoJobStart", Concat({kSettings, kPage}), 0, "does not begin with the job start"},
        GrammarCase{"JobStartTwice", Concat({kHead, kPage, kInit}), 67, "job start command repeated"},
        GrammarCase{"PageWithoutSettings", Concat({kInit, kPage}), 12,
                    "missing: paper weight, density, render type, input tray, paper size, resolution, copies"},
        GrammarCase{"PageWithPartOfSettings", Concat({kInit, kWeight, kDensity, kA4, kPage}), 30,
                    "missing: render type, input tray, resolution, copies"},
        GrammarCase{"SettingsAfterPages", Concat({kHead, kPage, kSettings, kPage}), 67, "after pages"},
        GrammarCase{"CopiesAfterPages", Concat({kHead, kPage, kTwoCopies}), 67, "copies command after pages"},
        GrammarCase{"SettingRepeated", Concat({kInit, kSettings, kDensity, kPage}), 55, "density command repeated"},
        GrammarCase{"WrongCopiesCheck",
                    Concat({kInit, kWeight, kDensity, kRender, kTray, kA4, kResolution, WrongCheck(kTwoCopies), kPage}),
                    48, "check value 0x711A is wrong (0x701A expected)"}),
    [](const testing::TestParamInfo<GrammarCase> &info) { return std::string(info.param.name); });

TEST(VxDecode, WholeJobDecodes)
{
    // The blank-line command with count 1 gives one empty row. The frame's payload FE 55 gives
    // three 0x55 bytes, so control byte 0xFE repeats the next byte three times.
    const Bytes job = Concat({kHead, kStartPage, {0x1B, 0x2A, 0x42, 0x01, 0x00}, {0x1B, 0x2A, 0x41, 0x02, 0x02, 0x00, 0xFE, 0x55}, kEndPage, kPage});
    vx::Stream stream;
    vx::DecodeError error;
    ASSERT_TRUE(vx::DecodeStream(job.data(), job.size(), stream, error)) << error.message;
    EXPECT_EQ(*stream.settings.copies, 2);
    EXPECT_TRUE(stream.settings.copiesCheckOk);
    EXPECT_EQ(stream.settingsBlocks, 1);
    ASSERT_EQ(stream.pages.size(), 2u);
    EXPECT_EQ(stream.pages[0].rows, (std::vector<Bytes>{{}, {0x55, 0x55, 0x55}}));
    EXPECT_TRUE(stream.pages[1].rows.empty());
}

// A job without pages (what the filter writes when no page arrives) is a
// whole stream.
TEST(VxDecode, JobStartAloneIsWhole)
{
    vx::Stream stream;
    vx::DecodeError error;
    EXPECT_TRUE(vx::DecodeStream(kInit.data(), kInit.size(), stream, error)) << error.message;
    EXPECT_TRUE(stream.pages.empty());
}

// The raster's black pixels, as the printer should place them on the paper.
struct Expected {
    uint32_t marginLeftBytes, marginTopLines;
};

// The left margin is half the spare dots in whole bytes, (paper - width) >> 4. The top margin is
// three eighths of the spare lines, with the shift taken before the multiply: 207 spare gives 3 *
// 25 = 75, where (3 * 207) >> 3 would give 77. Either margin is 0 when the raster fills or passes
// the paper, which also keeps the unsigned subtraction from wrapping.
Expected MarginsFor(const cups_page_header2_t &h, uint32_t paperW, uint32_t paperH)
{
    return {h.cupsWidth < paperW ? (paperW - h.cupsWidth) >> 4 : 0,
            h.cupsHeight < paperH ? 3 * ((paperH - h.cupsHeight) >> 3) : 0};
}

// In the raster a cleared bit is black, with the leftmost pixel in the top bit. The decoded rows
// use the opposite polarity, so DecodedBlack tests for a set bit.
bool RasterBlack(const RasterPage &page, uint32_t x, uint32_t y)
{
    return !(page.lines[y][x / 8] & (0x80 >> (x % 8)));
}

bool DecodedBlack(const vx::Page &page, uint32_t x, uint32_t y)
{
    // A row the decoder kept short, such as a blank line stored empty, and any row past the last
    // one count as white.
    if (y >= page.rows.size() || x / 8 >= page.rows[y].size())
        return false;
    return page.rows[y][x / 8] & (0x80 >> (x % 8));
}

RasterPage RandomPage(std::mt19937 &random, const cups_page_header2_t &header)
{
    RasterPage page(header);
    for (Bytes &line : page.lines) {
        // Each line is one of five kinds: 0 is left as constructed (white), 1 has random byte
        // values, 2 has all-black or all-white runs of 1 to 3 bytes, and 3 and 4 have such runs of
        // 1 to 40 bytes.
        const int kind = random() % 5;
        if (kind == 0)
            continue;  // white
        for (size_t i = 0; i < line.size();) {
            const uint8_t value = kind == 1 ? static_cast<uint8_t>(random()) : (random() % 2 ? 0xFF : 0x00);
            const size_t run = std::min<size_t>(line.size() - i, 1 + random() % (kind == 2 ? 3 : 40));
            std::fill_n(line.begin() + i, run, value);
            i += run;
        }
        // Bits past the image width in the last byte are cleared: for width 13, 13 % 8 = 5 bits
        // are kept with the mask 0xFF << 3 = 0xF8.
        if (header.cupsWidth % 8)  // CUPS leaves padding bits 0
            line.back() &= static_cast<uint8_t>(0xFF << (8 - header.cupsWidth % 8));
    }
    return page;
}

TEST(VxDecode, RandomPagesRoundTripThroughFilter)
{
    // A fixed seed makes every run draw the same jobs, so a failing job number stays the same from
    // run to run.
    std::mt19937 random(3000);
    for (int job = 0; job < 12; ++job) {
        const uint32_t width = 1 + random() % 5100;
        const uint32_t height = 1 + random() % 60;
        // Every third job uses a 420 x 595 point paper and the rest use MakeHeader's default, with
        // widths of 1 to 5100 dots and heights of 1 to 60 lines.
        const bool a5 = job % 3 == 0;
        const cups_page_header2_t header = a5 ? MakeHeader(width, height, 420, 595) : MakeHeader(width, height);
        const std::vector<RasterPage> pages = {RandomPage(random, header), RandomPage(random, header)};
        const FilterResult result = PrintPages(pages);
        ASSERT_EQ(result.exitCode, 0) << result.err;

        vx::Stream stream;
        vx::DecodeError error;
        ASSERT_TRUE(vx::DecodeStream(result.out.data(), result.out.size(), stream, error)) << error.message;
        ASSERT_EQ(stream.pages.size(), 2u);
        // Margins come from the paper size the stream itself carries, so the check follows
        // whatever paper the filter sent.
        const Expected margins = MarginsFor(header, *stream.settings.paperWidth, *stream.settings.paperHeight);
        for (size_t p = 0; p < 2; ++p) {
            const vx::Page &decoded = stream.pages[p];
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    // Each raster pixel is looked up at its place shifted by the margins, the left
                    // margin in dots being 8 times its bytes. ASSERT stops at the first wrong
                    // pixel instead of reporting thousands.
                    ASSERT_EQ(DecodedBlack(decoded, x + 8 * margins.marginLeftBytes, y + margins.marginTopLines),
                              RasterBlack(pages[p], x, y))
                        << "job " << job << " page " << p << " at " << x << "," << y << " width " << width;
                }
            }
            // Nothing beyond the image: no row past it, no ink right of it.
            EXPECT_LE(decoded.rows.size(), margins.marginTopLines + height);
            // A row may end short of the image but not past it: the limit is the margin bytes plus
            // the image's bytes rounded up, so width 13 gives 2.
            EXPECT_LE(decoded.widestRowBytes, margins.marginLeftBytes + (width + 7) / 8);
        }
    }
}

}  // namespace
