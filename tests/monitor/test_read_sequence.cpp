// The once-per-run read of the printer's tables and the flags that govern it.
#include <gtest/gtest.h>

#include "protocol/read_sequence.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"
#include "support/scripted_printer.h"

namespace statuswatch {
namespace {

using testsupport::Words;
using Strings = std::vector<std::string>;

// Scripts one minimal valid answer per table and runs the sequence against a printer already
// marked present.
class ReadSequence : public ::testing::Test, protected testsupport::ScriptedPrinter {
 protected:
  void SetUp() override {
    // Four bytes is the shortest data block that passes; three words make one limits record, and
    // one word makes one value.
    library.Script(MakeGetRequest(GET_EDS_DATA), {{0xFF, 0xFF, 0x00, 0x00}, std::nullopt, 1});
    library.Script(MakeGetRequest(GET_EDS_LMT), {Words({9, 0, 2}), std::nullopt, 1});
    library.Script(MakeGetRequest(GET_PNT_PARAMS), {Words({-1}), std::nullopt, 1});
  }

  bool Run() {
    // The callback takes the place of the page reads and only records its turn in the call list,
    // so Requests shows when it ran relative to the gets.
    return RunReadSequence(printer, flags, tables, [&] { library.calls.push_back("page reads"); });
  }

  // The get requests made, in order, and the pages' turn.
  Strings Requests() const {
    Strings requests;
    for (const auto& call : library.calls)
      if (call.rfind("get", 0) == 0 || call == "page reads") requests.push_back(call);
    return requests;
  }

  // Present with the tables not yet read: the sequence is due.
  std::uint32_t flags = PrinterPresent;
  PrinterTables tables;
};

TEST_F(ReadSequence, ReadsTheTablesThenHandsOverToThePagesAndSetsTablesRead) {
  EXPECT_TRUE(Run());
  // Data block, limits, values, then the pages, in that order.
  EXPECT_EQ(Requests(), (Strings{"get 17 00 03 /512", "get 17 00 01 /1536", "get 17 00 02 /512", "page reads"}));
  EXPECT_EQ(flags, PrinterPresent | TablesRead);
  EXPECT_EQ(tables.edsData, (EdsDataBlock{0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(tables.edsLimits.records.size(), 1u);
  EXPECT_EQ(tables.pnt_params, (PntParams{-1}));
}

TEST_F(ReadSequence, RunsOnlyWhileThePrinterIsPresentAndTheTablesAreNotRead) {
  // Other flag sets, 0, 1 and 3 here, make Run return false without a single library call and
  // leave the flags unchanged.
  for (std::uint32_t other : {0u, 1u, 3u}) {
    flags = other;
    EXPECT_FALSE(Run());
    EXPECT_EQ(flags, other);
  }
  EXPECT_TRUE(library.calls.empty());
}

TEST_F(ReadSequence, FailedDataBlockCheckStopsAndLeavesTheFlagsForTheNextArrival) {
  // Three bytes fail the check, so the sequence stops after the first get and leaves TablesRead
  // unset, making it due again.
  library.Script(MakeGetRequest(GET_EDS_DATA), {{0xFF, 0xFF, 0x00}, std::nullopt, 1});
  EXPECT_FALSE(Run());
  EXPECT_EQ(flags, PrinterPresent);
  EXPECT_EQ(Requests(), (Strings{"get 17 00 03 /512"}));
  EXPECT_TRUE(tables.edsLimits.records.empty());

  // A library result of 0 stops it too, though the four bytes received are stored.
  library.Script(MakeGetRequest(GET_EDS_DATA), {{0xFF, 0xFF, 0x00, 0x00}, std::nullopt, 0});
  EXPECT_FALSE(Run());
  EXPECT_EQ(tables.edsData.size(), 4u);  // the latest copy is kept even so
}

TEST_F(ReadSequence, WrongCheckWordIsReportedButTheTablesAreRead) {
  // An eight-byte block whose check does not match still gives code 1: two messages, the dump, and
  // the full sequence.
  library.Script(MakeGetRequest(GET_EDS_DATA), {{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00}, std::nullopt, 1});
  EXPECT_TRUE(Run());
  EXPECT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(dumpFile.written, (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(flags, PrinterPresent | TablesRead);
}

}  // namespace
}  // namespace statuswatch
