// Every page size the shipped PPD offers, as CUPS makes the raster header for
// it, through the real filter: the paper command carries the dots of the
// printer's paper table, and the PPD offers exactly the table's papers.
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <cups/raster.h>

#include <string>

#include "printer_commands.h"
#include "raster_writer.h"

using namespace vxtest;

namespace {

const KnownPaper *TablePaper(const std::string &name)
{
    for (const KnownPaper &paper : kKnownPapers)
        if (name == paper.ppdName)
            return &paper;
    return nullptr;
}

// The header CUPS's raster interpreter makes from the PPD with PageSize marked.
cups_page_header2_t HeaderFor(ppd_file_t *ppd, const char *size)
{
    ppdMarkDefaults(ppd);
    ppdMarkOption(ppd, "PageSize", size);
    cups_page_header2_t header;
    EXPECT_EQ(cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr), 0) << size << ": " << cupsRasterErrorString();
    return header;
}

TEST(PaperSizes, EveryPpdSizeGivesTheTablesPaperCommand)
{
    ppd_file_t *ppd = ppdOpenFile(SourcePath("filter/vx3000.ppd").c_str());
    ASSERT_NE(ppd, nullptr);
    ASSERT_EQ(static_cast<size_t>(ppd->num_sizes), std::size(kKnownPapers)) << "the PPD and the paper table differ";
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &size = ppd->sizes[i];
        SCOPED_TRACE(size.name);
        const KnownPaper *paper = TablePaper(size.name);
        ASSERT_NE(paper, nullptr) << "a PPD size missing from the paper table";
        EXPECT_EQ(size.width, static_cast<float>(paper->pointsWide));
        EXPECT_EQ(size.length, static_cast<float>(paper->pointsHigh));

        RasterPage page(HeaderFor(ppd, size.name));
        ASSERT_EQ(page.header.HWResolution[0], 600u);
        ASSERT_GT(page.header.cupsHeight, 0u);
        page.lines.resize(1);
        page.lines[0][0] = 0x00;
        const FilterResult result = PrintPages({page}, std::string("PageSize=") + size.name);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_GE(result.out.size(), 12u + 29u);
        const Bytes command = {0x1B, 0x78, static_cast<uint8_t>(paper->dotsWide & 0xFF),
                               static_cast<uint8_t>(paper->dotsWide >> 8), 0x1B, 0x79,
                               static_cast<uint8_t>(paper->dotsHigh & 0xFF), static_cast<uint8_t>(paper->dotsHigh >> 8)};
        EXPECT_EQ(Hex(Bytes(result.out.begin() + 12 + 21, result.out.begin() + 12 + 29)), Hex(command));
        if (!paper->matchedOnPoints) {  // the table gives what the points formula gives
            EXPECT_EQ(paper->dotsWide, static_cast<uint32_t>(page.header.cupsPageSize[0] * 600.0f / 72.0f));
            EXPECT_EQ(paper->dotsHigh, static_cast<uint32_t>(page.header.cupsPageSize[1] * 600.0f / 72.0f));
        }
    }
    ppdClose(ppd);
}

}  // namespace
