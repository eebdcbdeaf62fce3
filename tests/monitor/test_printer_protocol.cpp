// The monitor's exchanges with the printer, against a scripted library.
#include <gtest/gtest.h>

#include "protocol/printer_protocol.h"
#include "support/iconv_converter.h"
#include "support/replies.h"
#include "support/scripted_library.h"
#include "support/scripted_printer.h"

namespace statuswatch {
namespace {

using testsupport::Bytes;
using testsupport::Filled;
using testsupport::ScriptedReply;
using testsupport::Words;
using Texts = std::vector<std::u16string>;

// Tests derive from ScriptedPrinter, which supplies the library, printer, messages and dumpFile
// members used below. Reply is the only helper added here.
class PrinterExchange : public ::testing::Test, protected testsupport::ScriptedPrinter {
 protected:

  // Scripts the answer to one request: the bytes handed back, a length the library claims in place
  // of their size when reported is set, and the library's result code, 1 unless given.
  void Reply(const GetRequest& request, std::vector<std::uint8_t> bytes,
             std::optional<std::uint32_t> reported = std::nullopt, std::uint8_t result = 1) {
    library.Script(request, ScriptedReply{std::move(bytes), reported, result});
  }
};

// Builds a data block that passes the check by appending the CRC16 of the data as one word. A
// nonzero xorCheck flips bits of that word so the check fails, as in the wrong-check-word test.
std::vector<std::uint8_t> CheckedBlock(std::vector<std::uint8_t> data, std::uint16_t xorCheck = 0) {
  // The CRC covers only the data, taken before the check word is added.
  const std::uint16_t crc = ComputeCrc16(data.data(), static_cast<std::uint16_t>(data.size())) ^ xorCheck;
  const auto word = Words({crc});
  data.insert(data.end(), word.begin(), word.end());
  return data;
}

// --- The checked data block and dat.bin ---

TEST_F(PrinterExchange, GoodDataBlockReturnsTheLibraryResultAndIsDumpedAsReceived) {
  // The dump holds the reply exactly as received, check word included, under the name dat.bin.
  const auto block = CheckedBlock(Bytes("VX3000 EDS data!"));
  Reply(MakeGetRequest(GET_EDS_DATA), block);
  EXPECT_EQ(printer.CheckEdsData(), 1);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(dumpFile.fileName, "dat.bin");
  EXPECT_EQ(dumpFile.written, block);
}

// Four bytes is the shortest block accepted. The three-byte and empty cases in DataBlockOutcomes
// are refused with code 0.
TEST_F(PrinterExchange, DataBlockOfFourBytesIsTheCrcOfNothing) {
  Reply(MakeGetRequest(GET_EDS_DATA), {0xFF, 0xFF, 0x00, 0x00});
  EXPECT_EQ(printer.CheckEdsData(), 1);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(dumpFile.written, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00}));
}

// The two messages come in a fixed order: a fixed text, then the computed check word followed by
// the stored one, in hex without leading zeros. The result stays 1 and the block is still dumped.
TEST_F(PrinterExchange, WrongCheckWordShowsBothMessagesButTheReadGoesOn) {
  const auto block = CheckedBlock(Bytes("abcd"), 0x1111);  // stored 0xc86, computed 0x1d97
  Reply(MakeGetRequest(GET_EDS_DATA), block);
  EXPECT_EQ(printer.CheckEdsData(), 1);
  EXPECT_EQ(messages.shown, (Texts{u"eds data bad!", u"cr:0x1d97 0xc86"}));
  EXPECT_EQ(dumpFile.written, block);
}

