// The printer application printing: documents of every format it takes,
// sent with IPP (libcups and ipptool) and with its own `submit`, printed on a
// network printer stand-in, and each stream decoded and checked.
#include <gtest/gtest.h>

#include <atomic>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "app_server.h"
#include "printer_commands.h"
#include "raster_writer.h"
#include "stream_check.h"
#include "test_documents.h"

using namespace apptest;

namespace {

constexpr uint32_t kA4Width = 4960, kA4Height = 7016, kA5Width = 3512, kA5Height = 4958;

// One server for the suite, printing to the stand-in as printer "vx".
class AppPrinting : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new AppServer;
        printer_ = new SocketPrinter(server_->Folder() + "/printer");
        if (server_->Start())
            server_->Command({"add", "-d", "vx", "-m", "vx3000", "-v", printer_->Uri()});
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete printer_;
        server_ = nullptr;
        printer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->Running()) << server_->Log(); }

    // The next stream the printer receives, decoded strictly.
    vx::Stream NextStream()
    {
        const Bytes bytes = printer_->WaitForJob(++received_);
        EXPECT_FALSE(bytes.empty()) << "no stream " << received_ << "\n" << server_->Log().substr(0, 4000);
        return vxtest::DecodeChecked(bytes);
    }
    Bytes NextBytes() { return printer_->WaitForJob(++received_); }

    std::string Scratch(const std::string &name) const { return server_->Folder() + "/" + name; }

    // A4 PWG raster: one page, one rectangle.
    std::string SmallPwg(const std::string &name, const std::string &media = "iso_a4_210x297mm")
    {
        const PageDots dots = PwgPageDots(media);
        BlackPage page(dots.width, dots.height);
        page.Fill({600, 900, 1200, 300});
        const std::string path = Scratch(name + ".pwg");
        WritePwg(path, media, {page});
        return path;
    }

    // A good job after a bad one: the server still prints.
    void ExpectNextJobPrints()
    {
        const JobStatus job = PrintFile(server_->Port(), "vx", SmallPwg("after-bad"), "image/pwg-raster");
        ASSERT_EQ(job.status, IPP_STATUS_OK);
        EXPECT_EQ(WaitForJob(server_->Port(), "vx", job.jobId).state, IPP_JSTATE_COMPLETED);
        const vx::Stream stream = NextStream();
        ASSERT_EQ(stream.pages.size(), 1u);
        EXPECT_EQ(FindInk(stream.pages[0]).left, 600);
    }

    static AppServer *server_;
    static SocketPrinter *printer_;
    static int received_;
};

AppServer *AppPrinting::server_ = nullptr;
SocketPrinter *AppPrinting::printer_ = nullptr;
int AppPrinting::received_ = 0;

enum class Sender { Ipp, Ipptool, Submit };
enum class Format { PwgBlack, PwgGrey, Jpeg, Pdf };

struct FormatCase {
    const char *name;
    Sender sender;
    Format format;
    const char *media;       // PWG name, "" for the default (A4)
    const char *mediaType;   // "" for the default (stationery)
    int printDarkness;       // job's adjustment
    int copies;
    int density, paperWeight;
    uint32_t paperWidth, paperHeight;
};

const FormatCase kFormatCases[] = {
    {"PwgIpp", Sender::Ipp, Format::PwgBlack, "", "", 0, 1, 2, 1, kA4Width, kA4Height},
    {"PwgIppA5Thin", Sender::Ipp, Format::PwgBlack, "iso_a5_148x210mm", "stationery-lightweight", -40, 3, 0, 0,
     kA5Width, kA5Height},
    {"PwgGreyIpp", Sender::Ipp, Format::PwgGrey, "", "cardstock", 60, 2, 5, 3, kA4Width, kA4Height},
    {"PwgIpptool", Sender::Ipptool, Format::PwgBlack, "iso_a4_210x297mm", "stationery-heavyweight", 20, 2, 3, 2,
     kA4Width, kA4Height},
    {"PwgSubmit", Sender::Submit, Format::PwgBlack, "", "cardstock", 0, 2, 2, 3, kA4Width, kA4Height},
    {"JpegIpp", Sender::Ipp, Format::Jpeg, "", "", 0, 3, 2, 1, kA4Width, kA4Height},
    {"JpegIpptool", Sender::Ipptool, Format::Jpeg, "iso_a5_148x210mm", "stationery", 0, 2, 2, 1, kA5Width, kA5Height},
    {"JpegSubmit", Sender::Submit, Format::Jpeg, "", "stationery-heavyweight", 0, 2, 2, 2, kA4Width, kA4Height},
    {"PdfIpp", Sender::Ipp, Format::Pdf, "iso_a5_148x210mm", "cardstock", 40, 2, 4, 3, kA5Width, kA5Height},
    {"PdfIpptool", Sender::Ipptool, Format::Pdf, "", "", -20, 1, 1, 1, kA4Width, kA4Height},
    {"PdfSubmit", Sender::Submit, Format::Pdf, "iso_a5_148x210mm", "", 0, 2, 2, 1, kA5Width, kA5Height},
};

