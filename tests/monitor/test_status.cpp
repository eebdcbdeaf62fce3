// Status words, network identity and the texts made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "protocol/status.h"
#include "protocol/wide_format.h"
#include "support/iconv_converter.h"
#include "support/replies.h"
#include "support/scripted_library.h"

namespace statuswatch {
namespace {

using testsupport::Filled;
using testsupport::MakeReply;
using testsupport::Words;

// Fills each word with 1000 plus its index, so a word that a reply leaves alone stays
// recognisable: word 12, for example, still holds 1012. The count is set separately.
StatusWords WordsWithCount(std::uint32_t count) {
  StatusWords status;
  for (std::size_t i = 0; i < status.words.size(); ++i) status.words[i] = static_cast<std::int32_t>(1000 + i);
  status.count = count;
  return status;
}

// Forty bytes are ten little-endian 32-bit words. The count drops from 19 to 10, so it reflects
// only the latest reply. Words 10 to 18 keep their 1000+i values because nothing clears them
// first.
TEST(StatusReply, FortyBytesSetTenWordsAndKeepTheRest) {
  StatusWords status = WordsWithCount(19);
  ApplyStatusReply(status, MakeReply(Words({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), GET_STATUS.capacity));
  EXPECT_EQ(status.count, 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(status.words[i], i);
  for (int i = 10; i < 19; ++i) EXPECT_EQ(status.words[i], 1000 + i);
}

// Nineteen four-byte words make 76 bytes, the GET_STATUS capacity. Negative values check that the
// sign survives: word 18 must read -18.
TEST(StatusReply, FullReplySetsAllNineteenWords) {
  StatusWords status;
  std::vector<std::uint8_t> bytes;
  for (std::int32_t i = 0; i < 19; ++i) {
    const auto word = Words({-i});
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  ApplyStatusReply(status, MakeReply(bytes, GET_STATUS.capacity));
  EXPECT_EQ(status.count, 19u);
  EXPECT_EQ(status.words[18], -18);
}

// Six bytes are one whole word plus two bytes of the next. The count only counts whole words, so
// 6/4 gives 1. The two stray bytes land in the low end of word 1 and replace 0x3344 there, giving
// 0x1122BBAA.
TEST(StatusReply, PartialWordOverwritesOnlyTheBytesThatArrived) {
  StatusWords status = WordsWithCount(19);
  status.words[1] = 0x11223344;
  ApplyStatusReply(status, MakeReply({0x01, 0x00, 0x00, 0x00, 0xAA, 0xBB}, GET_STATUS.capacity));
  EXPECT_EQ(status.count, 1u);
  EXPECT_EQ(status.words[0], 1);
  EXPECT_EQ(status.words[1], 0x1122BBAA);
}

// The three replies are an empty reply, a stated length of 77 (one past the 76-byte capacity), and
// the largest 32-bit length. Each must leave both the words and the count exactly as they were.
TEST(StatusReply, NoBytesOrALengthBeyondTheBufferKeepWordsAndCount) {
  for (const GetReply& reply : {MakeReply({}, GET_STATUS.capacity),
                                MakeReply(Filled(76, 0xFF), GET_STATUS.capacity, 77),
                                MakeReply(Filled(76, 0xFF), GET_STATUS.capacity, 0xFFFFFFFF)}) {
    StatusWords status = WordsWithCount(7);
    ApplyStatusReply(status, reply);
    EXPECT_EQ(status.count, 7u);
    EXPECT_EQ(status.words, WordsWithCount(7).words);
  }
}

// The reply holds 300 bytes valued 1, 2, 3 and so on, wrapping at 256. The block takes only as
// many leading bytes as it holds, and the rest are ignored.
TEST(NetInfoReply, LongReplyFillsTheBlockAndDropsTheRest) {
  std::vector<std::uint8_t> reply(300);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i + 1);
  NetInfo netInfo;
  ApplyNetInfoReply(netInfo, MakeReply(reply, GET_NET_INFO.capacity));
  EXPECT_TRUE(std::equal(netInfo.bytes.begin(), netInfo.bytes.end(), reply.begin()));
}

// Bytes past the tenth keep 0x55, so a short reply does not clear the block before copying.
TEST(NetInfoReply, ShortReplyOverwritesOnlyItsBytes) {
  NetInfo netInfo;
  netInfo.bytes.fill(0x55);
  ApplyNetInfoReply(netInfo, MakeReply(Filled(10, 0x00), GET_NET_INFO.capacity));
  for (std::size_t i = 0; i < netInfo.bytes.size(); ++i) EXPECT_EQ(netInfo.bytes[i], i < 10 ? 0x00 : 0x55) << i;
}

// A stated length of 4097 is one past the 4096-byte GET_NET_INFO capacity, and the whole reply is
// rejected.
TEST(NetInfoReply, LengthBeyondTheBufferChangesNothing) {
  NetInfo netInfo;
  netInfo.bytes.fill(0x55);
  ApplyNetInfoReply(netInfo, MakeReply(Filled(4096, 0x00), GET_NET_INFO.capacity, 4097));
  for (std::uint8_t byte : netInfo.bytes) EXPECT_EQ(byte, 0x55);
}

// Pairs a value for the status-bit word with the exact text that StatusBitLines must produce for
// it.
struct StatusLineCase {
  std::int32_t bits;
  std::u16string expected;
};

// Every line, alone, with its exact punctuation. Words 6, 8, 9 and 10 to 13 hold distinct values.
TEST(StatusReport, EachStatusBitGivesItsLine) {
  // Lines start with a lowercase hex header and each ends in CRLF. Bits 0x2 and 0x8000 append
  // words 10 to 13 joined by commas. Bit 0x4 appends word 9, bits 0x10 and 0x20 append word 8, and
  // bits 0x100 and 0x200 append word 6. Bits 0x4000, 0x20000 and 0x80000000 give only the header.
  // A value of 0 gives no header at all.
  const StatusLineCase cases[] = {
      {0x1, u"status:0x1\r\nGENERAL_ERROR\r\n"},
      {0x2, u"status:0x2\r\n打印机内部卡纸，或者纸张大小与打印机驱动设置不一致.\r\n10,11,12,13\r\n"},
      {0x8000, u"status:0x8000\r\n纸张大小与打印机驱动设置不一致，或者打印机内部卡纸.\r\n10,11,12,13\r\n"},
      {0x4, u"status:0x4\r\n转印鼓电压低! 9\r\n"},
      {0x8, u"status:0x8\r\n装纸器缺纸\r\n"},
      {0x10, u"status:0x10\r\n激光机上盖开启，请关闭！8\r\n"},
      {0x20, u"status:0x20\r\n激光机电压高！8\r\n"},
      {0x40, u"status:0x40\r\n检测不到硒鼓!\r\n请使用Vennholt硒鼓！\r\n"},
      {0x80, u"status:0x80\r\n缺少硒鼓！\r\n"},
      {0x100, u"status:0x100\r\nHE温度低! 6\r\n"},
      {0x200, u"status:0x200\r\nHE温度高! 6\r\n"},
      {0x400, u"status:0x400\r\n激光打印机，针式打印机离合杆切换不到位。\r\n"},
      {0x800, u"status:0x800\r\n激光器BLDC NG！\r\n"},
      {0x1000, u"status:0x1000\r\nMCRO_ERROR_OUT_OF_MEMORY内存错误！\r\n"},
      {0x2000, u"status:0x2000\r\n激光器HSYNC NG！\r\n"},
      {0x10000, u"status:0x10000\r\n打印机前盖开启！请关闭.\r\n"},
      {0x4000, u"status:0x4000\r\n"},
      {0x20000, u"status:0x20000\r\n"},
      {static_cast<std::int32_t>(0x80000000), u"status:0x80000000\r\n"},
      {0x8002,
       u"status:0x8002\r\n打印机内部卡纸，或者纸张大小与打印机驱动设置不一致.\r\n10,11,12,13\r\n"
       u"纸张大小与打印机驱动设置不一致，或者打印机内部卡纸.\r\n10,11,12,13\r\n"},
      {0, u""},
  };
  // A count of 3 is the least that lets lines appear. Each extra word holds its own index, so the
  // expected text shows which word a line appends.
  for (const auto& c : cases) {
    StatusWords status;
    status.count = 3;
    status.words[kStatusBitsWord] = c.bits;
    for (std::size_t w : {6u, 8u, 9u, 10u, 11u, 12u, 13u}) status.words[w] = static_cast<std::int32_t>(w);
    EXPECT_EQ(StatusBitLines(status), c.expected) << std::hex << c.bits;
  }
}

// With every bit set, the header prints the word as unsigned hex. Each later fragment must be
// found strictly after the one before it, which fixes the order of the table.
TEST(StatusReport, LinesFollowTheTableOrderNotTheBitOrder) {
  StatusWords status;
  status.count = 3;
  status.words[kStatusBitsWord] = -1;
  const std::u16string lines = StatusBitLines(status);
  EXPECT_EQ(lines.find(u"status:0xffffffff\r\nGENERAL_ERROR\r\n打印机内部卡纸"), 0u);
  const std::u16string_view inOrder[] = {u"GENERAL_ERROR", u"打印机内部卡纸", u"纸张大小与", u"转印鼓电压低",
                                         u"装纸器缺纸", u"激光机上盖", u"激光机电压高", u"检测不到硒鼓",
                                         u"缺少硒鼓", u"HE温度低", u"HE温度高", u"离合杆", u"BLDC",
                                         u"MCRO_ERROR", u"HSYNC", u"打印机前盖"};
  // Starting at 0 works because the header always comes before the first line, so the first
  // fragment is found past position 0.
  std::size_t previous = 0;
  for (auto piece : inOrder) {
    const std::size_t at = lines.find(piece);
    ASSERT_NE(at, std::u16string::npos) << ToUtf8(piece);
    EXPECT_GT(at, previous) << ToUtf8(piece);
    previous = at;
  }
}

// The bit word still holds 0x8002, but with a count of 2 it is treated as not received and no text
// is built.
TEST(StatusReport, FewerThanThreeWordsGiveNoStatusLinesEvenWithOldBits) {
  StatusWords status;
  status.words[kStatusBitsWord] = 0x8002;
  status.count = 2;
  EXPECT_EQ(StatusBitLines(status), u"");
}

// A default StatusWords reads as zeros. Both counters print as signed decimals, so -3 stays -3.
// The text begins with an empty line.
TEST(StatusReport, CounterLinesBeforeTheFirstReplyShowZero) {
  EXPECT_EQ(PageCounterLines(StatusWords{}), u"\r\n总打印页数: 0\r\n原厂硒鼓总打印页数: 0\r\n");
  StatusWords status;
  status.words[kTotalPagesWord] = 5231;
  status.words[kMakerDrumPagesWord] = -3;
  EXPECT_EQ(PageCounterLines(status), u"\r\n总打印页数: 5231\r\n原厂硒鼓总打印页数: -3\r\n");
}

// Copies at most the slot's size and adds no terminator. Text that is too long is cut off, and
// text of exactly the slot's size fills it completely.
void PutField(NetInfo& netInfo, NetInfoField field, std::string_view text) {
  std::memcpy(netInfo.bytes.data() + field.offset, text.data(), std::min(text.size(), field.size));
}

// Each test gets a fresh NetInfo, and the empty-block test relies on it reading as all empty
// fields.
class IdentityLinesTest : public ::testing::Test {
 protected:
  testsupport::GbkConverter gbk;
  NetInfo netInfo;
};

// Only the NETID goes in as GBK bytes that must be converted; the other fields are plain ASCII. In
// the output, BT Mac comes before SN ID even though it sits in its own slot.
TEST_F(IdentityLinesTest, AllFieldsInTheirOrderWithBtMacBeforeSnId) {
  PutField(netInfo, kNetId, testsupport::ToGbk("前台打印机"));
  PutField(netInfo, kNetVersion, "V1.0.6");  // fills its slot, no terminator
  PutField(netInfo, kWlanIp, "192.168.1.57");
  PutField(netInfo, kWlanMac, "A4:5E:60:12:34:56");
  PutField(netInfo, kLanIp, "10.0.0.2");
  PutField(netInfo, kLanMac, "A4:5E:60:12:34:57");
  PutField(netInfo, kUd, "UD-0001");
  PutField(netInfo, kSnId, "VX3K-2024-000187");
  PutField(netInfo, kBtMac, "A4:5E:60:12:34:58");
  EXPECT_EQ(IdentityLines(netInfo, gbk),
            u"\r\nNETID: 前台打印机\r\nVersion: V1.0.6\r\nWlan IP: 192.168.1.57\r\n"
            u"Wlan Mac: A4:5E:60:12:34:56\r\nLan IP: 10.0.0.2\r\nLan Mac: A4:5E:60:12:34:57\r\n"
            u"UD: UD-0001\r\nBT Mac: A4:5E:60:12:34:58\r\nSN ID: VX3K-2024-000187\r\n");
}

// All nine labels appear, each followed by an empty value.
TEST_F(IdentityLinesTest, EmptyBlockGivesTheLabelsAlone) {
  EXPECT_EQ(IdentityLines(netInfo, gbk),
            u"\r\nNETID: \r\nVersion: \r\nWlan IP: \r\nWlan Mac: \r\nLan IP: \r\nLan Mac: \r\n"
            u"UD: \r\nBT Mac: \r\nSN ID: \r\n");
}

// The twenty letters fill the NETID slot with no terminator, and the 'X' that starts the next slot
// must not leak in. This shows that the field ends at its slot size when no zero byte is found.
TEST_F(IdentityLinesTest, NetIdOfTwentyNonZeroBytesShowsExactlyThoseBytes) {
  PutField(netInfo, kNetId, "ABCDEFGHIJKLMNOPQRST");
  netInfo.bytes[kNetVersion.offset] = 'X';  // the next slot starts right after
  EXPECT_EQ(FieldText(netInfo, kNetId), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_NE(IdentityLines(netInfo, gbk).find(u"NETID: ABCDEFGHIJKLMNOPQRST\r\n"), std::u16string::npos);
}

// The trailing 0x81 cannot be converted, so NETID shows as empty while the later fields are still
// composed. The first 12 characters cover the blank line, "NETID: ", its CRLF and the V of
// Version.
TEST_F(IdentityLinesTest, NetIdThatDoesNotConvertShowsNoText) {
  PutField(netInfo, kNetId, "AB\x81");  // a GBK lead byte cut off by the slot's end
  PutField(netInfo, kUd, "UD-1");
  const std::u16string lines = IdentityLines(netInfo, gbk);
  EXPECT_EQ(lines.substr(0, 12), u"\r\nNETID: \r\nV");
  EXPECT_NE(lines.find(u"UD: UD-1\r\n"), std::u16string::npos);
}

// UD is not passed through GBK: byte 0xE9 becomes U+00E9 directly.
TEST_F(IdentityLinesTest, AsciiFieldsWidenEveryByteAsIs) {
  PutField(netInfo, kUd, "U\xE9");
  EXPECT_NE(IdentityLines(netInfo, gbk).find(u"UD: U\u00E9\r\n"), std::u16string::npos);
}

// Capacity and mode share one status word, and the A4 and A5 page counts share another. The
// remaining fields hold the expected results of ComputeDrumState.
struct DrumCase {
  const char* name;
  std::int32_t capacity, mode, a4, a5;
  bool wornOut;
  std::int32_t remaining;
  std::u16string counterText;
};

// Places high in the upper 16 bits and the low 16 bits of low beneath it. For example,
// Halves(1000, 0xFFFF) gives 0x03E8FFFF.
std::int32_t Halves(std::int32_t high, std::int32_t low) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | (static_cast<std::uint32_t>(low) & 0xFFFF));
}

// The expectations count A4 pages plus half the A5 pages, rounded down, against the capacity.
// 900+201/2=1000 leaves 0 remaining. 900+203/2=1001 is past 1000, so the drum is worn out and
// remaining shows the full capacity. A nonzero mode switches the counter text to the labelled A4
// and A5 form with a hex header. An A4 count of 40000 prints unsigned, while an A5 count of -2
// prints signed.
TEST(DrumState, RemainingPagesAndTheReplaceDrumCondition) {
  const DrumCase cases[] = {
      {"used exactly the capacity", 1000, 0, 900, 201, false, 0, u"已打印:900页\r\n其它已打印:201页"},
      {"one page beyond", 1000, 0, 900, 203, true, 1000, u"已打印:900页\r\n其它已打印:203页"},
      {"new drum", 1500, 0, 0, 0, false, 1500, u"已打印:0页\r\n其它已打印:0页"},
      {"counting by size", 1500, 2, 640, 12, false, 854, u"Status:0x2\r\nA4已打印:640页\r\nA5已打印:12页"},
      {"A4 count above 32767", 1000, 0, 40000, 0, true, 1000, u"已打印:40000页\r\n其它已打印:0页"},
      {"negative A5 count", 1000, 0, 10, -2, true, 1000, u"已打印:10页\r\n其它已打印:-2页"},
      {"mode in the full low half", 1000, 0xFFFF, 1, 1, false, 999, u"Status:0xffff\r\nA4已打印:1页\r\nA5已打印:1页"},
  };
  // A count of 19 marks every word as received.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatusWords status;
    status.count = 19;
    status.words[kDrumCapacityWord] = Halves(c.capacity, c.mode);
    status.words[kDrumPagesWord] = Halves(c.a5, c.a4);
    const DrumState drum = ComputeDrumState(status);
    EXPECT_EQ(drum.capacity, c.capacity);
    EXPECT_EQ(drum.wornOut, c.wornOut);
    EXPECT_EQ(drum.remaining, c.remaining);
    EXPECT_EQ(drum.counterText, c.counterText);
    EXPECT_EQ(drum.capacityText, u"硒鼓可打印A4:" + std::u16string(c.capacity == 1500 ? u"1500" : u"1000") + u"页");
  }
}

// With all words at zero, capacity and remaining are both 0 and the drum is not reported as worn
// out.
TEST(DrumState, BeforeTheFirstReplyTheGaugeIsEmpty) {
  const DrumState drum = ComputeDrumState(StatusWords{});
  EXPECT_EQ(drum.capacity, 0);
  EXPECT_EQ(drum.remaining, 0);
  EXPECT_FALSE(drum.wornOut);
  EXPECT_EQ(drum.capacityText, u"硒鼓可打印A4:0页");
}

// Bit 0x1000 switches the drum text from "drum present, no paper" to "no drum, paper present".
// Bits 0x2000, 0x4000 and 0x8000 each switch one paper sensor to "paper present". Setting every
// other bit leaves all four texts at their defaults.
TEST(SensorTexts, EachSensorBitSelectsItsText) {
  struct Case {
    std::int32_t word0;
    std::u16string_view drum, feed, exit1, exit2;
  };
  const Case cases[] = {
      {0, u"有硒鼓,无纸", u"无纸", u"无纸", u"无纸"},
      {0x1000, u"无硒鼓,有纸", u"无纸", u"无纸", u"无纸"},
      {0x2000, u"有硒鼓,无纸", u"有纸", u"无纸", u"无纸"},
      {0x4000, u"有硒鼓,无纸", u"无纸", u"有纸", u"无纸"},
      {0x8000, u"有硒鼓,无纸", u"无纸", u"无纸", u"有纸"},
      {static_cast<std::int32_t>(0xFFFF0FFF), u"有硒鼓,无纸", u"无纸", u"无纸", u"无纸"},
  };
  // The count stays at its default, so the sensor texts read their word whether or not it was
  // received.
  for (const auto& c : cases) {
    StatusWords status;
    status.words[kSensorWord] = c.word0;
    const SensorTexts texts = ComputeSensorTexts(status);
    EXPECT_EQ(texts.drum, c.drum) << std::hex << c.word0;
    EXPECT_EQ(texts.paperFeed, c.feed) << std::hex << c.word0;
    EXPECT_EQ(texts.paperExit1, c.exit1) << std::hex << c.word0;
    EXPECT_EQ(texts.paperExit2, c.exit2) << std::hex << c.word0;
  }
}

// The build number is appended as " b" plus the word. With a count of 14 the word counts as not
// received and shows as 0, even though it holds 7.
TEST(FirmwareCaption, BuildNumberOnlyWithFifteenWordsOrMore) {
  StatusWords status;
  status.words[kFirmwareBuildWord] = 7;
  status.count = 15;
  EXPECT_EQ(FirmwareCaption(u"V2.1", status), u"打印机固件版本:V2.1 b7");
  status.count = 14;
  EXPECT_EQ(FirmwareCaption(u"V2.1", status), u"打印机固件版本:V2.1 b0");
}

}  // namespace
}  // namespace statuswatch
