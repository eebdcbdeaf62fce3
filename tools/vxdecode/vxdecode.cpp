// vxdecode: checks a VX-3000 command stream and shows what the printer will
// print.
//
//   vxdecode [-o prefix] [--pbm] [--no-png] [--max-pictures N]
//            [--max-picture-dots N] [stream-file | -]
//   vxdecode --version
//
// Prints the settings and a line per page; with -o draws each page as
// prefix-N.png (and prefix-N.pbm with --pbm). The stream is read and drawn a
// line at a time. At most 100 pictures are drawn, each of at most 2^28 dots
// (16384 x 16384); --max-pictures and --max-picture-dots change that (0: no
// limit). Exit status 0 for a good stream, 2 for a grammar error, 1 for a
// usage, read or picture error.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vx_version.h"
#include "vxstream.h"

namespace {

struct Options {
    std::string prefix, input = "-";
    bool pbm = false, png = true;
    uint64_t maxPictures = 100;
    uint64_t maxPictureDots = uint64_t{1} << 28;
};

void PrintSettings(const vx::JobInfo &job)
{
    const vx::Settings &s = job.settings;
    printf("job start: %s\n", job.jobStart ? "yes" : "no");
    printf("settings blocks: %d\n", job.settingsBlocks);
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

// Prints each page as it ends and draws it when asked, one line at a time.
class PageReport : public vx::SummarySink {
public:
    explicit PageReport(const Options &options) : options_(options) {}

    void BeginPage(size_t number, const vx::JobInfo &job) override
    {
        SummarySink::BeginPage(number, job);
        number_ = number;
        if (number == 1)
            PrintSettings(job);
        settingsPrinted_ = true;
        StartPictures(job.settings);
    }

    void Line(const uint8_t *bytes, size_t count, bool blankCommand) override
    {
        SummarySink::Line(bytes, count, blankCommand);
        for (vx::PictureFile *picture : open_)
            picture->Line(bytes, count);
    }

    void EndPage() override
    {
        const vx::PageSummary &page = Current();
        printf("page %zu: %zu line frames, %zu blank lines, widest line %zu bytes", number_, page.frames,
               page.blankLines, page.widestRowBytes);
        if (page.firstInkRow >= 0)
            printf(", ink on rows %ld to %ld\n", page.firstInkRow, page.lastInkRow);
        else
            printf(", no ink\n");
        FinishPictures();
    }

    // The page being drawn when the stream broke is not kept.
    void AbandonPictures()
    {
        for (vx::PictureFile *picture : open_)
            picture->Abandon();
        open_.clear();
    }

    // Says what was left undrawn; false when a picture failed.
    bool Conclude(const vx::JobInfo &job)
    {
        if (!settingsPrinted_)
            PrintSettings(job);
        if (skippedByCount_)
            fprintf(stderr,
                    "vxdecode: %" PRIu64 " pages not drawn: at most %" PRIu64
                    " pictures are drawn (--max-pictures N changes it, 0 for no limit)\n",
                    skippedByCount_, options_.maxPictures);
        return !pictureFailed_;
    }

private:
    const Options &options_;
    size_t number_ = 0;
    bool settingsPrinted_ = false, pictureFailed_ = false, tooLargeSaid_ = false;
    uint64_t drawn_ = 0, skippedByCount_ = 0;
    vx::PictureFile png_, pbm_;
    std::vector<vx::PictureFile *> open_;

    bool Drawing() const { return !options_.prefix.empty() && (options_.png || options_.pbm) && !pictureFailed_; }

    std::string Base() const { return options_.prefix + "-" + std::to_string(number_); }

    void StartPictures(const vx::Settings &s)
    {
        if (!Drawing())
            return;
        const uint32_t width = *s.paperWidth, height = *s.paperHeight;
        const uint64_t dots = uint64_t{width} * height;
        if (options_.maxPictureDots && dots > options_.maxPictureDots) {
            if (!tooLargeSaid_)
                fprintf(stderr,
                        "vxdecode: pages not drawn: the paper of %u x %u dots is over the limit of %" PRIu64
                        " dots a picture (--max-picture-dots N changes it, 0 for no limit)\n",
                        width, height, options_.maxPictureDots);
            tooLargeSaid_ = true;
            return;
        }
        if (options_.maxPictures && drawn_ >= options_.maxPictures) {
            ++skippedByCount_;
            return;
        }
        ++drawn_;
        if (options_.png)
            Open(png_, vx::PictureFile::Format::Png, ".png", width, height);
        if (options_.pbm)
            Open(pbm_, vx::PictureFile::Format::Pbm, ".pbm", width, height);
    }

    void Open(vx::PictureFile &picture, vx::PictureFile::Format format, const char *extension, uint32_t width,
              uint32_t height)
    {
        if (pictureFailed_)
            return;
        if (picture.Open(Base() + extension, format, width, height))
            open_.push_back(&picture);
        else
            Failed(extension, picture.Error());
    }

    void FinishPictures()
    {
        bool first = true;
        for (vx::PictureFile *picture : open_) {
            const char *extension = picture == &png_ ? ".png" : ".pbm";
            if (!picture->Finish()) {
                Failed(extension, picture->Error());
            } else if (first) {
                printf("page %zu image: %s%s\n", number_, Base().c_str(), extension);
                first = false;
            }
        }
        open_.clear();
    }

    void Failed(const char *extension, const std::string &why)
    {
        fprintf(stderr, "vxdecode: cannot write %s%s: %s; no more pages are drawn\n", Base().c_str(), extension,
                why.c_str());
        pictureFailed_ = true;
        AbandonPictures();
    }
};

int Usage()
{
    fprintf(stderr,
            "usage: vxdecode [-o prefix] [--pbm] [--no-png] [--max-pictures N] [--max-picture-dots N] "
            "[stream-file | -]\n       vxdecode --version\n");
    return 1;
}

bool ParseCount(const char *text, uint64_t &value)
{
    if (!*text || *text == '-')
        return false;
    char *end = nullptr;
    errno = 0;
    value = strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "-o") && hasValue)
            options.prefix = argv[++i];
        else if (!strcmp(argv[i], "--pbm"))
            options.pbm = true;
        else if (!strcmp(argv[i], "--no-png"))
            options.png = false;
        else if (!strcmp(argv[i], "--version")) {
            printf("vxdecode %s\n", VX_VERSION);
            return 0;
        } else if (!strcmp(argv[i], "--max-pictures") && hasValue) {
            if (!ParseCount(argv[++i], options.maxPictures))
                return Usage();
        } else if (!strcmp(argv[i], "--max-picture-dots") && hasValue) {
            if (!ParseCount(argv[++i], options.maxPictureDots))
                return Usage();
        } else if (argv[i][0] == '-' && argv[i][1])
            return Usage();
        else
            options.input = argv[i];
    }

    FILE *file = options.input == "-" ? stdin : fopen(options.input.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "vxdecode: cannot open %s: %s\n", options.input.c_str(), strerror(errno));
        return 1;
    }
    vx::FileSource source(file);
    PageReport report(options);
    vx::JobInfo job;
    vx::DecodeError error;
    const bool ok = vx::DecodeStream(source, report, job, error);
    if (file != stdin)
        fclose(file);
    if (!ok)
        report.AbandonPictures();
    const bool picturesOk = report.Conclude(job);

    printf("pages: %zu\n", job.pages);
    printf("stream: %" PRIu64 " bytes\n", job.bytes);
    if (!ok && error.readFailed) {
        fprintf(stderr, "vxdecode: %s: %s\n", options.input.c_str(), error.message.c_str());
        return 1;
    }
    if (!ok) {
        fprintf(stderr, "vxdecode: offset %" PRIu64 ": %s\n", error.offset, error.message.c_str());
        return 2;
    }
    return picturesOk ? 0 : 1;
}
