// Writes the decoder fuzzer's seed corpus: whole jobs made by the stream
// writer the filter uses, and a few broken ones.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "job_state.h"
#include "printer_commands.h"
#include "raster_lines.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Append(void *context, const unsigned char *buf, size_t count)
{
    auto &bytes = *static_cast<Bytes *>(context);
    bytes.insert(bytes.end(), buf, buf + count);
}

// Nothing is held back between writes, so there is nothing to push and the flush just returns
// true.
bool Flush(void *)
{
    return true;
}

cups_page_header2_t Header(unsigned width, unsigned height, unsigned copies)
{
    cups_page_header2_t header{};
    header.cupsWidth = width;
    header.cupsHeight = height;
    // Rounds the 1-bit line up to whole bytes: width 203 gives (203 + 7) / 8 = 26 bytes.
    header.cupsBytesPerLine = (width + 7) / 8;
    header.cupsBitsPerPixel = header.cupsBitsPerColor = 1;
    // 595 by 842 points, the A4 sheet.
    header.PageSize[0] = 595;
    header.PageSize[1] = 842;
    header.NumCopies = copies;
    return header;
}

// A job of pages whose lines are drawn by pattern(page, line, byte).
Bytes Job(const cups_page_header2_t &header, int pages, unsigned char (*pattern)(int, unsigned, unsigned))
{
    Bytes bytes;
    StreamOutput output{&bytes, Append, Flush};
    SetStreamOutput(&output);
    JobSetup();
    SetDarknessLevel(3);
    SetPaperWeightLevel(2);
    SetCopies(header);
    SetPaperAndMargins(header);
    sendSettingsToPrinter();
    for (int page = 0; page < pages; ++page) {
        PageSetup();
        AllocatePageBuffers(header);
        gFeed = static_cast<int32_t>(gMarginTop);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            // Only the page's own bytes are filled, starting at the left margin offset in the
            // raster buffer.
            for (unsigned x = 0; x < header.cupsBytesPerLine; ++x)
                szRasterBuf[gMarginLeft + x] = pattern(page, y, x);
            SendRasterLine(header);
        }
        PageFinish();
    }
    JobFinish();
    SetStreamOutput(nullptr);
    return bytes;
}

void Write(const std::string &path, const Bytes &bytes)
{
    // A file that cannot be opened is skipped without a message.
    if (FILE *file = fopen(path.c_str(), "wb")) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: write_stream_seeds FOLDER\n");
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/stream-";
    // Two copies of two pages: every third line (y = 2, 5, 8, 11) has 0x5A in bytes 1, 5, 9 and
    // onward, and all other bytes are 0xFF.
    const Bytes text = Job(Header(203, 12, 2), 2, [](int, unsigned y, unsigned x) -> unsigned char {
        return y % 3 == 2 && x % 4 == 1 ? 0x5A : 0xFF;
    });
    const Bytes runs = Job(Header(1600, 6, 1), 1, [](int, unsigned y, unsigned x) -> unsigned char {
        return y == 1 ? (x < 130 ? 0x00 : static_cast<unsigned char>(x * 7)) : y == 4 ? 0x00 : 0xFF;
    });
    const Bytes blank = Job(Header(64, 20, 1), 3, [](int page, unsigned y, unsigned) -> unsigned char {
        return page == 1 && y == 19 ? 0x0F : 0xFF;
    });
    Write(folder + "text.vx", text);
    Write(folder + "runs.vx", runs);
    Write(folder + "blank.vx", blank);
    // Only the text job's first 12 bytes, a stream that stops early.
    Write(folder + "no-pages.vx", Bytes(text.begin(), text.begin() + 12));
    // The runs job with its last 5 bytes cut off.
    Write(folder + "cut.vx", Bytes(runs.begin(), runs.end() - 5));
    return 0;
}
