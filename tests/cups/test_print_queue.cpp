// The filter under a real CUPS scheduler: a private cupsd with a VX-3000
// queue whose backend captures each job's stream; documents printed with lp.
#include <gtest/gtest.h>

#include <cmath>
#include <cups/ipp.h>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "private_cupsd.h"
#include "raster_writer.h"
#include "stream_check.h"
#include "vxstream.h"

using namespace vxtest;
using cupsqueue::PrivateCupsd;

namespace {

struct Box {
    long left = -1, top = -1, right = -1, bottom = -1;  // dots on the paper, inclusive
};

Box InkBox(const vx::Page &page)
{
    Box box;
    for (size_t y = 0; y < page.rows.size(); ++y) {
        const auto &row = page.rows[y];
        for (size_t x = 0; x < row.size() * 8; ++x) {
            if (!(row[x / 8] & (0x80 >> (x % 8))))
                continue;
            if (box.top < 0)
                box.top = static_cast<long>(y);
            box.bottom = static_cast<long>(y);
            box.left = box.left < 0 ? static_cast<long>(x) : std::min(box.left, static_cast<long>(x));
            box.right = std::max(box.right, static_cast<long>(x));
        }
    }
    return box;
}

// A5 pages with one black rectangle each, at (x, y) from the sheet's lower
// left, w x h points.
struct Rect {
    int x, y, w, h;
};
const Rect kRects[] = {{60, 100, 100, 80}, {150, 300, 120, 60}, {40, 420, 300, 40}};

std::string MakeTestPdf(const PrivateCupsd &cupsd)
{
    const std::string ps = cupsd.Folder() + "/rects.ps", pdf = cupsd.Folder() + "/rects.pdf";
    std::ofstream out(ps);
    out << "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n<< /PageSize [420 595] >> setpagedevice\n";
    for (const Rect &r : kRects)
        out << r.x << " " << r.y << " " << r.w << " " << r.h << " rectfill showpage\n";
    out.close();
    EXPECT_EQ(RunProgram({"ps2pdf", "-sPAPERSIZE=a5", ps, pdf}), 0);
    return pdf;
}

// Where the filter places a point of an A5 page: Ghostscript rasters the
// sheet inside the PPD's 12 pt margins (3300 x 4758 dots) and the filter
// centres that raster on the 3512 x 4958 dot sheet.
long PaperX(double points) { return 8 * ((3512 - 3300) >> 4) + std::lround((points - 12) * 600 / 72); }
long PaperY(double pointsFromBottom) { return 3 * ((4958 - 4758) >> 3) + std::lround((583 - pointsFromBottom) * 600 / 72); }

class PrintQueue : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0)
            return;  // the scheduler must start as root to run filters as lp
        cupsd_ = new PrivateCupsd(FilterPath(), SourcePath("tools/cupsqueue/vxcapture"));
        if (cupsd_->Running())
            cupsd_->Client({"lpadmin", "-p", "vx3000", "-E", "-v", "vxcapture:" + cupsd_->CaptureFolder(), "-P",
                            SourcePath("filter/vx3000.ppd")});
    }
    static void TearDownTestSuite()
    {
        delete cupsd_;
        cupsd_ = nullptr;
    }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "cupsd needs root";
        ASSERT_TRUE(cupsd_->Running()) << cupsd_->Log("cupsd.out") << cupsd_->Log("error_log");
    }

    // Submits a document; returns the job id, or 0.
    int Submit(const std::string &document, const std::vector<std::string> &options)
    {
        std::string output;
        const int job = cupsd_->Submit("vx3000", document, options, &output);
        EXPECT_GT(job, 0) << output;
        return job;
    }

    std::string Captured(int job) const { return cupsd_->CaptureFolder() + "/job-" + std::to_string(job) + ".vx"; }

    // Waits (bounded) for the backend to hand over the job's whole stream.
    Bytes WaitForStream(int job, int seconds = 120) const
    {
        struct stat info;
        for (int i = 0; i < seconds * 10 && stat(Captured(job).c_str(), &info) != 0; ++i)
            usleep(100000);
        return ReadFileBytes(Captured(job));
    }

    // The job's end as the scheduler reports it.
    int EndState(int job) const { return cupsd_->WaitForJobEnd(job, 60).state; }

    // The page log's count for a job, waiting for the scheduler to write it.
    int PagesLogged(int job) const
    {
        const std::regex line("vx3000 \\S+ " + std::to_string(job) + " \\[[^\\]]*\\] total ([0-9]+)");
        std::smatch match;
        for (int i = 0; i < 100; ++i) {
            const std::string log = cupsd_->Log("page_log");
            if (std::regex_search(log, match, line))
                return std::stoi(match[1]);
            usleep(100000);
        }
        return -1;
    }

    // The scheduler's log lines of a job, once one holds text (bounded wait).
    std::string JobLogOnce(int job, const std::string &text) const
    {
        const std::string tag = "[Job " + std::to_string(job) + "] ";
        std::string lines;
        for (int i = 0; i < 100; ++i) {
            const std::string log = cupsd_->Log("error_log");
            lines.clear();
            for (size_t at = 0; (at = log.find(tag, at)) != std::string::npos;) {
                const size_t end = log.find('\n', at);
                lines += log.substr(at, end - at) + "\n";
                at = end;
            }
            if (lines.find(text) != std::string::npos)
                break;
            usleep(100000);
        }
        return lines;
    }

    static PrivateCupsd *cupsd_;
};

