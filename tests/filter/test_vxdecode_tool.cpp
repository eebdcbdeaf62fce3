// The vxdecode command on hostile streams: pictures capped (with a message
// and a way to lift the cap), memory bounded by one line, grammar errors as
// exit status 2, and pictures that cannot be written leaving nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "raster_writer.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

const Bytes kInit = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};
const Bytes kPage = {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00, 0x1B, 0x24, 0x42};

// Job start and a settings block for a paper of w x h dots (one copy).
Bytes Head(uint16_t w, uint16_t h)
{
    return Concat({kInit,
                   {0x1C, 0x16, 0x01, 0x42, 0x11, 0x1C, 0x16, 0x02, 0x42, 0x12, 0x1C, 0x16, 0x03, 0x42, 0x10},
                   {0x1B, 0x26, 0x41, 0x01, 0x00, 0x01},
                   {0x1B, 0x78, uint8_t(w), uint8_t(w >> 8), 0x1B, 0x79, uint8_t(h), uint8_t(h >> 8)},
                   {0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00},
                   {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x49, 0x25}});
}

Bytes EmptyPages(size_t count)
{
    Bytes pages;
    pages.reserve(count * kPage.size());
    for (size_t i = 0; i < count; ++i)
        pages.insert(pages.end(), kPage.begin(), kPage.end());
    return pages;
}

using ToolResult = ProgramOutput;

// Runs vxdecode on a stream file in a fresh folder (its working folder).
ToolResult RunVxdecode(const Bytes &stream, std::vector<std::string> args, const std::string &folder,
                       uint64_t addressSpaceLimit = 0, uint64_t fileSizeLimit = 0)
{
    fs::create_directories(folder);
    const std::string input = folder + "/../" + fs::path(folder).filename().string() + ".vx";
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                                 static_cast<std::streamsize>(stream.size()));
    args.insert(args.begin(), VXDECODE_PATH);
    args.push_back(input);
    ProgramCall call;
    call.args = std::move(args);
    call.folder = folder;
    call.stdoutPath = input + ".out";
    call.stderrPath = input + ".err";
    call.addressSpaceLimit = addressSpaceLimit;
    call.fileSizeLimit = fileSizeLimit;
    return RunAndRead(call);
}

std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct CapCase {
    const char *name;
    Bytes stream;
    std::vector<std::string> options;
    size_t pictures;       // files drawn
    const char *message;   // on standard error; "" for none
};
void PrintTo(const CapCase &c, std::ostream *os) { *os << c.name; }

class PictureCap : public testing::TestWithParam<CapCase> {};

TEST_P(PictureCap, DrawsUpToTheCapAndSaysSo)
{
    const CapCase &c = GetParam();
    const std::string folder = ScratchPath(std::string("cap-") + c.name);
    std::vector<std::string> args = {"-o", "page"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult result = RunVxdecode(c.stream, args, folder);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(folder).size(), c.pictures);
    if (*c.message) {
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    VxDecodeTool, PictureCap,
    testing::Values(
        // The reported 65535 x 65535 dot paper: 537 MB and seconds a page before.
        CapCase{"HugePaperAndTenPages", Concat({Head(65535, 65535), EmptyPages(11)}), {}, 0,
                "the paper of 65535 x 65535 dots is over the limit of 268435456 dots a picture"},
        CapCase{"PaperOverALoweredLimit", Concat({Head(200, 200), EmptyPages(2)}), {"--max-picture-dots", "39999"}, 0,
                "over the limit of 39999 dots"},
        CapCase{"DotLimitLifted", Concat({Head(200, 200), EmptyPages(2)}), {"--max-picture-dots", "0"}, 2, ""},
        // The reported 100,000 empty pages (29 minutes before).
        CapCase{"HundredThousandEmptyPages", Concat({Head(64, 64), EmptyPages(100000)}), {}, 100,
                "99900 pages not drawn: at most 100 pictures are drawn"},
        CapCase{"PictureCountLowered", Concat({Head(64, 64), EmptyPages(5)}), {"--max-pictures", "2", "--pbm"}, 4,
                "3 pages not drawn"},
        CapCase{"PictureCountLifted", Concat({Head(64, 64), EmptyPages(150)}), {"--max-pictures", "0"}, 150, ""}),
    [](const testing::TestParamInfo<CapCase> &info) { return std::string(info.param.name); });

// Frames made only of repeat runs: 4 MB of line from every 64 KB of stream.
// 256 of them decode to 1 GB; the decoder holds one line at a time.
TEST(VxDecodeTool, RepeatRunFramesNeedOneLineOfMemory)
{
    Bytes frame = {0x1B, 0x2A, 0x41, 0x02, 0xFE, 0xFF};
    for (int i = 0; i < 32767; ++i) {
        frame.push_back(0x82);
        frame.push_back(0xAA);
    }
    Bytes stream = Concat({Head(4960, 7016), {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00}});
    for (int i = 0; i < 256; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), {0x1B, 0x24, 0x42});
    const ToolResult result = RunVxdecode(stream, {}, ScratchPath("repeats"), 96ull << 20);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("page 1: 256 line frames, 0 blank lines, widest line 4161409 bytes"), std::string::npos)
        << result.out;
}

