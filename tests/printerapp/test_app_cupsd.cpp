// The real client: a private CUPS scheduler adds the printer application as
// a driverless queue and prints a PDF with copies and A5 paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

#include "app_server.h"
#include "private_cupsd.h"
#include "raster_writer.h"
#include "stream_check.h"
#include "test_documents.h"

using namespace apptest;

namespace {

TEST(AppUnderCupsd, DriverlessQueuePrintsPdfWithCopiesOnA5)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "cupsd needs root";
    AppServer server;
    SocketPrinter printer(server.Folder() + "/printer");
    ASSERT_TRUE(server.Start()) << server.Log();
    std::string output;
    ASSERT_EQ(server.Command({"add", "-d", "vx", "-m", "vx3000", "-v", printer.Uri()}, &output), 0) << output;

    cupsqueue::PrivateCupsd cupsd(vxtest::FilterPath(), vxtest::SourcePath("tools/cupsqueue/vxcapture"));
    ASSERT_TRUE(cupsd.Running()) << cupsd.Log("cupsd.out") << cupsd.Log("error_log");
    // The queue reaches the app through CUPS's own ipp backend.
    std::filesystem::create_symlink("/usr/lib/cups/backend/ipp", cupsd.Folder() + "/serverbin/backend/ipp");
    ASSERT_EQ(cupsd.Client({"lpadmin", "-p", "app", "-E", "-v", server.PrinterUri("vx"), "-m", "everywhere"}, &output), 0)
        << output << cupsd.Log("error_log");

    // Three A5 pages, one rectangle each, 1 inch from the left, 2 from the top.
    const std::vector<std::vector<PointRect>> pages(3, {{72, 144, 144, 72}});
    const std::string pdf = MakePdf(server.Folder(), "cups", 419.53, 595.28, pages);
    ASSERT_EQ(cupsd.Client({"lp", "-d", "app", "-n", "2", "-o", "media=A5", pdf}, &output), 0) << output;

    const vx::Stream stream = vxtest::DecodeChecked(printer.WaitForJob(1, 120));
    ASSERT_TRUE(stream.settings.paperWidth.has_value()) << cupsd.Log("error_log").substr(0, 3000);
    EXPECT_EQ(vx::PaperName(*stream.settings.paperWidth, *stream.settings.paperHeight), "A5");
    // However CUPS chooses to make them, two copies of three pages come out.
    EXPECT_EQ(static_cast<int>(stream.pages.size()) * stream.settings.copies.value_or(0), 6);
    for (const vx::Page &page : stream.pages) {
        const InkBox ink = FindInk(page);
        EXPECT_NEAR(ink.left, 600, 16);
        EXPECT_NEAR(ink.top, 1200, 16);
        EXPECT_NEAR(ink.right - ink.left + 1, 1200, 16);
        EXPECT_NEAR(ink.bottom - ink.top + 1, 600, 16);
    }
    // CUPS's ipp backend waits for the app's job to finish before CUPS's completes.
    for (int i = 0; i < 600 && output.find("app-1") == std::string::npos; ++i) {
        usleep(100000);
        cupsd.Client({"lpstat", "-W", "completed", "-o", "app"}, &output);
    }
    EXPECT_NE(output.find("app-1"), std::string::npos) << output;
    RecordProperty("copies_in_stream", stream.settings.copies.value_or(0));
    RecordProperty("pages_in_stream", static_cast<int>(stream.pages.size()));
}

}  // namespace
