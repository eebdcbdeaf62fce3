// The printer application as a server: what survives a restart, the web
// pages and `devices` without an Avahi daemon, device trouble shown as
// printer-state-reasons, and who may reach it.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <filesystem>
#include <unistd.h>

#include "app_server.h"
#include "stream_check.h"
#include "test_documents.h"

using namespace apptest;

namespace {

std::string OnePagePwg(const std::string &folder, const std::string &media = "iso_a4_210x297mm")
{
    const PageDots dots = PwgPageDots(media);
    BlackPage page(dots.width, dots.height);
    page.Fill({600, 600, 600, 600});
    const std::string path = folder + "/page-" + media + ".pwg";
    WritePwg(path, media, {page});
    return path;
}

int RunIpptool(const AppServer &server, const std::string &printer, const std::string &testFile,
               const std::vector<std::string> &defines, std::string *output)
{
    std::vector<std::string> args = {"ipptool", "-t"};
    for (const std::string &define : defines) {
        args.push_back("-d");
        args.push_back(define);
    }
    args.push_back(server.PrinterUri(printer));
    args.push_back(SourcePath("tests/printerapp/" + testFile));
    return Run(args, output);
}

bool WaitForText(const std::string &path, const std::string &text, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const Bytes bytes = ReadFile(path);
        if (std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos)
            return true;
        usleep(100000);
    }
    return false;
}

// A printer and its changed defaults come back after a restart, a configured
// darkness of 0 included (PAPPL 1.3.1 does not save that one).
TEST(AppServerRestart, KeepsPrinterAndDefaults)
{
    AppServer server;
    SocketPrinter printer(server.Folder() + "/printer");
    ASSERT_TRUE(server.Start()) << server.Log();
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", printer.Uri()}, &output), 0) << output;
    ASSERT_EQ(RunIpptool(server, "vx", "set-defaults.test",
                         {"darkness=0", "media=iso_a5_148x210mm", "mediatype=stationery-heavyweight", "width=14800",
                          "length=21000"},
                         &output),
              0)
        << output;
    ASSERT_TRUE(WaitForText(server.StateFile(), "stationery-heavyweight", 10));
    ASSERT_TRUE(WaitForText(server.StateFile() + ".darkness", "1 0", 10));

    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Log();
    EXPECT_EQ(PrinterAttribute(server.Port(), "vx", "printer-darkness-configured"), "0");
    EXPECT_EQ(PrinterAttribute(server.Port(), "vx", "media-default"), "iso_a5_148x210mm");
    EXPECT_NE(PrinterAttribute(server.Port(), "vx", "media-col-default").find("stationery-heavyweight"),
              std::string::npos);

    // A job that names nothing prints with the kept defaults.
    const JobStatus job = PrintFile(server.Port(), "vx", OnePagePwg(server.Folder(), "iso_a5_148x210mm"),
                                    "image/pwg-raster");
    ASSERT_EQ(job.status, IPP_STATUS_OK);
    EXPECT_EQ(WaitForJob(server.Port(), "vx", job.jobId).state, IPP_JSTATE_COMPLETED);
    const vx::Stream stream = vxtest::DecodeChecked(printer.WaitForJob(1));
    vxtest::ExpectJobSettings(stream, {0, 2, 1, 3512, 4958});
}

// PAPPL 1.3.1 crashes on web pages without a footer and aborts its "Add
// Printer" page and `devices` without an Avahi daemon: none of that here.
TEST(AppServerWeb, PagesAndDeviceListWorkWithoutAvahi)
{
    AppServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", "file://" + server.Folder() + "?ext=vx"},
                             &output),
              0)
        << output;
    const std::string base = "http://localhost:" + std::to_string(server.Port());
    for (const char *page : {"/", "/addprinter", "/vx", "/vx/media", "/vx/printing", "/vx/jobs", "/config"}) {
        ASSERT_EQ(apptest::Run({"curl", "-sS", "-f", "-m", "30", base + page}, &output), 0) << page << ": " << output;
        EXPECT_NE(output.find("Brackwell VX-3000 printer application"), std::string::npos) << page;
    }
    EXPECT_EQ(server.Command({"devices"}, &output), 0) << output;
    EXPECT_TRUE(server.Running());

    // The "Add Printer" form adds a network printer.
    const std::string cookies = server.Folder() + "/cookies", form = server.Folder() + "/form.html";
    ASSERT_EQ(apptest::Run({"curl", "-sS", "-f", "-c", cookies, "-o", form, base + "/addprinter"}), 0);
    const Bytes html = ReadFile(form);
    const std::string text(html.begin(), html.end());
    const size_t at = text.find("name=\"session\" value=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string session = text.substr(at + 22, text.find('"', at + 22) - at - 22);
    ASSERT_EQ(apptest::Run({"curl", "-sS", "-b", cookies, "-o", "/dev/null", "-w", "%{http_code}", "--data-urlencode",
                   "session=" + session, "--data-urlencode", "printer_name=net", "--data-urlencode",
                   "device_uri=socket", "--data-urlencode", "hostname=127.0.0.1:9100", base + "/addprinter"},
                  &output),
              0);
    EXPECT_EQ(output, "302");
    EXPECT_EQ(PrinterAttribute(server.Port(), "net", "printer-make-and-model"), "Brackwell VX-3000");
}