// Test names show the case's name, not its bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class AppFormats : public AppPrinting, public testing::WithParamInterface<FormatCase> {};

// Where the test's rectangle must land on the paper, in printer dots.
struct Expected {
    long left, top, width, height, tolerance;
};

TEST_P(AppFormats, PrintsWithItsSettingsAndInkInPlace)
{
    const FormatCase &c = GetParam();
    const std::string media = *c.media ? c.media : "iso_a4_210x297mm";
    const PageDots dots = PwgPageDots(media);
    std::string file, format;
    Expected expected{};
    size_t pages = 1;
    switch (c.format) {
    case Format::PwgBlack:
    case Format::PwgGrey: {
        BlackPage page(dots.width, dots.height);
        page.Fill({480, 720, 960, 240});
        file = Scratch(std::string(c.name) + ".pwg");
        WritePwg(file, media, {page, page}, c.format == Format::PwgGrey);
        format = "image/pwg-raster";
        pages = 2;
        // The raster is the whole sheet: a byte of margin at most on either side.
        const long left = 8 * (((*c.media ? c.paperWidth : kA4Width) - dots.width) >> 4);
        expected = {480 + left, 720, 960, 240, 0};
        break;
    }
    case Format::Jpeg: {
        // 1200 x 600 pixels at 300 ppi, a rectangle in the middle third:
        // printed at its size (4 x 2 inches), centred on the sheet.
        file = MakeJpeg(server_->Folder(), c.name, 1200, 600, {400, 200, 400, 200});
        format = "image/jpeg";
        const long imageLeft = (static_cast<long>(dots.width) - 2400) / 2;
        const long imageTop = (static_cast<long>(dots.height) - 1200) / 2;
        expected = {imageLeft + 800, imageTop + 400, 800, 400, 12};
        break;
    }
    case Format::Pdf: {
        // The document's page is the paper's: drawn at its size.
        const double w = dots.width * 72.0 / 600, h = dots.height * 72.0 / 600;
        file = MakePdf(server_->Folder(), c.name, w, h, {{{72, 144, 144, 72}}, {{72, 144, 144, 72}}});
        format = "application/pdf";
        pages = 2;
        expected = {600, 1200, 1200, 600, 12};
        break;
    }
    }

    const int before = printer_->JobsReceived();
    std::string output;
    if (c.sender == Sender::Ipp) {
        std::vector<Attr> attrs = {{"copies", Attr::Integer, std::to_string(c.copies)},
                                   {"print-darkness", Attr::Integer, std::to_string(c.printDarkness)}};
        if (*c.media)
            attrs.push_back({"media", Attr::Keyword, c.media});
        if (*c.mediaType)
            attrs.push_back({"media-type", Attr::Keyword, c.mediaType});
        const JobStatus job = PrintFile(server_->Port(), "vx", file, format, attrs, c.name);
        ASSERT_EQ(job.status, IPP_STATUS_OK) << cupsLastErrorString();
        EXPECT_EQ(WaitForJob(server_->Port(), "vx", job.jobId).state, IPP_JSTATE_COMPLETED);
    } else if (c.sender == Sender::Ipptool) {
        const int status = apptest::Run({"ipptool", "-t", "-f", file, "-d", "filetype=" + format, "-d",
                                "copies=" + std::to_string(c.copies), "-d",
                                "darkness=" + std::to_string(c.printDarkness), "-d",
                                std::string("media=") + (*c.media ? c.media : "iso_a4_210x297mm"), "-d",
                                std::string("mediatype=") + (*c.mediaType ? c.mediaType : "stationery"),
                                server_->PrinterUri("vx"), SourcePath("tests/printerapp/print-with-settings.test")},
                               &output);
        ASSERT_EQ(status, 0) << output;
    } else {
        std::vector<std::string> args = {"submit", "-d", "vx", "-o", "copies=" + std::to_string(c.copies),
                                         "-o", "print-darkness=" + std::to_string(c.printDarkness)};
        if (*c.media)
            args.insert(args.end(), {"-o", std::string("media=") + c.media});
        if (*c.mediaType)
            args.insert(args.end(), {"-o", std::string("media-type=") + c.mediaType});
        args.push_back(file);
        ASSERT_EQ(server_->Command(args, &output), 0) << output;
    }
    received_ = before;
    const vx::Stream stream = NextStream();
    vxtest::ExpectJobSettings(stream, {c.density, c.paperWeight, c.copies, c.paperWidth, c.paperHeight});
    // Copies are the printer's: each page once in the stream, whatever the format.
    ASSERT_EQ(stream.pages.size(), pages);
    for (const vx::Page &page : stream.pages) {
        const InkBox ink = FindInk(page);
        EXPECT_NEAR(ink.left, expected.left, expected.tolerance);
        EXPECT_NEAR(ink.top, expected.top, expected.tolerance);
        EXPECT_NEAR(ink.right - ink.left + 1, expected.width, expected.tolerance);
        EXPECT_NEAR(ink.bottom - ink.top + 1, expected.height, expected.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, AppFormats, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

// A pattern that exercises the encoder: runs, literals, blank stretches, ink
// in the last dot of a line (the padding bits of a partial byte).
BlackPage PatternPage(uint32_t width, uint32_t height)
{
    BlackPage page(width, height);
    page.Fill({0, 0, 40, 40});
    page.Fill({static_cast<long>(width) - 17, 100, 17, 50});
    uint32_t seed = 12345;
    for (uint32_t y = 400; y < 900; ++y)
        for (uint32_t x = 100; x < width - 100; x += 1 + (seed = seed * 1103515245 + 12345) % 13)
            page.SetDot(x, y);
    for (uint32_t i = 0; i < std::min(width, height) - 1000; ++i)
        page.SetDot(i, 1000 + i);
    page.Fill({0, static_cast<long>(height) - 3, static_cast<long>(width), 3});
    return page;
}

// The filter's raster for the same page: a set bit white, padding bits clear.
vxtest::RasterPage FilterPage(const BlackPage &page, const cups_page_header2_t &header)
{
    vxtest::RasterPage raster(header);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (size_t i = 0; i < page.lines[y].size(); ++i)
            raster.lines[y][i] = static_cast<uint8_t>(~page.lines[y][i]);
        if (page.width % 8)
            raster.lines[y].back() &= static_cast<uint8_t>(0xFF << (8 - page.width % 8));
    }
    return raster;
}

struct IdentityCase {
    const char *name;
    const char *media;
    unsigned pointsWide, pointsHigh;  // the PPD's PageSize
    const char *mediaType;
    int paperWeight;
    int printDarkness, density;
    int copies;
};

const IdentityCase kIdentityCases[] = {
    {"A4", "iso_a4_210x297mm", 595, 842, "stationery", 1, 0, 2, 1},
    {"B5PartialByte", "iso_b5_176x250mm", 498, 708, "stationery-heavyweight", 2, 20, 3, 2},
    {"A5Cardstock", "iso_a5_148x210mm", 420, 595, "cardstock", 3, 60, 5, 3},
    {"LetterThin", "na_letter_8.5x11in", 612, 792, "stationery-lightweight", 0, -40, 0, 7},
};

void PrintTo(const IdentityCase &c, std::ostream *os) { *os << c.name; }

class AppMatchesFilter : public AppPrinting, public testing::WithParamInterface<IdentityCase> {};

TEST_P(AppMatchesFilter, SameRasterAndSettingsGiveTheFiltersStream)
{
    const IdentityCase &c = GetParam();
    const PageDots dots = PwgPageDots(c.media);
    const std::vector<BlackPage> pages = {PatternPage(dots.width, dots.height), BlackPage(dots.width, dots.height),
                                          PatternPage(dots.width, dots.height)};
    const std::string pwg = Scratch(std::string("identity-") + c.name + ".pwg");
    WritePwg(pwg, c.media, pages);

    const int before = printer_->JobsReceived();
    const JobStatus job = PrintFile(server_->Port(), "vx", pwg, "image/pwg-raster",
                                    {{"media", Attr::Keyword, c.media},
                                     {"media-type", Attr::Keyword, c.mediaType},
                                     {"print-darkness", Attr::Integer, std::to_string(c.printDarkness)},
                                     {"copies", Attr::Integer, std::to_string(c.copies)}});
    ASSERT_EQ(job.status, IPP_STATUS_OK);
    ASSERT_EQ(WaitForJob(server_->Port(), "vx", job.jobId).state, IPP_JSTATE_COMPLETED);
    received_ = before;
    const Bytes app = NextBytes();

    cups_page_header2_t header = vxtest::MakeHeader(dots.width, dots.height, c.pointsWide, c.pointsHigh);
    header.NumCopies = static_cast<unsigned>(c.copies);
    std::vector<vxtest::RasterPage> raster;
    for (const BlackPage &page : pages)
        raster.push_back(FilterPage(page, header));
    const vxtest::FilterResult filter = vxtest::PrintPages(
        raster, "PrintDensity=" + std::to_string(c.density) + " PaperWeight=" + std::to_string(c.paperWeight));
    ASSERT_EQ(filter.exitCode, 0) << filter.err;
    ASSERT_EQ(app.size(), filter.out.size());
    EXPECT_TRUE(app == filter.out) << "first difference at byte "
                                   << std::mismatch(app.begin(), app.end(), filter.out.begin()).first - app.begin();
}

INSTANTIATE_TEST_SUITE_P(Each, AppMatchesFilter, testing::ValuesIn(kIdentityCases),
                         [](const testing::TestParamInfo<IdentityCase> &info) { return info.param.name; });

}  // namespace

namespace {

// Bad documents: each job ends with a reason and the next job prints.
struct BadCase {
    const char *name;
    const char *format;
    int requestStatus;      // IPP status of Print-Job
    int jobState;           // 0 when no job is made
    const char *reason;     // expected in job-state-reasons
};

const BadCase kBadCases[] = {
    {"TruncatedPwg", "image/pwg-raster", IPP_STATUS_OK, IPP_JSTATE_ABORTED, "document-format-error"},
    {"CorruptPwg", "image/pwg-raster", IPP_STATUS_OK, IPP_JSTATE_ABORTED, ""},
    {"NotAPdf", "application/pdf", IPP_STATUS_OK, IPP_JSTATE_ABORTED, "document-format-error"},
    // PAPPL 1.3.1 accepts any document-format (it checks against an attribute
    // it never fills) and aborts the job when it finds no filter.
    {"UnsupportedFormat", "text/plain", IPP_STATUS_OK, IPP_JSTATE_ABORTED, "aborted-by-system"},
    {"AbsurdPwgPageSize", "image/pwg-raster", IPP_STATUS_OK, IPP_JSTATE_ABORTED, "document-format-error"},
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class AppBadInput : public AppPrinting, public testing::WithParamInterface<BadCase> {
protected:
    std::string MakeBadFile(const std::string &name)
    {
        const std::string path = Scratch(name + ".bad");
        if (name == "TruncatedPwg") {
            const PageDots dots = PwgPageDots("iso_a4_210x297mm");
            const std::string whole = Scratch("whole.pwg");
            WritePwg(whole, "iso_a4_210x297mm", {PatternPage(dots.width, dots.height)});
            const Bytes bytes = ReadFile(whole);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size() * 2 / 3));
        } else if (name == "CorruptPwg") {
            std::ofstream out(path, std::ios::binary);
            out << "RaS2";
            uint32_t seed = 7;
            for (int i = 0; i < 20000; ++i)
                out.put(static_cast<char>((seed = seed * 1103515245 + 12345) >> 16));
        } else if (name == "NotAPdf") {
            std::ofstream(path) << "This is a letter, not a PDF.\n";

        } else if (name == "UnsupportedFormat") {
            std::ofstream(path) << "plain text\n";
        } else if (name == "AbsurdPwgPageSize") {
            // A header for a sheet of 1,000,000 x 1,000,000 dots and a few lines of it.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
            cups_page_header2_t header;
            cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a4_210x297mm"), "black_1", 600, 600, "one-sided",
                                    "normal");
            header.cupsWidth = header.cupsHeight = 1000000;
            header.cupsBytesPerLine = 125000;
            cupsRasterWriteHeader2(raster, &header);
            std::vector<uint8_t> line(125000, 0x0F);
            for (int i = 0; i < 4; ++i)
                cupsRasterWritePixels(raster, line.data(), 125000);
            cupsRasterClose(raster);
            close(fd);
        }
        return path;
    }
};

