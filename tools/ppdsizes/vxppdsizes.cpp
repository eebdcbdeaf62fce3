// Writes the PPD's page sizes from the printer's paper table (kKnownPapers),
// between two marker lines of the PPD:
//   vxppdsizes --print            the lines, on standard output
//   vxppdsizes --check PPD        exit 0 when the PPD holds exactly them, else 1
//   vxppdsizes --update PPD       rewrite them in the PPD
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "printer_commands.h"

namespace {

const char kBegin[] =
    "*% Paper sizes: made from kKnownPapers (streamwriter/printer_commands.h) by vxppdsizes --update;\n"
    "*% edit the table, not these lines.\n";
const char kEnd[] = "*% End of paper sizes.\n";

std::string SizeLines()
{
    std::ostringstream out;
    const KnownPaper &first = kKnownPapers[0];
    const int m = kPaperMarginPoints;
    out << "*% The engine cannot print the outer " << m << " points (4 mm) of the sheet.\n"
        << "*HWMargins: " << m << " " << m << " " << m << " " << m << "\n";
    for (const char *keyword : {"PageSize", "PageRegion"}) {
        out << "*OpenUI *" << keyword << "/Media Size: PickOne\n"
            << "*OrderDependency: 10 AnySetup *" << keyword << "\n"
            << "*Default" << keyword << ": " << first.ppdName << "\n";
        for (const KnownPaper &paper : kKnownPapers)
            out << "*" << keyword << " " << paper.ppdName << "/" << paper.label << ": \"<</PageSize["
                << paper.pointsWide << " " << paper.pointsHigh << "]/ImagingBBox null>>setpagedevice\"\n";
        out << "*CloseUI: *" << keyword << "\n\n";
    }
    out << "*DefaultImageableArea: " << first.ppdName << "\n";
    for (const KnownPaper &paper : kKnownPapers)
        out << "*ImageableArea " << paper.ppdName << "/" << paper.label << ": \"" << m << " " << m << " "
            << paper.pointsWide - m << " " << paper.pointsHigh - m << "\"\n";
    out << "\n*DefaultPaperDimension: " << first.ppdName << "\n";
    for (const KnownPaper &paper : kKnownPapers)
        out << "*PaperDimension " << paper.ppdName << "/" << paper.label << ": \"" << paper.pointsWide << " "
            << paper.pointsHigh << "\"\n";
    return std::string(kBegin) + out.str() + kEnd;
}

bool ReadFile(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string lines = SizeLines();
    if (argc == 2 && strcmp(argv[1], "--print") == 0) {
        fputs(lines.c_str(), stdout);
        return 0;
    }
    const bool check = argc == 3 && strcmp(argv[1], "--check") == 0;
    const bool update = argc == 3 && strcmp(argv[1], "--update") == 0;
    if (!check && !update) {
        fprintf(stderr, "usage: vxppdsizes --print | --check PPD | --update PPD\n");
        return 2;
    }
    std::string ppd;
    if (!ReadFile(argv[2], ppd)) {
        fprintf(stderr, "vxppdsizes: cannot read %s\n", argv[2]);
        return 2;
    }
    const size_t begin = ppd.find(kBegin), end = ppd.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        fprintf(stderr, "vxppdsizes: %s has no paper-size markers\n", argv[2]);
        return 2;
    }
    const std::string now = ppd.substr(begin, end + strlen(kEnd) - begin);
    if (check) {
        if (now == lines)
            return 0;
        fprintf(stderr, "vxppdsizes: the page sizes in %s are not those of the paper table; run "
                        "vxppdsizes --update %s\n", argv[2], argv[2]);
        return 1;
    }
    ppd.replace(begin, now.size(), lines);
    std::ofstream(argv[2], std::ios::binary) << ppd;
    return 0;
}
