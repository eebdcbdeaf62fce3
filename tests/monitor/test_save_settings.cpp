// Save: picked positions against stored values; and restoring the factory defaults.
#include <gtest/gtest.h>

#include "protocol/save_settings.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"
#include "support/scripted_printer.h"

namespace statuswatch {
namespace {

using Strings = std::vector<std::string>;

// Parameters 0 to 5; parameter 5 is the one the examples edit: 0 to 9, default 2.
EdsLimitTable ExampleLimits() {
  // Each record is maximum, minimum, default; record 4 spans every 32-bit value.
  return {{{3, 0, 0}, {5, 1, 3}, {1, -2, 0}, {10, 1, 5}, {0x7FFFFFFF, INT32_MIN, 0}, {9, 0, 2}}};
}

// position is the index in the offered list, -1 for no selection. A storedValue of -1 marks a
// parameter left at its default.
struct SaveCase {
  const char* name;
  std::int32_t storedValue;  // of parameter 5
  std::int32_t position;
  std::u16string expectedLog;
  std::int32_t expectedValue;
  bool changed;
};

// Each log line gives the entry's index in the page, the parameter, the value picked and the
// stored value beforehand, with @@ in front when it changes. The value picked is the minimum plus
// the position, or the stored value when nothing valid is picked. Picking the default's position
// keeps -1, but a stored 4 moved to position 2 becomes an explicit 2. Position 10 lies past the
// ten values 0 to 9 and keeps 4.
TEST(SaveComparison, ExamplesOfChangedAndUnchangedEntries) {
  const SaveCase cases[] = {
      {"default kept", -1, 2, u"col i:0 j:5 ipos:2 pnt_params:-1\r\n", -1, false},
      {"default changed", -1, 3, u"@@col i:0 j:5 ipos:3 pnt_params:-1\r\n", 3, true},
      {"stored value kept", 4, 4, u"col i:0 j:5 ipos:4 pnt_params:4\r\n", 4, false},
      {"stored value changed to the default", 4, 2, u"@@col i:0 j:5 ipos:2 pnt_params:4\r\n", 2, true},
      {"no selection keeps the value", 4, -1, u"col i:0 j:5 ipos:4 pnt_params:4\r\n", 4, false},
      {"no selection keeps the default", -1, -1, u"col i:0 j:5 ipos:-1 pnt_params:-1\r\n", -1, false},
      {"value outside the limits, no selection", 12, -1, u"col i:0 j:5 ipos:12 pnt_params:12\r\n", 12, false},
      {"position past the list", 4, 10, u"col i:0 j:5 ipos:4 pnt_params:4\r\n", 4, false},
      {"last position", 4, 9, u"@@col i:0 j:5 ipos:9 pnt_params:4\r\n", 9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PntParams values{0, 0, 0, 0, 0, c.storedValue};
    const PageSelection selection{5, c.position};
    // One selection is passed as a span; values is changed in place.
    const SaveComparison result = ComparePageSelections({&selection, 1}, ExampleLimits(), values);
    EXPECT_EQ(result.log, c.expectedLog);
    EXPECT_EQ(values[5], c.expectedValue);
    EXPECT_EQ(result.changed, c.changed);
  }
}

// Parameter 1 runs from 1 to 5, so position 3 is the value 4 already stored, and position 2 is 3.
TEST(SaveComparison, PositionCountsFromTheMinimum) {
  PntParams values{0, 4};
  const PageSelection kept{1, 3};     // 1 + 3 = 4: unchanged
  const PageSelection changed{1, 2};  // 1 + 2 = 3
  EXPECT_FALSE(ComparePageSelections({&kept, 1}, ExampleLimits(), values).changed);
  const SaveComparison result = ComparePageSelections({&changed, 1}, ExampleLimits(), values);
  EXPECT_EQ(result.log, u"@@col i:0 j:1 ipos:3 pnt_params:4\r\n");
  EXPECT_EQ(values[1], 3);
}

// Parameter 2 at position 0 is -2, its stored value. Parameter 3 at position 4 is 1 + 4 = 5
// against a stored 7, the only change. Parameter 5 at its default's position stays -1.
TEST(SaveComparison, EveryEntryIsLoggedInPageOrderAndOnlyChangesAreStored) {
  PntParams values{1, -1, -2, 7, 0, -1};
  const PageSelection page[] = {{5, 2}, {2, 0}, {3, 4}, {0, 1}};
  const SaveComparison result = ComparePageSelections(page, ExampleLimits(), values);
  EXPECT_EQ(result.log,
            u"col i:0 j:5 ipos:2 pnt_params:-1\r\n"
            u"col i:1 j:2 ipos:-2 pnt_params:-2\r\n"
            u"@@col i:2 j:3 ipos:5 pnt_params:7\r\n"
            u"col i:3 j:0 ipos:1 pnt_params:1\r\n");
  EXPECT_EQ(values, (PntParams{1, -1, -2, 5, 0, -1}));
  EXPECT_TRUE(result.changed);
}

// Parameter 3 has a record but no value, and 40 and 200 have neither. All three log -1 for both
// fields, and the values vector does not grow.
TEST(SaveComparison, ParameterWithoutRecordOrValueIsKeptAndNothingIsWrittenOutOfTable) {
  PntParams values{0, 4};  // parameters 2 and up have no value
  const PageSelection page[] = {{3, 1}, {40, 0}, {200, 5}};
  const SaveComparison result = ComparePageSelections(page, ExampleLimits(), values);
  EXPECT_EQ(result.log,
            u"col i:0 j:3 ipos:-1 pnt_params:-1\r\n"
            u"col i:1 j:40 ipos:-1 pnt_params:-1\r\n"
            u"col i:2 j:200 ipos:-1 pnt_params:-1\r\n");
  EXPECT_EQ(values, (PntParams{0, 4}));
  EXPECT_FALSE(result.changed);
}

// There are 50 values of 6 but no record for parameter 40, so the value is logged and kept.
TEST(SaveComparison, ValueWithoutLimitsRecordIsKept) {
  PntParams values(50, 6);
  const PageSelection selection{40, 0};
  const SaveComparison result = ComparePageSelections({&selection, 1}, ExampleLimits(), values);
  EXPECT_EQ(result.log, u"col i:0 j:40 ipos:6 pnt_params:6\r\n");
  EXPECT_FALSE(result.changed);
}

struct WideLimitsCase {
  const char* name;
  EdsLimitRecord limits;  // of parameter 0
  std::int32_t stored;
  std::int32_t position;
  std::u16string expectedLog;
  std::int32_t expectedValue;
};

// Lists hold at most MaxListItems values; a wider record is a faulty table and its value is kept.
TEST(SaveComparison, ListsUpToTheBoundAreSavedAndWiderRecordsKeepTheirValue) {
  // The last position of a list holding exactly MaxListItems values.
  constexpr std::int32_t kLast = static_cast<std::int32_t>(MaxListItems) - 1;
  // At the bottom of the range, position 0 picks INT32_MIN; at the top, position kLast reaches
  // INT32_MAX exactly. A record one value wider, or one spanning all 32-bit values, keeps the
  // stored value whatever the position, and a stored -1 stays -1.
  const WideLimitsCase cases[] = {
      {"widest list at the bottom of the range", {INT32_MIN + kLast, INT32_MIN, 0}, INT32_MIN + 1, 0,
       u"@@col i:0 j:0 ipos:-2147483648 pnt_params:-2147483647\r\n", INT32_MIN},
      {"widest list at the top of the range", {INT32_MAX, INT32_MAX - kLast, 0}, INT32_MAX - 1, kLast,
       u"@@col i:0 j:0 ipos:2147483647 pnt_params:2147483646\r\n", INT32_MAX},
      {"one value more than the bound", {kLast + 1, 0, 0}, 3, 5, u"col i:0 j:0 ipos:3 pnt_params:3\r\n", 3},
      {"every 32-bit value", {INT32_MAX, INT32_MIN, 0}, 0x7FFFFFFF, 0,
       u"col i:0 j:0 ipos:2147483647 pnt_params:2147483647\r\n", INT32_MAX},
      {"default kept for a faulty record", {INT32_MAX, INT32_MIN, 0}, -1, 2, u"col i:0 j:0 ipos:-1 pnt_params:-1\r\n",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EdsLimitTable limits{{c.limits}};
    PntParams values{c.stored};
    const PageSelection selection{0, c.position};
    const SaveComparison result = ComparePageSelections({&selection, 1}, limits, values);
    EXPECT_EQ(result.log, c.expectedLog);
    EXPECT_EQ(values[0], c.expectedValue);
  }
}

TEST(SaveComparison, ListWithLimitsUpsideDownHasNoPositions) {
  // A maximum of 0 below a minimum of 3 makes the list empty, so position 0 picks nothing and 2 is
  // kept.
  EdsLimitTable limits{{{0, 3, 1}}};
  PntParams values{2};
  const PageSelection selection{0, 0};
  EXPECT_FALSE(ComparePageSelections({&selection, 1}, limits, values).changed);
  EXPECT_EQ(values[0], 2);
}

// An empty span logs nothing and reports no change.
TEST(SaveComparison, EmptyPageGivesAnEmptyLog) {
  PntParams values{1};
  const SaveComparison result = ComparePageSelections({}, ExampleLimits(), values);
  EXPECT_EQ(result.log, u"");
  EXPECT_FALSE(result.changed);
}

// Save and restore run against the scripted library through ScriptedPrinter.
class SaveAndRestore : public ::testing::Test, protected testsupport::ScriptedPrinter {};

TEST_F(SaveAndRestore, SaveWithAChangeSendsTheAnnouncementAndTheWholeTable) {
  PntParams values{0, 0, 0, 0, 0, -1, 8};
  // 0 + 3 = 3 against a default-marked -1: one change.
  const PageSelection selection{5, 3};
  std::u16string log;
  EXPECT_TRUE(SaveParameters(printer, {&selection, 1}, ExampleLimits(), values, log));
  EXPECT_EQ(log, u"@@col i:0 j:5 ipos:3 pnt_params:-1\r\n");
  // The set command announces the table, then the whole table follows in one write; seven values
  // of four bytes make 28.
  EXPECT_EQ(library.calls, (Strings{"load", "open", "set 18 01 00 08 09 0A 0B 0C", "write 28", "release"}));
  // Values are little-endian: 3 for parameter 5 at bytes 20 to 23, and 8 for parameter 6 at 24 to
  // 27. Parameters 0 to 4 are zeros.
  EXPECT_EQ(testsupport::HexBytes(library.bulkWrites.at(0)),
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 08 00 00 00");
}

TEST_F(SaveAndRestore, SaveWithoutAChangeSendsNothing) {
  PntParams values{0, 0, 0, 0, 0, -1};
  const PageSelection selection{5, 2};
  // The log is replaced, not appended to.
  std::u16string log = u"previous";
  EXPECT_FALSE(SaveParameters(printer, {&selection, 1}, ExampleLimits(), values, log));
  EXPECT_EQ(log, u"col i:0 j:5 ipos:2 pnt_params:-1\r\n");
  // No change means no load at all.
  EXPECT_TRUE(library.calls.empty());
}

// Restore differs from the save announcement only in its third byte and sends no table; every
// local value becomes -1.
TEST_F(SaveAndRestore, RestoreSendsOnlyTheEightBytesAndClearsEveryValue) {
  PntParams values{3, -1, 7};
  EXPECT_TRUE(RestoreFactoryDefaults(printer, values));
  EXPECT_EQ(values, (PntParams{-1, -1, -1}));
  EXPECT_EQ(library.calls, (Strings{"load", "open", "set 18 01 01 08 09 0A 0B 0C", "release"}));
  EXPECT_TRUE(library.bulkWrites.empty());
}

// With no values read there is nothing to restore, so the result is false and no calls are made.
TEST_F(SaveAndRestore, RestoreWithoutValuesReadSendsNothing) {
  PntParams values;
  EXPECT_FALSE(RestoreFactoryDefaults(printer, values));
  EXPECT_TRUE(library.calls.empty());
}

// A port that does not answer 1 still gives true and clears the values, though only load, open and
// release are made.
TEST_F(SaveAndRestore, RestoreRunsEvenWhenThePortDoesNotOpen) {
  library.openAnswer = 0;
  PntParams values{3};
  EXPECT_TRUE(RestoreFactoryDefaults(printer, values));
  EXPECT_EQ(values, (PntParams{-1}));
  EXPECT_EQ(library.calls, (Strings{"load", "open", "release"}));
}

}  // namespace
}  // namespace statuswatch