TEST_P(AppBadInput, JobEndsWithReasonAndNextJobPrints)
{
    const BadCase &c = GetParam();
    const int before = printer_->JobsReceived();
    const JobStatus job = PrintFile(server_->Port(), "vx", MakeBadFile(c.name), c.format);
    ASSERT_EQ(job.status, c.requestStatus) << cupsLastErrorString();
    if (c.jobState) {
        const JobStatus end = WaitForJob(server_->Port(), "vx", job.jobId);
        EXPECT_EQ(end.state, c.jobState) << end.reasons << " / " << end.message;
        EXPECT_NE(end.reasons.find(c.reason), std::string::npos) << end.reasons;
        EXPECT_EQ(end.reasons.find("job-completed-successfully"), std::string::npos) << end.reasons;
    }
    // Whatever reached the printer is whole commands.
    for (int n = before + 1; n <= printer_->JobsReceived(); ++n)
        vxtest::DecodeChecked(ReadFile(printer_->JobPath(n)));
    received_ = printer_->JobsReceived();
    ExpectNextJobPrints();
}

INSTANTIATE_TEST_SUITE_P(Each, AppBadInput, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase> &info) { return info.param.name; });

// A grey raster wider than the job's paper (Letter on the A4 default):
// PAPPL 1.3.1 dithers it past the end of its line buffer unless the driver
// widens it. The server must survive and print the part that fits.
TEST_F(AppPrinting, GreyRasterWiderThanThePaperPrints)
{
    const PageDots letter = PwgPageDots("na_letter_8.5x11in");
    BlackPage page(letter.width, letter.height);
    page.Fill({0, 1000, static_cast<long>(letter.width), 200});
    const std::string pwg = Scratch("wide-grey.pwg");
    WritePwg(pwg, "na_letter_8.5x11in", {page}, true);
    const int before = printer_->JobsReceived();
    const JobStatus job = PrintFile(server_->Port(), "vx", pwg, "image/pwg-raster");
    ASSERT_EQ(job.status, IPP_STATUS_OK);
    EXPECT_EQ(WaitForJob(server_->Port(), "vx", job.jobId).state, IPP_JSTATE_COMPLETED);
    ASSERT_TRUE(server_->Running());
    received_ = before;
    const vx::Stream stream = NextStream();
    ASSERT_EQ(stream.pages.size(), 1u);
    const InkBox ink = FindInk(stream.pages[0]);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, static_cast<long>(kA4Width) - 1);  // cut at the A4 raster's edge
    EXPECT_EQ(ink.top, 1000);
    EXPECT_EQ(ink.bottom, 1199);
    ExpectNextJobPrints();
}