// Short blocks give 0 silently and are not dumped. A claimed length over 512 gives 0 with a
// message naming that length in unsigned decimal, so 0x80000000 shows as 2147483648. A library
// result other than 1 comes back as the result, 0 and 7 alike, yet the block is dumped.
TEST_F(PrinterExchange, DataBlockOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> reported;
    std::uint8_t libraryResult;
    std::uint8_t expectedCode;
    Texts expectedMessages;
    bool dumped;
  };
  const auto good = CheckedBlock(Bytes("data"));
  const Case cases[] = {
      {"three bytes", {0xFF, 0xFF, 0x00}, std::nullopt, 1, 0, {}, false},
      {"no bytes", {}, std::nullopt, 1, 0, {}, false},
      {"longer than 512", Filled(512, 1), 513, 1, 0, {u"eds size:513 too big!"}, false},
      {"length beyond 2^31", Filled(512, 1), 0x80000000u, 1, 0, {u"eds size:2147483648 too big!"}, false},
      {"library reports failure", good, std::nullopt, 0, 0, {}, true},
      {"library reports another code", good, std::nullopt, 7, 7, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages and the dump file are reset so each case is checked on its own; dumpFile = {}
    // leaves written without a value, which is what dumped false expects.
    messages.shown.clear();
    dumpFile = {};
    // Scripting the same request again replaces the previous case's answer.
    Reply(MakeGetRequest(GET_EDS_DATA), c.bytes, c.reported, c.libraryResult);
    EXPECT_EQ(printer.CheckEdsData(), c.expectedCode);
    EXPECT_EQ(messages.shown, c.expectedMessages);
    EXPECT_EQ(dumpFile.written.has_value(), c.dumped);
  }
}

// The write is attempted once even though the file cannot be created, and the result does not
// depend on it.
TEST_F(PrinterExchange, DumpFileThatCannotBeCreatedDoesNotChangeTheResult) {
  dumpFile.failToCreate = true;
  Reply(MakeGetRequest(GET_EDS_DATA), CheckedBlock(Bytes("data")));
  EXPECT_EQ(printer.CheckEdsData(), 1);
  EXPECT_EQ(dumpFile.writes, 1);
}

// When the port does not answer 1, the open answer itself is returned, 0 and 2 alike, and nothing
// is dumped.
TEST_F(PrinterExchange, DataBlockCheckWithoutAnOpenPortReturnsTheOpenAnswer) {
  library.openAnswer = 0;
  EXPECT_EQ(printer.CheckEdsData(), 0);
  library.openAnswer = 2;
  EXPECT_EQ(printer.CheckEdsData(), 2);
  // A library that cannot be loaded gives 0 and one message, before any open answer counts.
  library.loadResult = UsbPortLibrary::LoadResult::Missing;
  EXPECT_EQ(printer.CheckEdsData(), 0);
  EXPECT_EQ(messages.shown, (Texts{u"找不到PrnUsbLink.dll文件!"}));
  EXPECT_EQ(dumpFile.writes, 0);
}

// --- Limits and values ---

TEST_F(PrinterExchange, OversizedTablesAreRefusedWithTheirMessagesAndKept) {
  // Records are listed as maximum, minimum, default, so this one runs from 1 to 5 with default 3.
  EdsLimitTable limits{{{5, 1, 3}}};
  PntParams values{4};
  // 1537 is one past the 1536-byte limit of the limits table, and 513 one past the 512-byte limit
  // of the values. Each refusal shows its own message and leaves the caller's table as it was.
  Reply(MakeGetRequest(GET_EDS_LMT), Filled(1536, 0), 1537);
  Reply(MakeGetRequest(GET_PNT_PARAMS), Filled(512, 0), 513);
  printer.ReadEdsLimitTable(limits);
  printer.ReadPntParams(values);
  EXPECT_EQ(messages.shown, (Texts{u"Error too big! EDS_LMT_SIZE:1537", u"pnt size:513 too big!"}));
  ASSERT_EQ(limits.records.size(), 1u);
  EXPECT_EQ(limits.records[0].maxValue, 5);
  EXPECT_EQ(values, (PntParams{4}));
}

TEST_F(PrinterExchange, TablesAreReplacedByTheReply) {
  EdsLimitTable limits{{{5, 1, 3}}};
  PntParams values{4};
  // Six words make two records of three words each; the second record {3, -3, 0} has minimum -3.
  // The reply replaces the old record rather than adding to it.
  Reply(MakeGetRequest(GET_EDS_LMT), Words({9, 0, 2, 3, -3, 0}));
  Reply(MakeGetRequest(GET_PNT_PARAMS), Words({-1, 3, 7}));
  printer.ReadEdsLimitTable(limits);
  printer.ReadPntParams(values);
  EXPECT_EQ(limits.records.size(), 2u);
  EXPECT_EQ(limits.records[1].minValue, -3);
  EXPECT_EQ(values, (PntParams{-1, 3, 7}));
  EXPECT_TRUE(messages.shown.empty());
}