PrivateCupsd *PrintQueue::cupsd_ = nullptr;

const std::vector<std::string> kOptions = {"-o", "PrintDensity=5", "-o", "PaperWeight=3", "-n", "2", "-o", "media=A5"};

TEST_F(PrintQueue, PdfWithOptionsPrintsEachRectangleInPlace)
{
    const int job = Submit(MakeTestPdf(*cupsd_), kOptions);
    ASSERT_GT(job, 0);
    const vx::Stream stream = DecodeChecked(WaitForStream(job));
    ExpectJobSettings(stream, {5, 3, 2, 3512, 4958});
    ASSERT_EQ(stream.pages.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        const Rect &r = kRects[p];
        const Box box = InkBox(stream.pages[p]);
        EXPECT_NEAR(box.left, PaperX(r.x), 3) << "page " << p + 1;
        EXPECT_NEAR(box.right, PaperX(r.x + r.w) - 1, 3) << "page " << p + 1;
        EXPECT_NEAR(box.top, PaperY(r.y + r.h), 3) << "page " << p + 1;
        EXPECT_NEAR(box.bottom, PaperY(r.y) - 1, 3) << "page " << p + 1;
        // Solid inside: the rectangle's middle line is one black run.
        const auto &middle = stream.pages[p].rows.at((box.top + box.bottom) / 2);
        for (long x = box.left; x <= box.right; ++x)
            ASSERT_TRUE(middle[x / 8] & (0x80 >> (x % 8))) << "page " << p + 1 << " dot " << x;
    }
    EXPECT_EQ(EndState(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(PagesLogged(job), 3 * 2);
}

TEST_F(PrintQueue, SamplePageWithOptions)
{
    const int job = Submit(SourcePath("samples/sample-page.ps"), kOptions);
    ASSERT_GT(job, 0);
    const vx::Stream stream = DecodeChecked(WaitForStream(job));
    EXPECT_EQ(stream.settings.density, 5);
    EXPECT_EQ(stream.settings.copies, 2);
    EXPECT_EQ(vx::PaperName(*stream.settings.paperWidth, *stream.settings.paperHeight), "A5");
    ASSERT_EQ(stream.pages.size(), 1u);
    const Box box = InkBox(stream.pages[0]);
    EXPECT_GT(stream.pages[0].frames, 1000u);
    EXPECT_GE(box.left, PaperX(12));  // nothing outside the printable area
    EXPECT_LE(box.right, PaperX(408));
    EXPECT_EQ(EndState(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(PagesLogged(job), 2);

    // What the filter told the scheduler (LogLevel debug): the page, its
    // progress, the raster it got and the settings it chose.
    const std::string log = JobLogOnce(job, "job-media-progress=100");
    for (const char *line : {"Printing page 1\n", "Set job-printer-state-message to \"Printing page 1\"",
                             "ATTR: job-media-progress=50\n", "ATTR: job-media-progress=100\n",
                             "Page 1: 3300x4758 dots, 600x600 dpi, 1 bit(s) per pixel, 413 bytes per line, colour space 0 W",
                             "Page 1: PageSize 420x595 points",
                             "Settings: PrintDensity 5, PaperWeight 3, copies 2, paper 3512x4958 dots"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(PrintQueue, CancelledJobEndsWithWholePage)
{
    // Forty pages take the chain several seconds: cancel once pages flow.
    const std::string long_ps = cupsd_->Folder() + "/long.ps";
    {
        std::ifstream in(SourcePath("samples/sample-page.ps"));
        std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t start = sample.find("%%Page: 1 1") + 11, end = sample.find("showpage") + 9;
        std::ofstream out(long_ps);
        out << "%!PS-Adobe-3.0\n%%Pages: 40\n%%EndComments\n";
        for (int page = 1; page <= 40; ++page)
            out << "%%Page: " << page << " " << page << sample.substr(start, end - start);
        out << "%%EOF\n";
    }
    const int job = Submit(long_ps, {});
    ASSERT_GT(job, 0);
    struct stat info {};
    const std::string part = Captured(job) + ".part";
    for (int i = 0; i < 600 && !(stat(part.c_str(), &info) == 0 && info.st_size > 400000); ++i)
        usleep(50000);
    ASSERT_GT(info.st_size, 400000) << "no pages came through";
    ASSERT_EQ(cupsd_->Client({"cancel", "vx3000-" + std::to_string(job)}), 0);

    const Bytes bytes = WaitForStream(job);
    const vx::Stream stream = DecodeChecked(bytes);  // a half frame would fail here
    EXPECT_GE(stream.pages.size(), 1u);
    EXPECT_LT(stream.pages.size(), 40u);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(Hex(Bytes(bytes.end() - 3, bytes.end())), "1B 24 42");
    EXPECT_EQ(EndState(job), IPP_JSTATE_CANCELED);
    const std::string log = JobLogOnce(job, "Job stopped after page");
    EXPECT_NE(log.find("Job stopped after page " + std::to_string(stream.pages.size()) +
                       ": the scheduler sent SIGTERM"),
              std::string::npos)
        << log;
}

}  // namespace
