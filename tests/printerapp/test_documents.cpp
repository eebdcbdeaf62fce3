/*
 * Builds test inputs for the printer application and measures its output. PwgPageDots sizes a page
 * in 600 dpi dots, BlackPage holds a 1-bit page that Fill paints through SetDot, and WritePwg
 * streams such pages through libcups as PWG raster, either as 1-bit black or expanded to 8-bit
 * grey. MakePdf and MakeJpeg write a rectangle list to disk and hand it to ps2pdf or ImageMagick's
 * convert through Run. FindInk goes the other way: it bounds the set bits of a printed page so a
 * test can check where the ink landed.
 */
#include "test_documents.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/raster.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "app_server.h"

namespace apptest {

PageDots PwgPageDots(const std::string &mediaName)
{
    const pwg_media_t *media = pwgMediaForPWG(mediaName.c_str());
    if (!media)
        throw std::runtime_error("unknown media " + mediaName);
    // libcups gives media sizes in hundredths of a millimetre, 2540 to the inch, and the integer
    // division truncates: na_letter is 21590 by 27940, giving 5100 by 6600 dots.
    return {static_cast<uint32_t>(media->width * 600 / 2540), static_cast<uint32_t>(media->length * 600 / 2540)};
}

// Each line holds (w + 7) / 8 bytes, rounded up, so a 5100-dot width needs 638 bytes, all clear
// (white) at first.
BlackPage::BlackPage(uint32_t w, uint32_t h) : width(w), height(h), lines(h, std::vector<uint8_t>((w + 7) / 8, 0)) {}

void BlackPage::SetDot(uint32_t x, uint32_t y)
{
    // Dots off the page are ignored. Bits run most significant first, so x = 10 sets mask 0x20 in
    // byte 1.
    if (x < width && y < height)
        lines[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

void BlackPage::Fill(const DotRect &rect)
{
    // Negative coordinates wrap to huge unsigned values in the casts, and SetDot drops them, so a
    // rectangle may hang off any edge.
    for (long y = rect.y; y < rect.y + rect.h; ++y)
        for (long x = rect.x; x < rect.x + rect.w; ++x)
            SetDot(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void WritePwg(const std::string &path, const std::string &mediaName, const std::vector<BlackPage> &pages, bool grey)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    for (const BlackPage &page : pages) {
        cups_page_header2_t header;
        // libcups fills the header from the media size at 600 dpi. Width, height and line length
        // are then overwritten with the page's own sizes, so the header describes the data
        // actually written.
        cupsRasterInitPWGHeader(&header, pwgMediaForPWG(mediaName.c_str()), grey ? "sgray_8" : "black_1", 600, 600,
                                "one-sided", "normal");
        header.cupsWidth = page.width;
        header.cupsHeight = page.height;
        header.cupsBytesPerLine = grey ? page.width : (page.width + 7) / 8;
        header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages.size());
        if (!cupsRasterWriteHeader2(raster, &header))
            throw std::runtime_error("libcups refused a PWG header");
        std::vector<uint8_t> greyLine(page.width);
        for (const auto &line : page.lines) {
            if (grey) {
                for (uint32_t x = 0; x < page.width; ++x)
                    greyLine[x] = (line[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
                cupsRasterWritePixels(raster, greyLine.data(), page.width);
            } else {
                // cupsRasterWritePixels takes a non-const buffer, so the const line is copied
                // first.
                std::vector<uint8_t> copy = line;
                cupsRasterWritePixels(raster, copy.data(), static_cast<unsigned>(copy.size()));
            }
        }
    }
    cupsRasterClose(raster);
    close(fd);
}

std::string MakePdf(const std::string &folder, const std::string &name, double pageWidth, double pageHeight,
                    const std::vector<std::vector<PointRect>> &pages)
{
    const std::string ps = folder + "/" + name + ".ps", pdf = folder + "/" + name + ".pdf";
    std::ofstream out(ps);
    out << "%!PS-Adobe-3.0\n%%Pages: " << pages.size() << "\n%%EndComments\n"
        << "<< /PageSize [" << pageWidth << " " << pageHeight << "] >> setpagedevice\n";
    for (const auto &page : pages) {
        for (const PointRect &r : page)
            out << r.x << " " << pageHeight - r.y - r.h << " " << r.w << " " << r.h << " rectfill\n";
        out << "showpage\n";
    }
    out.close();
    char size[128];
    snprintf(size, sizeof size, "-dDEVICEWIDTHPOINTS=%g", pageWidth);
    char height[128];
    snprintf(height, sizeof height, "-dDEVICEHEIGHTPOINTS=%g", pageHeight);
    Run({"ps2pdf", size, height, ps, pdf});
    return pdf;
}

std::string MakeJpeg(const std::string &folder, const std::string &name, int width, int height, const DotRect &rect)
{
    const std::string path = folder + "/" + name + ".jpg";
    std::ostringstream draw;
    // convert's rectangle takes inclusive corners, hence the -1: x 100 with width 50 ends at 149.
    draw << "rectangle " << rect.x << "," << rect.y << " " << rect.x + rect.w - 1 << "," << rect.y + rect.h - 1;
    Run({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:white", "-fill", "black",
         "-draw", draw.str(), "-density", "300", "-units", "PixelsPerInch", "-colorspace", "Gray", path});
    return path;
}

InkBox FindInk(const vx::Page &page)
{
    InkBox box;
    for (size_t y = 0; y < page.rows.size(); ++y) {
        const auto &row = page.rows[y];
        for (size_t i = 0; i < row.size(); ++i) {
            if (!row[i])
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(row[i] & (0x80 >> bit)))
                    continue;
                const long x = static_cast<long>(i * 8 + bit);
                // Rows are scanned top down, so the first ink dot fixes top and each later one
                // moves bottom. right needs no special case because -1 is below any x.
                if (box.top < 0)
                    box.top = static_cast<long>(y);
                box.bottom = static_cast<long>(y);
                box.left = box.left < 0 ? x : std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
        }
    }
    return box;
}

}  // namespace apptest