// With the port closed, none of the three reads touches its table, the page list included.
TEST_F(PrinterExchange, TablesStayAsTheyWereWhenThePortDoesNotOpen) {
  library.openAnswer = 0;
  EdsLimitTable limits{{{5, 1, 3}}};
  PntParams values{4};
  ParamPageList list{1, {3}, {0xFF}};
  printer.ReadEdsLimitTable(limits);
  printer.ReadPntParams(values);
  printer.ReadPageList(0, list);
  EXPECT_EQ(limits.records.size(), 1u);
  EXPECT_EQ(values, (PntParams{4}));
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.paramNumbers, (std::vector<std::uint8_t>{3}));
}

// The list number is the third byte of the request. The first reply byte is the count, 2 here, and
// the rest fill paramNumbers for list 0 and textBases for list 1, both in the same list object.
TEST_F(PrinterExchange, PageListsAreAskedForByNumber) {
  ParamPageList list;
  Reply(MakeGetRequest(GET_LP_LIST, 0), {2, 4, 9});
  Reply(MakeGetRequest(GET_LP_LIST, 1), {2, 0xFF, 6});
  printer.ReadPageList(0, list);
  printer.ReadPageList(1, list);
  EXPECT_EQ(list.paramNumbers, (std::vector<std::uint8_t>{4, 9}));
  EXPECT_EQ(list.textBases, (std::vector<std::uint8_t>{0xFF, 6}));
  // Each read makes four calls (load, open, get and release), so the second get is call 6. 1960 is
  // the capacity asked for.
  EXPECT_EQ(library.calls[2], "get 17 02 00 /1960");
  EXPECT_EQ(library.calls[6], "get 17 02 01 /1960");
}

// --- Texts ---

struct TextCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> reported;
  // The code expected in PrinterText. A text without a value means none was produced.
  std::uint8_t code;
  std::optional<std::u16string> text;
};

