// print_via_queue (./run.sh --queue) as a user runs it: hostile document
// names and options reach lp as they are and start nothing; a failed job is
// reported with the scheduler's reasons and a non-zero exit status; and
// ./run.sh refuses a second run while one is writing into out/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "raster_writer.h"
#include "stream_check.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using ToolRun = ProgramOutput;

// Runs a program with an argument vector in a folder of its own.
ToolRun RunIn(const std::string &folder, std::vector<std::string> args)
{
    ProgramCall call;
    call.args = std::move(args);
    call.folder = folder;
    call.stdoutPath = folder + ".out";
    call.stderrPath = folder + ".err";
    return RunAndRead(call);
}

ToolRun PrintViaQueue(const std::string &folder, const std::string &document, const std::vector<std::string> &options)
{
    std::vector<std::string> args = {PRINT_VIA_QUEUE_PATH, FilterPath(), SourcePath("filter/vx3000.ppd"),
                                     SourcePath("tools/cupsqueue/vxcapture"), document, folder + "/job.vx"};
    args.insert(args.end(), options.begin(), options.end());
    return RunIn(folder, args);
}

std::vector<std::string> Injected(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind("INJECTED", 0) == 0)
            found.push_back(entry.path());
    return found;
}

class QueueTool : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "cupsd needs root";
    }
};

struct HostileCase {
    const char *name;
    std::string fileName;               // the document's name in the run's folder
    std::vector<std::string> options;
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class HostileInput : public QueueTool, public testing::WithParamInterface<HostileCase> {};

// The job prints and no shell ever sees the name or the option: no file
// named INJECTED… appears anywhere the command could have run.
TEST_P(HostileInput, StartsNothing)
{
    const HostileCase &c = GetParam();
    const std::string folder = ScratchPath(std::string("queue-") + c.name);
    fs::create_directories(folder);
    const std::string document = folder + "/" + c.fileName;
    fs::copy_file(SourcePath("tests/filter/fixtures/a5-square.ps"), document);
    const ToolRun run = PrintViaQueue(folder, document, c.options);
    EXPECT_EQ(Injected(folder), std::vector<std::string>{}) << run.err;
    EXPECT_TRUE(Injected(SourcePath("")).empty());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(": completed"), std::string::npos) << run.out;
    EXPECT_EQ(DecodeChecked(ReadFileBytes(folder + "/job.vx")).pages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    QueueTool, HostileInput,
    testing::Values(HostileCase{"QuoteInName", "x';touch INJECTED;'.ps", {}},
                    HostileCase{"CommandSubstitutionInName", "$(touch INJECTED2).ps", {}},
                    HostileCase{"NameLikeAnOption", "-o media=A5 INJECTED3.ps", {}},
                    HostileCase{"QuoteInOption", "plain.ps", {"-o", "PrintDensity=4';touch INJECTED4;'"}},
                    HostileCase{"BackquoteInOption", "plain.ps", {"-t", "`touch INJECTED5`"}}),
    [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

// CUPS cannot convert a broken PDF: the scheduler stops the job, and the tool
// says so with its reasons instead of reporting zero pages as success.
TEST_F(QueueTool, FailedJobIsReportedWithItsReason)
{
    const std::string folder = ScratchPath("queue-garbage");
    fs::create_directories(folder);
    const std::string document = folder + "/garbage.pdf";
    std::ofstream(document) << "%PDF-1.4\nthis is not a PDF at all\n%%EOF\n";
    const ToolRun run = PrintViaQueue(folder, document, {});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("job vx3000-1 stopped (job-completed-with-errors"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("trailer"), std::string::npos) << run.err;  // the filter's own words
    EXPECT_FALSE(fs::exists(folder + "/job.vx"));
}

struct CaptureCase {
    const char *name;
    const char *folder;  // below the run's scratch folder; the capture folder made when it is "ok"
    int exitCode;
};
void PrintTo(const CaptureCase &c, std::ostream *os) { *os << c.name; }

class CaptureBackend : public testing::TestWithParam<CaptureCase> {};

// The capture backend fails the job (status 1) when the stream cannot be
// saved whole, instead of handing CUPS a partial file as success.
TEST_P(CaptureBackend, ExitStatusTellsWhetherTheStreamWasSaved)
{
    const CaptureCase &c = GetParam();
    const std::string root = ScratchPath(std::string("capture-") + c.name);
    fs::create_directories(root + "/ok");
    const std::string input = root + "/job-input";
    std::ofstream(input) << "stream bytes";
    const ToolRun run = RunIn(root, {"/usr/bin/env", "DEVICE_URI=vxcapture:" + root + "/" + c.folder,
                                     SourcePath("tools/cupsqueue/vxcapture"), "7", "user", "title", "1", "", input});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::string saved = root + "/" + c.folder + "/job-7.vx";
    EXPECT_EQ(fs::exists(saved), c.exitCode == 0);
    if (c.exitCode == 0) {
        EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(input));
    }
}

INSTANTIATE_TEST_SUITE_P(QueueTool, CaptureBackend,
                         testing::Values(CaptureCase{"Saved", "ok", 0}, CaptureCase{"FolderMissing", "missing", 1}),
                         [](const testing::TestParamInfo<CaptureCase> &info) { return std::string(info.param.name); });

// Two runs would share out/NAME.vx and its pictures: the second is refused.
TEST(RunScript, RefusesASecondRunAtOnce)
{
    fs::create_directories(SourcePath("out"));
    const int lock = open(SourcePath("out/.run.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "a ./run.sh is running";
    const std::string folder = ScratchPath("second-run");
    fs::create_directories(folder);
    const ToolRun run = RunIn(folder, {SourcePath("run.sh"), "--queue"});
    close(lock);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("run.sh: another ./run.sh is writing into out/"), std::string::npos) << run.err;
}

}  // namespace