// A client that sends half a raster and hangs up.
TEST_F(AppPrinting, ClientDisconnectingMidJobLeavesTheServerPrinting)
{
    const PageDots dots = PwgPageDots("iso_a4_210x297mm");
    const std::string path = Scratch("disconnect.pwg");
    WritePwg(path, "iso_a4_210x297mm", {PatternPage(dots.width, dots.height)});
    const Bytes pwg = ReadFile(path);
    http_t *http = httpConnect2("localhost", server_->Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000,
                                nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t *request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server_->PrinterUri("vx").c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
    ASSERT_EQ(cupsSendRequest(http, request, "/ipp/print/vx", pwg.size()), HTTP_STATUS_CONTINUE);
    cupsWriteRequestData(http, reinterpret_cast<const char *>(pwg.data()), pwg.size() / 2);
    httpFlushWrite(http);
    usleep(300000);  // the server is reading the raster now
    httpClose(http);
    ippDelete(request);

    // The half job ends, aborted with its reason, without stopping the printer.
    const std::regex aborted("\\[Job ([0-9]+)\\] Aborted");
    std::smatch match;
    std::string log;
    for (int i = 0; i < 100; ++i) {
        log = server_->Log();
        if (std::regex_search(log, match, aborted))
            break;
        usleep(100000);
    }
    ASSERT_FALSE(match.empty()) << "no job was aborted";
    const JobStatus half = GetJob(server_->Port(), "vx", std::stoi(match[1]));
    EXPECT_EQ(half.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(half.reasons.find("document-format-error"), std::string::npos) << half.reasons;
    for (int n = received_ + 1; n <= printer_->JobsReceived(); ++n)
        vxtest::DecodeChecked(ReadFile(printer_->JobPath(n)));
    received_ = printer_->JobsReceived();
    ExpectNextJobPrints();
    EXPECT_TRUE(server_->Running());
}

// Cancelled in the middle: the stream stops on a whole command, the page's end.
TEST_F(AppPrinting, CancelledLongJobEndsOnWholeCommand)
{
    std::vector<std::vector<PointRect>> pages(40, {{72, 72, 400, 600}, {100, 700, 300, 50}});
    const std::string pdf = MakePdf(server_->Folder(), "long", 595, 842, pages);
    const int before = printer_->JobsReceived();
    const JobStatus job = PrintFile(server_->Port(), "vx", pdf, "application/pdf");
    ASSERT_EQ(job.status, IPP_STATUS_OK);
    const std::string part = printer_->JobPath(before + 1) + ".part";
    for (int i = 0; i < 600 && !(std::filesystem::exists(part) && std::filesystem::file_size(part) > 200000); ++i)
        usleep(50000);
    std::string output;
    ASSERT_EQ(server_->Command({"cancel", "-d", "vx", "-j", std::to_string(job.jobId)}, &output), 0) << output;
    EXPECT_EQ(WaitForJob(server_->Port(), "vx", job.jobId).state, IPP_JSTATE_CANCELED);
    received_ = before;
    const Bytes bytes = NextBytes();
    const vx::Stream stream = vxtest::DecodeChecked(bytes);
    EXPECT_GE(stream.pages.size(), 1u);
    EXPECT_LT(stream.pages.size(), 40u);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0x1B, 0x24, 0x42}));
}

