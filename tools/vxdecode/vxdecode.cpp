// vxdecode: checks a VX-3000 command stream and shows what the printer will
// print.
//
//   vxdecode [-o prefix] [--pbm] [--no-png] [stream-file | -]
//   vxdecode --version
//
// Prints the settings and a line per page; with -o writes each page as
// prefix-N.png (and prefix-N.pbm with --pbm). Exit status 0 for a good
// stream, 2 for a grammar error, 1 for a usage or file error.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx_version.h"
#include "vxstream.h"

namespace {

bool ReadAll(FILE *file, std::vector<uint8_t> &data)
{
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    return !ferror(file);
}

void PrintSettings(const vx::Stream &stream)
{
    const vx::Settings &s = stream.settings;
    printf("job start: %s\n", stream.jobStart ? "yes" : "no");
    printf("settings blocks: %d\n", stream.settingsBlocks);
    if (s.paperWeight)
        printf("paper weight: %d\n", *s.paperWeight);
    if (s.density)
        printf("density: %d\n", *s.density);
    if (s.renderType)
        printf("render type: 0x%02X\n", *s.renderType);
    if (s.inputBin)
        printf("input tray: %d\n", *s.inputBin);
    if (s.paperWidth) {
        const std::string name = vx::PaperName(*s.paperWidth, *s.paperHeight);
        printf("paper: %u x %u dots%s%s\n", *s.paperWidth, *s.paperHeight, name.empty() ? "" : ", ",
               name.c_str());
    }
    if (s.resolution)
        printf("resolution: 600 dpi\n");
    if (s.copies)
        printf("copies: %d (check 0x%04X %s)\n", *s.copies, s.copiesCheck, s.copiesCheckOk ? "ok" : "WRONG");
}

// First and last row with ink, or -1 when the page has none.
void InkRows(const vx::Page &page, long &first, long &last)
{
    first = last = -1;
    for (size_t y = 0; y < page.rows.size(); ++y) {
        for (uint8_t byte : page.rows[y]) {
            if (byte) {
                if (first < 0)
                    first = static_cast<long>(y);
                last = static_cast<long>(y);
                break;
            }
        }
    }
}

bool WritePages(const vx::Stream &stream, const std::string &prefix, bool pbm, bool png)
{
    const vx::Settings &s = stream.settings;
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        const vx::Page &page = stream.pages[i];
        // Without a paper size, draw just what the page holds.
        const uint32_t width = s.paperWidth ? *s.paperWidth : static_cast<uint32_t>(page.widestRowBytes * 8);
        const uint32_t height = s.paperHeight ? *s.paperHeight : static_cast<uint32_t>(page.rows.size());
        const vx::Bitmap bitmap = vx::RenderPage(page, width ? width : 1, height ? height : 1);
        const std::string base = prefix + "-" + std::to_string(i + 1);
        if (png && !vx::WritePng(bitmap, base + ".png")) {
            fprintf(stderr, "vxdecode: cannot write %s.png\n", base.c_str());
            return false;
        }
        if (pbm && !vx::WritePbm(bitmap, base + ".pbm")) {
            fprintf(stderr, "vxdecode: cannot write %s.pbm\n", base.c_str());
            return false;
        }
        printf("page %zu image: %s%s\n", i + 1, base.c_str(), png ? ".png" : ".pbm");
    }
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: vxdecode [-o prefix] [--pbm] [--no-png] [stream-file | -]\n       vxdecode --version\n");
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    std::string prefix, input = "-";
    bool pbm = false, png = true;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-o") && i + 1 < argc)
            prefix = argv[++i];
        else if (!strcmp(argv[i], "--pbm"))
            pbm = true;
        else if (!strcmp(argv[i], "--no-png"))
            png = false;
        else if (!strcmp(argv[i], "--version")) {
            printf("vxdecode %s\n", VX_VERSION);
            return 0;
        }
        else if (argv[i][0] == '-' && argv[i][1])
            return Usage();
        else
            input = argv[i];
    }

    FILE *file = input == "-" ? stdin : fopen(input.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "vxdecode: cannot open %s\n", input.c_str());
        return 1;
    }
    std::vector<uint8_t> data;
    const bool read = ReadAll(file, data);
    if (file != stdin)
        fclose(file);
    if (!read) {
        fprintf(stderr, "vxdecode: cannot read %s\n", input.c_str());
        return 1;
    }

    vx::Stream stream;
    vx::DecodeError error;
    const bool ok = vx::DecodeStream(data.data(), data.size(), stream, error);

    printf("stream: %zu bytes\n", data.size());
    PrintSettings(stream);
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        const vx::Page &page = stream.pages[i];
        long first, last;
        InkRows(page, first, last);
        printf("page %zu: %zu line frames, %zu blank lines, widest line %zu bytes", i + 1, page.frames,
               page.blankLines, page.widestRowBytes);
        if (first >= 0)
            printf(", ink on rows %ld to %ld\n", first, last);
        else
            printf(", no ink\n");
    }
    printf("pages: %zu\n", stream.pages.size());

    if (!ok) {
        fprintf(stderr, "vxdecode: offset %zu: %s\n", error.offset, error.message.c_str());
        return 2;
    }
    if (!prefix.empty() && (png || pbm) && !WritePages(stream, prefix, pbm, png))
        return 1;
    return 0;
}