struct GrammarExit {
    const char *name;
    Bytes stream;
    const char *message;
};
void PrintTo(const GrammarExit &c, std::ostream *os) { *os << c.name; }

class StrictExit : public testing::TestWithParam<GrammarExit> {};

// Streams a printer must never get exit 2 with the offset; no picture of the
// page the error is in is left.
TEST_P(StrictExit, ExitsTwoWithOffset)
{
    const GrammarExit &c = GetParam();
    const std::string folder = ScratchPath(std::string("strict-") + c.name);
    const ToolResult result = RunVxdecode(c.stream, {"-o", "page"}, folder);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    for (const std::string &name : FilesIn(folder))
        EXPECT_EQ(name, "page-1.png");  // only pages that ended before the error
}

Bytes SettingsOnly(uint16_t w, uint16_t h)
{
    const Bytes head = Head(w, h);
    return Bytes(head.begin() + kInit.size(), head.end());
}

Bytes WrongCopies()
{
    Bytes stream = Concat({Head(64, 64), kPage});
    stream[Head(64, 64).size() - 1] ^= 0x10;
    return stream;
}

INSTANTIATE_TEST_SUITE_P(
    VxDecodeTool, StrictExit,
    testing::Values(GrammarExit{"Empty", {}, "offset 0: empty stream"},
                    GrammarExit{"WrongCopiesCheck", WrongCopies(), "offset 48: copies command's check value"},
                    GrammarExit{"PagesWithoutJobStart", SettingsOnly(64, 64),
                                "offset 0: stream does not begin with the job start command"},
                    GrammarExit{"PagesWithoutSettings", Concat({kInit, kPage}), "offset 12: page without the whole"},
                    GrammarExit{"SettingsAfterPages", Concat({Head(64, 64), kPage, SettingsOnly(64, 64)}),
                                "offset 67: paper weight command after pages"},
                    GrammarExit{"CutInSecondPage", Concat({Head(64, 64), kPage, {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00, 0x1B, 0x2A, 0x42, 0x01, 0x00}}),
                                "offset 81: stream ends inside a page"}),
    [](const testing::TestParamInfo<GrammarExit> &info) { return std::string(info.param.name); });

struct WriteFailure {
    const char *name;
    std::string prefix;         // relative to the run's folder
    const char *madeFirst;      // a folder made before the run, "" for none
    uint64_t fileSizeLimit;     // 0 for none
    const char *reason;
};
void PrintTo(const WriteFailure &c, std::ostream *os) { *os << c.name; }

class PictureNotWritten : public testing::TestWithParam<WriteFailure> {};

// The reason is given, the run fails, and no file (empty or partial) is left.
TEST_P(PictureNotWritten, SaysWhyAndLeavesNothing)
{
    const WriteFailure &c = GetParam();
    const std::string folder = ScratchPath(std::string("unwritable-") + c.name);
    fs::create_directories(folder);
    if (*c.madeFirst)
        fs::create_directories(folder + "/" + c.madeFirst);
    const ToolResult result =
        RunVxdecode(Concat({Head(640, 640), EmptyPages(3)}), {"-o", c.prefix, "--pbm", "--no-png"}, folder, 0,
                    c.fileSizeLimit);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(FilesIn(folder), (*c.madeFirst ? std::vector<std::string>{c.madeFirst} : std::vector<std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(
    VxDecodeTool, PictureNotWritten,
    testing::Values(WriteFailure{"MissingFolder", "nowhere/page", "", 0,
                                 "cannot write nowhere/page-1.pbm: No such file or directory"},
                    WriteFailure{"NameTakenByFolder", "page", "page-1.pbm", 0, "cannot write page-1.pbm: Is a directory"},
                    // 51 KB of picture against a 16 KB file size limit: the disk is full.
                    WriteFailure{"FileTooLarge", "page", "", 16384, "cannot write page-1.pbm: File too large"}),
    [](const testing::TestParamInfo<WriteFailure> &info) { return std::string(info.param.name); });

}  // namespace