// A printer that cannot be reached shows as offline; the job waits and prints
// when it comes back.
TEST(AppServerDevice, UnreachablePrinterShowsOfflineAndJobWaits)
{
    AppServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    const int port = FreeLoopbackPort();
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", "socket://127.0.0.1:" + std::to_string(port)},
                             &output),
              0)
        << output;
    // A spooled job waits for the device (a streamed raster job would hold its client).
    const std::string pdf = MakePdf(server.Folder(), "wait", 595, 842, {{{72, 72, 200, 100}}});
    const JobStatus waiting = PrintFile(server.Port(), "vx", pdf, "application/pdf");
    ASSERT_EQ(waiting.status, IPP_STATUS_OK);
    std::string reasons;
    for (int i = 0; i < 150 && reasons.find("offline") == std::string::npos; ++i) {
        usleep(100000);
        reasons = PrinterAttribute(server.Port(), "vx", "printer-state-reasons");
    }
    EXPECT_NE(reasons.find("offline"), std::string::npos) << reasons;

    SocketPrinter printer(server.Folder() + "/printer", -1, port);
    EXPECT_EQ(WaitForJob(server.Port(), "vx", waiting.jobId, 60).state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(PrinterAttribute(server.Port(), "vx", "printer-state-reasons"), "none");
}

// The printer hangs up mid-job: the job ends with the reason, the printer
// shows offline until the next job gets through.
TEST(AppServerDevice, PrinterHangingUpMidJobAbortsTheJob)
{
    AppServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    const int port = FreeLoopbackPort();
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", "socket://127.0.0.1:" + std::to_string(port)},
                             &output),
              0)
        << output;
    const std::string pdf =
        MakePdf(server.Folder(), "many", 595, 842, std::vector<std::vector<PointRect>>(6, {{72, 72, 400, 600}}));
    {
        SocketPrinter dropping(server.Folder() + "/dropping", 3000, port);
        const JobStatus job = PrintFile(server.Port(), "vx", pdf, "application/pdf");
        ASSERT_EQ(job.status, IPP_STATUS_OK);
        const JobStatus end = WaitForJob(server.Port(), "vx", job.jobId, 60);
        EXPECT_EQ(end.state, IPP_JSTATE_ABORTED);
        EXPECT_NE(end.reasons.find("printer-stopped"), std::string::npos) << end.reasons;
        EXPECT_NE(PrinterAttribute(server.Port(), "vx", "printer-state-reasons").find("offline"), std::string::npos);
    }
    SocketPrinter printer(server.Folder() + "/printer", -1, port);
    const JobStatus next = PrintFile(server.Port(), "vx", OnePagePwg(server.Folder()), "image/pwg-raster");
    ASSERT_EQ(next.status, IPP_STATUS_OK);
    EXPECT_EQ(WaitForJob(server.Port(), "vx", next.jobId).state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(vxtest::DecodeChecked(printer.WaitForJob(1)).pages.size(), 1u);
    EXPECT_EQ(PrinterAttribute(server.Port(), "vx", "printer-state-reasons"), "none");
}

// Listening beyond loopback without a PAM service for administration is refused.
TEST(AppServerAccess, NetworkListeningNeedsAuthService)
{
    AppServer server;
    EXPECT_FALSE(server.Start({"listen-hostname=0.0.0.0"}));
    const Bytes out = ReadFile(server.Folder() + "/server.out");
    EXPECT_NE(std::string(out.begin(), out.end()).find("auth-service"), std::string::npos);
}

// The project's ipptool files: what the printer promises, what it refuses,
// Print-Job and Cancel-Job.
TEST(AppServerIpp, ProjectTestFilesPass)
{
    AppServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    SocketPrinter printer(server.Folder() + "/printer");
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", printer.Uri()}, &output), 0) << output;
    const std::string pwg = OnePagePwg(server.Folder());
    for (const char *file : {"vx3000-attributes.test", "vx3000-validate-job.test", "vx3000-print-cancel.test"}) {
        const int status = apptest::Run({"ipptool", "-t", "-f", pwg, server.PrinterUri("vx"),
                                SourcePath(std::string("tests/printerapp/") + file)},
                               &output);
        EXPECT_EQ(status, 0) << file << "\n" << output;
    }
}

}  // namespace
