// The printer application's settings rules: darkness to density level,
// media type to paper weight, media to the paper command.
#include <gtest/gtest.h>

#include "printer_commands.h"
#include "vx3000_settings.h"

namespace {

// The level comes from the configured darkness plus the job's adjustment, held within range: 40 +
// 20 gives 3, like 60 alone; 40 + 100 gives 5, like 100; 40 − 100 gives 0.
TEST(AppSettings, DarknessStepsToTheSixDensityLevels)
{
    struct Case {
        int configured, job, level;
    };
    const Case cases[] = {
        {0, 0, 0},     {9, 0, 0},     {10, 0, 1},   {20, 0, 1},  {40, 0, 2},   {50, 0, 3},   {60, 0, 3},
        {80, 0, 4},    {100, 0, 5},   {40, 20, 3},  {40, -40, 0}, {40, 100, 5}, {40, -100, 0}, {0, -100, 0},
        {100, 100, 5}, {100, -30, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vx3000::DensityLevel(c.configured, c.job), c.level) << c.configured << " + " << c.job;
    // Ties the two default constants together, so changing one without the other fails here.
    EXPECT_EQ(vx3000::DensityLevel(vx3000::kDefaultDarknessConfigured, 0), vx3000::kDefaultDensityLevel);
}

TEST(AppSettings, MediaTypeChoosesPaperWeight)
{
    struct Case {
        const char *type;
        int level;
    };
    // Only the four exact lowercase names pick a weight; empty, unknown or differently cased names
    // fall back to level 1, the same as "stationery".
    const Case cases[] = {
        {"stationery-lightweight", 0}, {"stationery", 1}, {"stationery-heavyweight", 2}, {"cardstock", 3},
        {"", 1},                       {"transparency", 1}, {"Cardstock", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vx3000::PaperWeightLevel(c.type), c.level) << c.type;
}

// The paper command for each size is the filter's for the PPD's size.
TEST(AppSettings, MediaGivesThePpdPaperCommand)
{
    struct Case {
        int width, length;
        uint32_t rasterWidth, rasterHeight;
        unsigned char command[8];
    };
    // Each row gives the raster size apart from the media size, so the expected command must match
    // the size named by width and length.
    const Case cases[] = {
        {21000, 29700, 4960, 7015, {0x1B, 0x78, 0x60, 0x13, 0x1B, 0x79, 0x68, 0x1B}},  // A4
        {14800, 21000, 3496, 4960, {0x1B, 0x78, 0xB8, 0x0D, 0x1B, 0x79, 0x5E, 0x13}},  // A5
        {21000, 14800, 4960, 3496, {0x1B, 0x78, 0x5E, 0x13, 0x1B, 0x79, 0xB8, 0x0D}},  // A5 fed long edge first
        {17600, 25000, 4157, 5905, {0x1B, 0x78, 0x50, 0x10, 0x1B, 0x79, 0x14, 0x17}},  // B5 (ISO)
        {21590, 27940, 5100, 6600, {0x1B, 0x78, 0xEC, 0x13, 0x1B, 0x79, 0xC8, 0x19}},  // Letter 5100 x 6600
        {10000, 15000, 2362, 3543, {0x1B, 0x78, 0x3A, 0x09, 0x1B, 0x79, 0xD7, 0x0D}},  // custom 100 x 150 mm
    };
    for (const Case &c : cases) {
        // Argument order is raster width, raster height, media width, media length, copies.
        const cups_page_header2_t header = vx3000::WriterHeader(c.rasterWidth, c.rasterHeight, c.width, c.length, 1);
        ASSERT_TRUE(SetPaperAndMargins(header)) << c.width << "x" << c.length;
        // SetPaperAndMargins fills the shared szPaperSizeSelfdefCmd, which is read back here, so
        // each case must run after its own call.
        EXPECT_EQ(0, memcmp(szPaperSizeSelfdefCmd, c.command, 8)) << c.width << "x" << c.length;
    }
}

TEST(AppSettings, LargestCustomSizeFitsTheSixteenBitCommand)
{
    // The 8 x 8 raster is arbitrary; only the media size sets the dot count, and the maximum
    // custom size yields exactly 65535 dots each way.
    const cups_page_header2_t largest =
        vx3000::WriterHeader(8, 8, vx3000::kMaxCustomWidth, vx3000::kMaxCustomLength, 1);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PaperSizeInDots(largest, width, height));
    EXPECT_EQ(width, 65535u);
    EXPECT_EQ(height, 65535u);
    const cups_page_header2_t tooLarge =
        vx3000::WriterHeader(8, 8, vx3000::kMaxCustomWidth + 20, vx3000::kMaxCustomLength, 1);
    // Just 20 more in width no longer fits 16 bits, so the size is refused.
    EXPECT_FALSE(PaperSizeInDots(tooLarge, width, height));
}

TEST(AppSettings, CopiesGoIntoTheHeader)
{
    for (int copies : {1, 2, 999}) {
        SetCopies(vx3000::WriterHeader(8, 8, 21000, 29700, copies));
        EXPECT_EQ(CopiesSent(), copies);
    }
    // A copy count of 0 is sent as 1.
    SetCopies(vx3000::WriterHeader(8, 8, 21000, 29700, 0));
    EXPECT_EQ(CopiesSent(), 1);
}

}  // namespace
