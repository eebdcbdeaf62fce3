// The line encoder and frame, byte for byte, and the check value of the copies command.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>

#include "job_state.h"
#include "line_encoder.h"
#include "printer_commands.h"
#include "raster_writer.h"
#include "vxstream.h"

using vxtest::Bytes;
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

TEST_P(EncoderFrames, WholeFrameIsExact)
{
    EXPECT_EQ(Hex(FrameOf(GetParam().line)), Hex(ParseHex(GetParam().frame)));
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
        FrameCase{"LongRunThenOther", vxtest::Concat({Repeat(200, 0x00), {0xAB}}),
                  "1B 2A 41 02 06 00 82 FF B8 FF 00 54"},
        FrameCase{"WhiteInsideKept", ParseHex("00 FF FF 00 FF"), "1B 2A 41 02 06 00 01 FF 00 01 00 FF"},
        FrameCase{"Run127ThenOther", vxtest::Concat({Repeat(127, 0x00), {0x12}}),
                  "1B 2A 41 02 04 00 82 FF 00 ED"},
        FrameCase{"Run128ThenOther", vxtest::Concat({Repeat(128, 0x00), {0x12}}),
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
        Bytes payload(2 * line.size());
        const size_t length = EncodeLine(line.data(), static_cast<uint32_t>(line.size()), payload.data());
        ASSERT_LE(length, 2 * line.size());

        Bytes decoded;
        vx::DecodeError error;
        ASSERT_TRUE(vx::DecodePayload(payload.data(), length, decoded, error)) << error.message;
        size_t end = line.size();
        while (end > 0 && line[end - 1] == 0xFF)
            --end;
        Bytes expected(line.begin(), line.begin() + end);
        for (uint8_t &b : expected)
            b = static_cast<uint8_t>(~b);
        ASSERT_EQ(Hex(decoded), Hex(expected)) << "line " << Hex(line);
    }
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