// A network printer takes jobs back to back on one connection while more are
// queued: the capture is cut where each job's start command begins (our test
// pages cannot contain those 12 bytes; a wrong cut fails the strict decode).
std::vector<Bytes> SplitJobs(const std::vector<Bytes> &captures)
{
    const Bytes start(szInitCmd, szInitCmd + sizeof szInitCmd);
    std::vector<Bytes> jobs;
    for (const Bytes &capture : captures) {
        auto at = std::search(capture.begin(), capture.end(), start.begin(), start.end());
        EXPECT_EQ(at, capture.begin()) << "a capture that does not begin with a job";
        while (at != capture.end()) {
            const auto next = std::search(at + 1, capture.end(), start.begin(), start.end());
            jobs.emplace_back(at, next);
            at = next;
        }
    }
    return jobs;
}

// 8 clients sending 5 jobs each at once, retrying while the printer is busy,
// while the printer's settings keep changing: every job completes once and its
// stream decodes. Each change makes the server save its state; PAPPL 1.3.1
// saves holding the system's lock and turns a raster job away as busy holding
// the printer's, so saves and busy answers meet here as often as they can.
TEST_F(AppPrinting, EightClientsFiveJobsEachAllPrintOnce)
{
    SocketPrinter loadPrinter(server_->Folder() + "/load");
    std::string output;
    ASSERT_EQ(server_->Command({"add", "-d", "load", "-m", "vx3000", "-v", loadPrinter.Uri()}, &output), 0) << output;
    const std::string pwg = SmallPwg("load", "iso_a5_148x210mm");
    const std::string jpeg = MakeJpeg(server_->Folder(), "load", 600, 400, {100, 100, 200, 100});

    std::atomic<bool> loadDone{false};
    int settingsChanged = 0;
    std::thread settings([&] {
        for (int i = 0; !loadDone; ++i) {
            settingsChanged += SetPrinterDarkness(server_->Port(), "load", i % 2 ? 40 : 60);
            usleep(20000);
        }
    });
    constexpr int kClients = 8, kJobs = 5;
    // Client c's job j: PWG or JPEG in turn, 1 to 3 copies.
    const auto copiesOf = [](int client, int j) { return 1 + (client + j) % 3; };
    const auto send = [&](int client, int j) {
        const bool raster = (client + j) % 2 == 0;
        const std::string name = "load-" + std::to_string(client) + "-" + std::to_string(j);
        return PrintFile(server_->Port(), "load", raster ? pwg : jpeg, raster ? "image/pwg-raster" : "image/jpeg",
                         {{"copies", Attr::Integer, std::to_string(copiesOf(client, j))}}, name);
    };
    std::vector<std::vector<JobStatus>> results(kClients);
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&, client] {
            for (int j = 0; j < kJobs; ++j)
                results[client].push_back(send(client, j));
        });
    }
    for (std::thread &t : clients)
        t.join();
    loadDone = true;
    settings.join();
    EXPECT_GT(settingsChanged, 0);

    std::set<int> ids;
    std::map<int, int> copiesAsked, copiesPrinted;
    int sentAgain = 0;
    for (int client = 0; client < kClients; ++client) {
        for (int j = 0; j < kJobs; ++j) {
            const JobStatus &sent = results[client][j];
            ASSERT_EQ(sent.status, IPP_STATUS_OK) << "client " << client << " job " << j;
            EXPECT_TRUE(ids.insert(sent.jobId).second) << "job id " << sent.jobId << " twice";
            JobStatus end = WaitForJob(server_->Port(), "load", sent.jobId, 120);
            // PAPPL 1.3.1 can close the device under a raster job that starts
            // just as the job before it ends; that job ends "printer-stopped"
            // having written nothing, and a client prints it again. Once in a
            // run at most: more would be something else.
            if (end.state == IPP_JSTATE_ABORTED && end.reasons.find("printer-stopped") != std::string::npos &&
                sentAgain++ == 0) {
                const JobStatus again = send(client, j);
                ASSERT_EQ(again.status, IPP_STATUS_OK);
                end = WaitForJob(server_->Port(), "load", again.jobId, 120);
            }
            ASSERT_EQ(end.state, IPP_JSTATE_COMPLETED) << end.reasons << " " << end.message << "\n"
                                                       << server_->Log().substr(server_->Log().size() > 6000
                                                                                    ? server_->Log().size() - 6000
                                                                                    : 0);
            ++copiesAsked[copiesOf(client, j)];
        }
    }
    // The device closes once the queue is empty: every capture is then whole.
    for (int i = 0; i < 100 && std::filesystem::exists(loadPrinter.JobPath(loadPrinter.JobsReceived() + 1) + ".part");
         ++i)
        usleep(100000);
    std::vector<Bytes> captures;
    for (int n = 1; n <= loadPrinter.JobsReceived(); ++n)
        captures.push_back(ReadFile(loadPrinter.JobPath(n)));
    const std::vector<Bytes> jobs = SplitJobs(captures);
    EXPECT_EQ(jobs.size(), static_cast<size_t>(kClients * kJobs));
    for (const Bytes &job : jobs) {
        const vx::Stream stream = vxtest::DecodeChecked(job);
        EXPECT_EQ(stream.pages.size(), 1u);
        ++copiesPrinted[stream.settings.copies.value_or(0)];
    }
    EXPECT_EQ(copiesPrinted, copiesAsked);
}

}  // namespace