// Conversion stops at the first zero byte, so the X after it is dropped, and no bytes give an
// empty text. Bytes that are not GBK give kNotConvertible and no text. 1960 bytes, the full
// capacity, convert without any terminator, while a claimed 1961 gives kRead with no text.
TEST_F(PrinterExchange, LabelAndValueTextsConvertUpToTheFirstZeroByte) {
  const std::vector<std::uint8_t> gbkLabel = Bytes(testsupport::ToGbk("打印浓度"));
  std::vector<std::uint8_t> withZero = Bytes("Legal");
  withZero.push_back(0);
  withZero.push_back('X');
  std::vector<std::uint8_t> fullBuffer = Filled(1960, 'a');
  const TextCase cases[] = {
      {"GBK text", gbkLabel, std::nullopt, PrinterText::kRead, u"打印浓度"},
      {"ends at zero", withZero, std::nullopt, PrinterText::kRead, u"Legal"},
      {"no bytes", {}, std::nullopt, PrinterText::kRead, u""},
      {"not GBK", {'A', 0x81, 0x20}, std::nullopt, PrinterText::kNotConvertible, std::nullopt},
      {"fills the buffer", fullBuffer, std::nullopt, PrinterText::kRead, std::u16string(1960, u'a')},
      {"length beyond the buffer", fullBuffer, 1961, PrinterText::kRead, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(MakeGetRequest(GET_LP_LABEL, 4), c.bytes, c.reported);
    const PrinterText label = printer.ReadEntryLabel(4);
    EXPECT_EQ(label.code, c.code);
    EXPECT_EQ(label.text, c.text);
  }
}

// The text number is the third request byte and the capacity is 512. Call 2 is the get that
// follows load and open.
TEST_F(PrinterExchange, ValueTextRequestCarriesTheTextNumber) {
  Reply(MakeGetRequest(GET_OPTION_TEXT, 8), Bytes(testsupport::ToGbk("关闭")));
  EXPECT_EQ(printer.ReadValueText(8).text, u"关闭");
  EXPECT_EQ(library.calls[2], "get 17 01 08 /512");
}

// A closed port still reports kRead, so callers tell a failed read by the missing text, not by the
// code.
TEST_F(PrinterExchange, TextWithoutAnOpenPortIsCodeZeroWithoutText) {
  library.openAnswer = 0;
  const PrinterText text = printer.ReadValueText(1);
  EXPECT_EQ(text.code, PrinterText::kRead);
  EXPECT_EQ(text.text, std::nullopt);
}

// The caption is a fixed prefix, the version text, then " b" and status word kFirmwareBuildWord, 7
// here. 511 bytes fit, while 512 leave no room for a terminator and give no caption. Text that
// does not convert leaves the version empty, but the caption still comes.
TEST_F(PrinterExchange, FirmwareCaption) {
  StatusWords status;
  status.count = 15;
  status.words[kFirmwareBuildWord] = 7;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::u16string> caption;
  };
  const Case cases[] = {
      {"version text", Bytes("V2.1"), u"打印机固件版本:V2.1 b7"},
      {"GBK version text", Bytes(testsupport::ToGbk("二代")), u"打印机固件版本:二代 b7"},
      {"no bytes", {}, u"打印机固件版本: b7"},
      {"511 bytes", Filled(511, 'v'), u"打印机固件版本:" + std::u16string(511, u'v') + u" b7"},
      {"512 bytes leave no room for the terminator", Filled(512, 'v'), std::nullopt},
      {"text that does not convert", {0x81, 0x20}, u"打印机固件版本: b7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(MakeGetRequest(GET_FIRMWARE_VERSION), c.bytes);
    EXPECT_EQ(printer.ReadFirmwareVersion(status), c.caption);
  }
  // With the port closed there is no caption at all.
  library.openAnswer = 0;
  EXPECT_EQ(printer.ReadFirmwareVersion(status), std::nullopt);
}

// --- Status ---

TEST_F(PrinterExchange, StatusReportReadsTheIdentityBetweenCountersAndIdentityLines) {
  StatusWords status;
  // The status-bits word here is 0x8 and gives one status line. The last two words, 12 and 11,
  // appear as the report's two page counters.
  Reply(MakeGetRequest(GET_STATUS), Words({0x2000, 0, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 12, 11}));
  // The identity reply is 168 bytes: the GBK network name sits from offset 4, and byte 100 starts
  // the UD field. Fields left zero come out as empty lines.
  std::vector<std::uint8_t> identity(168, 0);
  const std::string netId = testsupport::ToGbk("财务部");
  std::copy(netId.begin(), netId.end(), identity.begin() + 4);
  identity[100] = 'U';
  Reply(MakeGetRequest(GET_NET_INFO), identity);

  NetInfo netInfo;
  printer.ReadStatusWords(status);
  // Cleared so the expected list holds only the calls ComposeStatusReport makes itself: one
  // identity get with capacity 4096, between load/open and release.
  library.calls.clear();
  const std::u16string report = printer.ComposeStatusReport(status, netInfo);
  EXPECT_EQ(library.calls, (std::vector<std::string>{"load", "open", "get 17 00 06 /4096", "release"}));
  EXPECT_EQ(report,
            u"status:0x8\r\n装纸器缺纸\r\n"
            u"\r\n总打印页数: 12\r\n原厂硒鼓总打印页数: 11\r\n"
            u"\r\nNETID: 财务部\r\nVersion: \r\nWlan IP: \r\nWlan Mac: \r\nLan IP: \r\nLan Mac: \r\n"
            u"UD: U\r\nBT Mac: \r\nSN ID: \r\n");
}

// ReadStatusWords and ComposeStatusReport each show the library message, hence two. The report is
// still built from the status and netInfo passed in, so bit 0x1 yields GENERAL_ERROR and the UD
// line keeps U.
TEST_F(PrinterExchange, WithoutTheLibraryARefreshShowsTwoMessagesAndThePreviousData) {
  StatusWords status;
  status.count = 3;
  status.words[kStatusBitsWord] = 0x1;
  NetInfo netInfo;
  netInfo.bytes[100] = 'U';
  library.loadResult = UsbPortLibrary::LoadResult::Missing;
  printer.ReadStatusWords(status);
  const std::u16string report = printer.ComposeStatusReport(status, netInfo);
  EXPECT_EQ(messages.shown, (Texts{u"找不到PrnUsbLink.dll文件!", u"找不到PrnUsbLink.dll文件!"}));
  // The 27 characters are "status:0x1\r\n" (12) plus "GENERAL_ERROR\r\n" (15).
  EXPECT_EQ(report.substr(0, 27), u"status:0x1\r\nGENERAL_ERROR\r\n");
  EXPECT_NE(report.find(u"UD: U\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace statuswatch
