// The line encoder and frame, byte for byte, and the check value of the copies command.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "job_state.h"
#include "line_encoder.h"
#include "printer_commands.h"
#include "raster_writer.h"
#include "vxstream.h"

void PrintTo(EncoderPath path, std::ostream *os)
{
    *os << EncoderPathName(path);
}

using vxtest::Bytes;
using vxtest::Concat;
using vxtest::Hex;

namespace {

Bytes ParseHex(const std::string &text)
{
    Bytes bytes;
    unsigned value;
    int used;
    for (const char *at = text.c_str(); sscanf(at, "%x%n", &value, &used) == 1; at += used)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Runs fn with standard output captured into the returned bytes.
template <typename Fn>
Bytes CaptureStdout(Fn fn)
{
    fflush(stdout);
    FILE *capture = tmpfile();
    const int saved = dup(1);
    dup2(fileno(capture), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    Bytes bytes;
    rewind(capture);
    for (int c; (c = fgetc(capture)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(capture);
    return bytes;
}

// The job's buffers and line state as a test found them, put back when it ends: the tests point
// szRasterBuf and szCompressBuf at their own storage, which is gone afterwards.
class JobBuffersRestored {
public:
    JobBuffersRestored()
        : raster_(szRasterBuf), compress_(szCompressBuf), feed_(gFeed), marginLeft_(gMarginLeft) {}
    ~JobBuffersRestored()
    {
        szRasterBuf = raster_;
        szCompressBuf = compress_;
        gFeed = feed_;
        gMarginLeft = marginLeft_;
    }
    JobBuffersRestored(const JobBuffersRestored &) = delete;
    JobBuffersRestored &operator=(const JobBuffersRestored &) = delete;

private:
    unsigned char *raster_;
    unsigned char *compress_;
    int32_t feed_;
    uint32_t marginLeft_;
};

// Tests of the line sender, which works on the job's buffers.
class LineSender : public testing::Test {
    JobBuffersRestored restored_;
};

// Sends one line through the job's encoder buffer; call it from a test that restores the buffers.
Bytes FrameOf(const Bytes &line)
{
    Bytes buffer(2 * line.size() + 2);
    szCompressBuf = buffer.data();
    return CaptureStdout([&] { CompressDataAndSend(line.data(), static_cast<uint32_t>(line.size())); });
}

Bytes Repeat(size_t count, uint8_t value)
{
    return Bytes(count, value);
}

Bytes Distinct(size_t count)
{
    Bytes line(count);
    for (size_t i = 0; i < count; ++i)
        line[i] = static_cast<uint8_t>(i % 251);
    return line;
}

struct FrameCase {
    const char *name;
    Bytes line;
    std::string frame;
};
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }


class EncoderFrames : public testing::TestWithParam<FrameCase> {
    JobBuffersRestored restored_;
};

const EncoderPath kAllPaths[] = {EncoderPath::Portable, EncoderPath::Sse2, EncoderPath::Avx2};

// The frame through EncodeLine, and the payload through every path that runs.
TEST_P(EncoderFrames, WholeFrameIsExact)
{
    const Bytes frame = ParseHex(GetParam().frame);
    EXPECT_EQ(Hex(FrameOf(GetParam().line)), Hex(frame));
    const Bytes &line = GetParam().line;
    for (EncoderPath path : kAllPaths) {
        if (!EncoderPathRuns(path))
            continue;
        Bytes payload(2 * line.size());
        payload.resize(EncodeLineWith(path, line.data(), static_cast<uint32_t>(line.size()), payload.data()));
        EXPECT_EQ(Hex(payload), Hex(Bytes(frame.begin() + 6, frame.end()))) << EncoderPathName(path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineEncoder, EncoderFrames,
    testing::Values(
        FrameCase{"WorkedExample", ParseHex("FF FF 00 00 00 00 00 12 34 56 FF FF"),
                  "1B 2A 41 02 0A 00 01 00 00 FC FF 00 ED 01 CB A9"},
        FrameCase{"AllWhite", ParseHex("FF FF FF FF"), "1B 2A 41 02 00 00"},
        FrameCase{"OneByte", ParseHex("AA"), "1B 2A 41 02 02 00 00 55"},
        FrameCase{"TwoBytes", ParseHex("AA BB"), "1B 2A 41 02 03 00 01 55 44"},
        FrameCase{"ThreeEqual", ParseHex("AA AA AA"), "1B 2A 41 02 02 00 FE 55"},
        FrameCase{"FourEqual", ParseHex("AA AA AA AA"), "1B 2A 41 02 04 00 FE 55 00 55"},
        FrameCase{"FiveEqual", ParseHex("AA AA AA AA AA"), "1B 2A 41 02 04 00 FD 55 00 55"},
        FrameCase{"ThreeDistinct", ParseHex("AA BB CC"), "1B 2A 41 02 05 00 00 55 01 44 33"},
        FrameCase{"FourDistinct", ParseHex("AA BB CC DD"), "1B 2A 41 02 06 00 01 55 44 01 33 22"},
        FrameCase{"PairThenOther", ParseHex("AA AA BB"), "1B 2A 41 02 05 00 00 55 01 55 44"},
        FrameCase{"LongRunThenOther", Concat({Repeat(200, 0x00), {0xAB}}),
                  "1B 2A 41 02 06 00 82 FF B8 FF 00 54"},
        FrameCase{"WhiteInsideKept", ParseHex("00 FF FF 00 FF"), "1B 2A 41 02 06 00 01 FF 00 01 00 FF"},
        FrameCase{"Run127ThenOther", Concat({Repeat(127, 0x00), {0x12}}),
                  "1B 2A 41 02 04 00 82 FF 00 ED"},
        FrameCase{"Run128ThenOther", Concat({Repeat(128, 0x00), {0x12}}),
                  "1B 2A 41 02 05 00 82 FF 01 FF ED"},
        FrameCase{"LeftMarginAsRepeat", ParseHex("FF FF FF FF 0F"), "1B 2A 41 02 04 00 FD 00 00 F0"}),
    [](const testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(LineEncoder, LiteralStretchSplitsAt127ThenOneThenTwo)
{
    const Bytes line = Distinct(130);
    Bytes payload(2 * line.size());
    ASSERT_EQ(EncodeLine(line.data(), 130, payload.data()), 133u);
    EXPECT_EQ(payload[0], 0x7E);
    EXPECT_EQ(payload[128], 0x00);  // one-byte literal
    EXPECT_EQ(payload[130], 0x01);  // final two-byte literal
}

TEST_F(LineSender, LengthFieldCarriesHighByte)
{
    const Bytes frame = FrameOf(Distinct(296));  // 296 bytes + 4 control bytes
    ASSERT_GE(frame.size(), 6u);
    EXPECT_EQ(frame[4], 0x2C);
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame.size(), 306u);
}

TEST_F(LineSender, PayloadTooLongForLengthFieldWritesNothing)
{
    // 66000 bytes with no three equal in a row encode to about 66520 bytes.
    Bytes line(66000);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<uint8_t>(i % 2 ? 0x55 : 0x0F);
    testing::internal::CaptureStderr();
    Bytes out;
    Bytes buffer(2 * line.size());
    szCompressBuf = buffer.data();
    bool sent = true;
    out = CaptureStdout([&] { sent = CompressDataAndSend(line.data(), static_cast<uint32_t>(line.size())); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sent);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find("ERROR:"), std::string::npos);
}

TEST_F(LineSender, PendingBlankLinesPrecedeTheFrameAndAreCleared)
{
    Bytes line = ParseHex("AA FF");
    Bytes buffer(8);
    szRasterBuf = line.data();
    szCompressBuf = buffer.data();
    gMarginLeft = 0;
    gFeed = 3;
    cups_page_header2_t header = vxtest::MakeHeader(16, 1);
    const Bytes out = CaptureStdout([&] { SendOneLineData(header); });
    EXPECT_EQ(Hex(out), "1B 2A 42 01 00 1B 2A 42 01 00 1B 2A 42 01 00 1B 2A 41 02 02 00 00 55");
    EXPECT_EQ(gFeed, 0);
}

// A write that a signal interrupts returns short (or fails with EINTR): the
// rest must follow, in order, or the printer gets a stream with a hole in it.
// Frames far larger than the socket's buffer go to a slow reader while a
// timer interrupts the writes every 200 microseconds.
TEST_F(LineSender, InterruptedWritesStillSendWholeFrames)
{
    Bytes line(60000);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<uint8_t>(i * 7 % 251);
    Bytes buffer(2 * line.size());
    szCompressBuf = buffer.data();
    const Bytes frame = CaptureStdout([&] { CompressDataAndSend(line.data(), static_cast<uint32_t>(line.size())); });
    ASSERT_GT(frame.size(), line.size());

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    constexpr int kFrames = 20;
    Bytes received;
    std::thread reader([&] {
        unsigned char chunk[700];
        for (;;) {
            const ssize_t got = read(pair[1], chunk, sizeof chunk);
            if (got > 0)
                received.insert(received.end(), chunk, chunk + got);
            else if (got == 0 || errno != EINTR)
                return;
            usleep(20);
        }
    });
    struct sigaction quiet = {}, saved = {};
    quiet.sa_handler = [](int) {};  // no SA_RESTART: the write returns early
    sigaction(SIGALRM, &quiet, &saved);
    const itimerval every = {{0, 200}, {0, 200}}, off = {};
    setitimer(ITIMER_REAL, &every, nullptr);
    fflush(stdout);
    const int savedOut = dup(1);
    dup2(pair[0], 1);
    bool sent = true;
    for (int i = 0; i < kFrames; ++i)
        sent = CompressDataAndSend(line.data(), static_cast<uint32_t>(line.size())) && sent;
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    dup2(savedOut, 1);
    close(savedOut);
    close(pair[0]);
    reader.join();
    close(pair[1]);

    EXPECT_TRUE(sent);
    ASSERT_EQ(received.size(), kFrames * frame.size());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), received.begin() + i * frame.size())) << "frame " << i;
}

// Random lines with long and short runs: the payload decodes back to the
// complemented, right-trimmed line, stays within 2 bytes per line byte and
// never uses the control bytes the printer does not know.
TEST(LineEncoder, RandomLinesDecodeBack)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 2000; ++round) {
        Bytes line(1 + random() % 400);
        for (size_t i = 0; i < line.size();) {
            const uint8_t value = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 8);
            const size_t run = std::min<size_t>(line.size() - i, 1 + (random() % 3 ? random() % 3 : random() % 300));
            std::fill_n(line.begin() + i, run, value);
            i += run;
        }
        size_t end = line.size();
        while (end > 0 && line[end - 1] == 0xFF)
            --end;
        Bytes expected(line.begin(), line.begin() + end);
        for (uint8_t &b : expected)
            b = static_cast<uint8_t>(~b);
        for (EncoderPath path : kAllPaths) {
            if (!EncoderPathRuns(path))
                continue;
            Bytes payload(2 * line.size());
            const size_t length = EncodeLineWith(path, line.data(), static_cast<uint32_t>(line.size()), payload.data());
            ASSERT_LE(length, 2 * line.size());
            Bytes decoded;
            vx::DecodeError error;
            ASSERT_TRUE(vx::DecodePayload(payload.data(), length, decoded, error)) << error.message;
            ASSERT_EQ(Hex(decoded), Hex(expected)) << EncoderPathName(path) << " line " << Hex(line);
        }
    }
}

// Lines that exercise the vector paths' edges: lengths around 16 and 32
// bytes, runs and literal stretches around 127, ink up to the line's last
// byte (where vector loads would pass the line), repeats of two, long white.
std::vector<Bytes> StructuredLines()
{
    std::vector<Bytes> lines;
    const uint8_t kFill[] = {0x00, 0xFF, 0xAA};
    for (size_t n = 0; n <= 70; ++n) {
        for (uint8_t fill : kFill)
            lines.push_back(Repeat(n, fill));
        lines.push_back(Distinct(n));
        Bytes pairs(n);  // AA AA BB BB ...: never three equal
        for (size_t i = 0; i < n; ++i)
            pairs[i] = static_cast<uint8_t>(0x10 + i / 2 % 2);
        lines.push_back(pairs);
        Bytes inkAtEnd(n, 0xFF);  // white, with ink in the last byte
        if (n)
            inkAtEnd.back() = 0x3C;
        lines.push_back(inkAtEnd);
    }
    for (size_t run : {125, 126, 127, 128, 129, 130, 254, 255, 256, 257, 300}) {
        lines.push_back(Concat({Repeat(run, 0x00), {0x12}}));
        lines.push_back(Concat({{0x12}, Repeat(run, 0x00), {0x12, 0x34}}));
        lines.push_back(Concat({Distinct(run), Repeat(5, 0x07), Distinct(3)}));
        lines.push_back(Concat({Distinct(run), {0x42, 0x42}}));
    }
    for (size_t margin : {0, 1, 12, 31, 32, 33, 64})  // a left margin, then text-like strokes
        for (size_t tail : {0, 1, 2, 3, 33, 34, 35, 40}) {
            Bytes line = Concat({Repeat(margin, 0xFF), Distinct(7), Repeat(9, 0xFF), {0x00, 0x00},
                                 Repeat(3, 0xC3), Distinct(40), Repeat(tail, 0xFF)});
            lines.push_back(line);
        }
    return lines;
}

// Random lines: runs of random length and a few values, so that runs, pairs
// and literal stretches of every length meet at every offset.
std::vector<Bytes> RandomLines(unsigned seed, size_t count, size_t longest)
{
    std::mt19937 random(seed);
    std::vector<Bytes> lines;
    for (size_t round = 0; round < count; ++round) {
        Bytes line(random() % (longest + 1));
        const unsigned values = 2 + random() % 200;
        for (size_t i = 0; i < line.size();) {
            const uint8_t value = static_cast<uint8_t>(random() % 5 == 0 ? 0xFF : random() % values);
            const size_t run = std::min<size_t>(line.size() - i, 1 + (random() % 4 ? random() % 3 : random() % 300));
            std::fill_n(line.begin() + i, run, value);
            i += run;
        }
        lines.push_back(line);
    }
    return lines;
}

// Lines followed by white, as most lines of a page are (the vector paths
// read those straight from their bytes, and the white after the line must
// not end a literal or carry a run): a left margin, literals of every
// length up to past one vector before a run, runs that take the line's last
// bytes, random text, then white tails around a vector long.
std::vector<Bytes> WhiteEndedLines(unsigned seed, size_t count)
{
    std::vector<Bytes> bodies;
    for (size_t literal = 1; literal <= 34; ++literal)
        bodies.push_back(Concat({Distinct(literal), Repeat(5, 0x07), Distinct(2)}));
    for (size_t run : {3, 4, 5, 6, 30, 31, 32, 33, 34, 62, 63, 64, 65, 126, 127, 128, 129})
        bodies.push_back(Concat({Distinct(3), Repeat(run, 0x00)}));
    for (size_t last : {1, 2, 3})  // a literal ending where the white begins
        bodies.push_back(Concat({Repeat(4, 0x00), Distinct(last)}));
    std::mt19937 random(seed);
    for (Bytes &line : RandomLines(seed, count, 300))
        if (!line.empty())
            bodies.push_back(std::move(line));
    std::vector<Bytes> lines;
    for (const Bytes &body : bodies) {
        const size_t margin = random() % 3 ? random() % 140 : 0;
        const size_t tail = 30 + random() % 60;
        lines.push_back(Concat({Repeat(margin, 0xFF), body, Repeat(tail, 0xFF)}));
    }
    return lines;
}

class EncoderPaths : public testing::TestWithParam<EncoderPath> {};

// Each path writes the portable encoder's bytes. Line and payload sit in
// buffers of exactly their size, so that a sanitizer build catches a path
// that reads or writes past them.
TEST_P(EncoderPaths, WriteThePortableBytes)
{
    const EncoderPath path = GetParam();
    if (!EncoderPathRuns(path))
        GTEST_SKIP() << EncoderPathName(path) << " does not run here";
    std::vector<Bytes> lines = StructuredLines();
    for (Bytes &line : RandomLines(1111, 3000, 700))
        lines.push_back(std::move(line));
    for (Bytes &line : RandomLines(2222, 20, 40000))
        lines.push_back(std::move(line));
    for (Bytes &line : WhiteEndedLines(3333, 3000))
        lines.push_back(std::move(line));
    for (const Bytes &line : lines) {
        const uint32_t n = static_cast<uint32_t>(line.size());
        const std::unique_ptr<unsigned char[]> input(new unsigned char[n]);
        std::copy(line.begin(), line.end(), input.get());
        Bytes expected(2 * n);
        expected.resize(EncodeLineWith(EncoderPath::Portable, input.get(), n, expected.data()));
        const std::unique_ptr<unsigned char[]> out(new unsigned char[2 * n]);
        const size_t length = EncodeLineWith(path, input.get(), n, out.get());
        ASSERT_EQ(Hex(Bytes(out.get(), out.get() + length)), Hex(expected)) << "line " << Hex(line);
    }
}

// The white-end trim of each path, which is also the blank-line test: in a
// stretch of any length up to past five vectors, in a buffer of exactly that
// length, the last byte other than white (0x00, or 0xFE and 0x7F, one bit
// short) is found wherever it is, alone or after ink further left.
class WhiteTestPaths : public testing::TestWithParam<EncoderPath> {};

TEST_P(WhiteTestPaths, FindTheLastNonWhiteByte)
{
    const EncoderPath path = GetParam();
    if (!EncoderPathRuns(path))
        GTEST_SKIP() << EncoderPathName(path) << " does not run here";
    for (size_t count = 0; count <= 300; ++count) {
        const std::unique_ptr<unsigned char[]> bytes(new unsigned char[count + 1]);
        std::fill_n(bytes.get(), count, 0xFF);
        bytes[count] = 0x00;  // just past the stretch: never part of it
        ASSERT_EQ(TrimmedLengthWith(path, bytes.get(), count), 0u) << count << " white bytes";
        for (size_t at = 0; at < count; ++at) {
            for (const unsigned char ink : {0x00, 0xFE, 0x7F}) {
                bytes[at] = ink;
                ASSERT_EQ(TrimmedLengthWith(path, bytes.get(), count), at + 1) << "byte " << at << " of " << count;
                if (at > 0) {
                    bytes[0] = 0x00;
                    ASSERT_EQ(TrimmedLengthWith(path, bytes.get(), count), at + 1)
                        << "byte " << at << " of " << count << " after ink at 0";
                    bytes[0] = 0xFF;
                }
                bytes[at] = 0xFF;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineEncoder, WhiteTestPaths, testing::ValuesIn(kAllPaths),
                         [](const testing::TestParamInfo<EncoderPath> &info) {
                             return std::string(EncoderPathName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(LineEncoder, EncoderPaths,
                         testing::Values(EncoderPath::Sse2, EncoderPath::Avx2),
                         [](const testing::TestParamInfo<EncoderPath> &info) {
                             return std::string(EncoderPathName(info.param));
                         });

TEST(LineEncoder, TakesTheFastestPathTheProcessorRuns)
{
    const EncoderPath fastest = FastestEncoderPath();
    EXPECT_TRUE(EncoderPathRuns(fastest));
    EXPECT_TRUE(EncoderPathRuns(EncoderPath::Portable));
#if defined(__x86_64__)
    EXPECT_TRUE(EncoderPathRuns(EncoderPath::Sse2));
    EXPECT_EQ(fastest, __builtin_cpu_supports("avx2") ? EncoderPath::Avx2 : EncoderPath::Sse2);
#else
    EXPECT_EQ(fastest, EncoderPath::Portable);
#endif
}

TEST(CopiesCheckValue, IsCrc16Xmodem)
{
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(cyg_crc16(digits, 9), 0x31C3);
    EXPECT_EQ(cyg_crc16(digits, 0), 0);
    EXPECT_EQ(cyg_crc16(digits, -5), 0);
    const unsigned char one = 0x01, last = 0xFF;
    EXPECT_EQ(cyg_crc16(&one, 1), 0x1021);
    EXPECT_EQ(cyg_crc16(&last, 1), 0x1EF0);
}

}  // namespace
