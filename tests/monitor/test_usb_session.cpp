// The request frames, and the library sequence every exchange runs: load, open, call, release.
#include <gtest/gtest.h>

#include "protocol/commands.h"
#include "protocol/printer_protocol.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"
#include "support/scripted_printer.h"

namespace statuswatch {
namespace {

using testsupport::ScriptedUsbLibrary;
using Strings = std::vector<std::string>;

// Holds a built request next to its expected three bytes, along with the capacity the request
// declares and the capacity expected for it.
struct GetFrameCase {
  const char* name;
  GetRequest request;
  std::uint32_t capacity;
  GetRequest expectedBytes;
  std::uint32_t expectedCapacity;
};

// Each request is marker 0x17, then a group, then an index. Group 0 holds the fixed reads, and
// groups 1 to 3 carry a number: 200 is 0xC8 and 29 is 0x1D.
TEST(RequestFrames, GetRequestsCarryMarkerGroupAndIndexWithTheirCapacities) {
  const GetFrameCase cases[] = {
      {"firmware", MakeGetRequest(GET_FIRMWARE_VERSION), GET_FIRMWARE_VERSION.capacity, {0x17, 0x00, 0x00}, 512},
      {"limits", MakeGetRequest(GET_EDS_LMT), GET_EDS_LMT.capacity, {0x17, 0x00, 0x01}, 1536},
      {"values", MakeGetRequest(GET_PNT_PARAMS), GET_PNT_PARAMS.capacity, {0x17, 0x00, 0x02}, 512},
      {"data block", MakeGetRequest(GET_EDS_DATA), GET_EDS_DATA.capacity, {0x17, 0x00, 0x03}, 512},
      {"status", MakeGetRequest(GET_STATUS), GET_STATUS.capacity, {0x17, 0x00, 0x04}, 76},
      {"identity", MakeGetRequest(GET_NET_INFO), GET_NET_INFO.capacity, {0x17, 0x00, 0x06}, 4096},
      {"value text 200", MakeGetRequest(GET_OPTION_TEXT, 200), GET_OPTION_TEXT.capacity, {0x17, 0x01, 0xC8}, 512},
      {"page list 1", MakeGetRequest(GET_LP_LIST, 1), GET_LP_LIST.capacity, {0x17, 0x02, 0x01}, 1960},
      {"label 29", MakeGetRequest(GET_LP_LABEL, 29), GET_LP_LABEL.capacity, {0x17, 0x03, 0x1D}, 1960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request, c.expectedBytes);
    EXPECT_EQ(c.capacity, c.expectedCapacity);
  }
  // The limits table's size matches the 1536-byte capacity of its request.
  EXPECT_EQ(EDS_LMT_SIZE, 1536u);
}

// Set requests start with marker 0x18. Writing parameters and restoring factory defaults differ
// only in the third byte.
TEST(RequestFrames, SetRequestsAreTheEightFixedBytes) {
  EXPECT_EQ(SET_LP_PREPARE, (SetRequest{0x18, 0x00, 0x03, 0x03, 0x04, 0x05, 0x06, 0x07}));
  EXPECT_EQ(SET_WRITE_PARAMS, (SetRequest{0x18, 0x01, 0x00, 0x08, 0x09, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(SET_FACTORY_DEFAULTS, (SetRequest{0x18, 0x01, 0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C}));
}

// The sum is taken into the range 0 to 255. For example, 250+10=260 gives 4, 0-1 gives 255, and
// 3+256005=256008 gives 8.
TEST(RequestFrames, ValueTextNumberIsBasePlusValueModulo256) {
  EXPECT_EQ(OptionTextNumber(10, -2), 8);
  EXPECT_EQ(OptionTextNumber(10, 1), 11);
  EXPECT_EQ(OptionTextNumber(250, 10), 4);
  EXPECT_EQ(OptionTextNumber(0, -1), 255);
  EXPECT_EQ(OptionTextNumber(3, 256 * 1000 + 5), 8);
}

// Combines the scripted library, printer and message log with a StatusWords to read into.
class LibrarySequence : public ::testing::Test, protected testsupport::ScriptedPrinter {
 protected:
  StatusWords status;
};

// The call log records the request bytes followed by the declared capacity after the slash.
TEST_F(LibrarySequence, OneExchangeLoadsOpensCallsAndReleases) {
  library.Script(MakeGetRequest(GET_STATUS), {testsupport::Words({1, 2, 3}), std::nullopt, 1});
  printer.ReadStatusWords(status);
  EXPECT_EQ(library.calls, (Strings{"load", "open", "get 17 00 04 /76", "release"}));
  EXPECT_FALSE(library.replyLengthNotZeroed);
  EXPECT_TRUE(messages.shown.empty());
}

// Only the load is attempted and nothing is released. The missing-library message is shown, and a
// later probe reports 0.
TEST_F(LibrarySequence, MissingLibraryShowsItsMessageAndSendsNothing) {
  library.loadResult = UsbPortLibrary::LoadResult::Missing;
  printer.ReadStatusWords(status);
  EXPECT_EQ(library.calls, (Strings{"load"}));
  EXPECT_EQ(messages.shown, (std::vector<std::u16string>{u"找不到PrnUsbLink.dll文件!"}));
  EXPECT_EQ(printer.ProbePrinter(), 0);
}

// Each exchange loads and releases without opening the port or showing a message, so every call
// behaves as if the port were closed.
TEST_F(LibrarySequence, LibraryLackingAnExportIsNotCalledAndActsAsAClosedPort) {
  library.loadResult = UsbPortLibrary::LoadResult::LacksExport;
  EXPECT_EQ(printer.ProbePrinter(), 0);
  printer.WritePntParams({1, 2});
  EXPECT_EQ(printer.CheckEdsData(), 0);
  EXPECT_EQ(library.calls, (Strings{"load", "release", "load", "release", "load", "release"}));
  EXPECT_TRUE(messages.shown.empty());
}

// The port is never asked for data, but every load is still paired with a release.
TEST_F(LibrarySequence, PortThatDoesNotOpenGetsNoRequestButTheLibraryIsReleased) {
  library.openAnswer = 0;
  printer.ReadStatusWords(status);
  printer.SendFactoryDefaults();
  EXPECT_EQ(library.calls, (Strings{"load", "open", "release", "load", "open", "release"}));
  EXPECT_TRUE(messages.shown.empty());
}

// The probe returns the open answer unchanged, while the status read sends nothing because only an
// answer of 1 counts as open.
TEST_F(LibrarySequence, OnlyAnOpenAnswerOfOneCountsAsOpenButTheProbeReturnsItUnchanged) {
  library.openAnswer = 2;
  EXPECT_EQ(printer.ProbePrinter(), 2);
  printer.ReadStatusWords(status);
  EXPECT_EQ(library.calls, (Strings{"load", "open", "release", "load", "open", "release"}));
}

// The announcing set request is skipped, yet the table is still written. -1 and 3 become eight
// little-endian bytes.
TEST_F(LibrarySequence, ParameterWriteSendsTheBulkDataEvenWhenThePortDidNotOpen) {
  library.openAnswer = 0;
  printer.WritePntParams({-1, 3});
  EXPECT_EQ(library.calls, (Strings{"load", "open", "write 8", "release"}));
  ASSERT_EQ(library.bulkWrites.size(), 1u);
  EXPECT_EQ(library.bulkWrites[0], (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}));
}

// The set request and the bulk write share one load and one open. Three values give 12 bytes, and
// 0x01020304 is sent as 04 03 02 01.
TEST_F(LibrarySequence, ParameterWriteAnnouncesThenSendsTheWholeTableInOneLoad) {
  printer.WritePntParams({5, -1, 0x01020304});
  EXPECT_EQ(library.calls, (Strings{"load", "open", "set 18 01 00 08 09 0A 0B 0C", "write 12", "release"}));
  EXPECT_EQ(testsupport::HexBytes(library.bulkWrites.at(0)), "05 00 00 00 FF FF FF FF 04 03 02 01");
}

// Each set request runs its own load, open and release, and no bulk data is written.
TEST_F(LibrarySequence, SetRequestsAreSentOnlyThroughAnOpenPort) {
  printer.SendLpPrepare();
  printer.SendFactoryDefaults();
  EXPECT_EQ(library.calls, (Strings{"load", "open", "set 18 00 03 03 04 05 06 07", "release", "load", "open",
                                    "set 18 01 01 08 09 0A 0B 0C", "release"}));
  EXPECT_TRUE(library.bulkWrites.empty());
}

}  // namespace
}  // namespace statuswatch
