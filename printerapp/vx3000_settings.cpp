#include "vx3000_settings.h"

#include <algorithm>
#include <cstring>

namespace vx3000 {

int DensityLevel(int darknessConfigured, int printDarkness)
{
    const int darkness = std::clamp(darknessConfigured + printDarkness, 0, 100);
    const int step = 100 / (kDensityLevels - 1);
    return (darkness + step / 2) / step;
}

int PaperWeightLevel(const std::string &mediaType)
{
    struct Weight {
        const char *type;
        int level;
    };
    static const Weight kWeights[] = {
        {"stationery-lightweight", 0},
        {"stationery", 1},
        {"stationery-heavyweight", 2},
        {"cardstock", 3},
    };
    for (const Weight &weight : kWeights)
        if (mediaType == weight.type)
            return weight.level;
    return 1;
}

namespace {

struct PpdPaper {
    int width, length;            // hundredths of millimetres, as PWG names them
    unsigned pointsWide, pointsHigh;  // the PPD's PageSize
};

// The PPD's sizes in whole points (PWG's exact sizes in points are not whole:
// A4 is 595.28 x 841.89), so that the paper command matches the filter's.
const PpdPaper kPpdPapers[] = {
    {21000, 29700, 595, 842},  // A4
    {14800, 21000, 420, 595},  // A5
    {21000, 14800, 595, 420},  // A5 fed long edge first
    {17600, 25000, 498, 708},  // B5 (ISO)
    {21590, 27940, 612, 792},  // US Letter
};

}  // namespace

cups_page_header2_t WriterHeader(uint32_t width, uint32_t height, int sizeWidth, int sizeLength, int copies)
{
    cups_page_header2_t h;
    memset(&h, 0, sizeof h);
    strcpy(h.MediaClass, "PwgRaster");
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.cupsPageSize[0] = static_cast<float>(sizeWidth * 72.0 / 2540.0);
    h.cupsPageSize[1] = static_cast<float>(sizeLength * 72.0 / 2540.0);
    h.PageSize[0] = static_cast<unsigned>(h.cupsPageSize[0]);
    h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[1]);
    for (const PpdPaper &paper : kPpdPapers) {
        if (paper.width == sizeWidth && paper.length == sizeLength) {
            h.PageSize[0] = paper.pointsWide;
            h.PageSize[1] = paper.pointsHigh;
            h.cupsPageSize[0] = static_cast<float>(paper.pointsWide);
            h.cupsPageSize[1] = static_cast<float>(paper.pointsHigh);
        }
    }
    h.NumCopies = static_cast<unsigned>(std::max(copies, 1));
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

}  // namespace vx3000
