// Test support: documents for the printer application (PWG raster written
// with libcups, PDF and JPEG made from a list of black rectangles) and where
// their ink must land on the printer's page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxstream.h"

namespace apptest {

// A black rectangle in dots at 600 dpi from the page's top left corner.
struct DotRect {
    long x, y, w, h;
};

// The dots of a PWG media size at 600 dpi, as PAPPL makes its page header.
struct PageDots {
    uint32_t width, height;
};
PageDots PwgPageDots(const std::string &mediaName);

// One page of 1-bit raster, a set bit black (PWG's black_1).
struct BlackPage {
    uint32_t width, height;
    std::vector<std::vector<uint8_t>> lines;
    BlackPage(uint32_t w, uint32_t h);
    void Fill(const DotRect &rect);
    void SetDot(uint32_t x, uint32_t y);
};

// Writes pages as PWG raster (black_1 for the media), or as 8-bit grey
// (sgray_8) when grey is set (a set bit becomes 0, a clear one 255).
void WritePwg(const std::string &path, const std::string &mediaName, const std::vector<BlackPage> &pages,
              bool grey = false);

// A PDF (via Ghostscript's ps2pdf) of the given pages in points, each page a
// list of rectangles given in points from the sheet's top left corner.
struct PointRect {
    double x, y, w, h;
};
std::string MakePdf(const std::string &folder, const std::string &name, double pageWidth, double pageHeight,
                    const std::vector<std::vector<PointRect>> &pages);

// A JPEG of width x height pixels, white with one black rectangle (pixels).
std::string MakeJpeg(const std::string &folder, const std::string &name, int width, int height, const DotRect &rect);

// The smallest box holding every black dot of a page (-1 when blank).
struct InkBox {
    long left = -1, top = -1, right = -1, bottom = -1;
};
InkBox FindInk(const vx::Page &page);

}  // namespace apptest
