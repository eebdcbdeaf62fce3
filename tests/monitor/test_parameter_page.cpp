// The values a parameter page row offers and the one it selects.
#include <gtest/gtest.h>

#include <climits>

#include "protocol/parameter_page.h"

namespace statuswatch {
namespace {

struct ChoicesCase {
  const char* name;
  EdsLimitRecord limits;  // maxValue, minValue, defaultValue
  std::int32_t stored;
  std::int32_t expectedMin;
  std::int64_t expectedCount;
  std::int64_t expectedSelection;
};

TEST(ParameterChoices, ListAndSelectionFromLimitsAndValue) {
  const ChoicesCase cases[] = {
      {"default shown for -1", {3, 0, 2}, -1, 0, 4, 2},
      {"negative values", {1, -2, 0}, -1, -2, 4, 2},
      {"stored value", {1, -2, 0}, -2, -2, 4, 0},
      {"stored value at the top", {9, 1, 5}, 9, 1, 9, 8},
      {"value above the limits selects nothing", {3, 0, 0}, 7, 0, 4, -1},
      {"value below the limits selects nothing", {3, 1, 1}, 0, 1, 3, -1},
      {"default outside the limits selects nothing", {3, 0, 4}, -1, 0, 4, -1},
      {"limits upside down: empty list", {0, 3, 1}, 1, 3, 0, -1},
      {"one value", {5, 5, 5}, 5, 5, 1, 0},
      {"widest list: MaxListItems values", {4095, 0, 4095}, -1, 0, 4096, 4095},
      {"widest list at the top of the range", {INT32_MAX, INT32_MAX - 4095, 0}, INT32_MAX, INT32_MAX - 4095, 4096,
       4095},
      // Faulty records, wider than any list may be: nothing offered, nothing selected, no text read.
      {"one value more than the bound", {4096, 0, 0}, 1, 0, 0, -1},
      {"every 32-bit value", {INT32_MAX, INT32_MIN, 0}, INT32_MAX, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EdsLimitTable limits{{{0, 0, 0}, c.limits}};
    const ParameterChoices choices = ChoicesFor(limits, {0, c.stored}, 1);
    EXPECT_EQ(choices.minValue, c.expectedMin);
    EXPECT_EQ(choices.count, c.expectedCount);
    EXPECT_EQ(choices.selection, c.expectedSelection);
  }
}

TEST(ParameterChoices, ParameterWithoutRecordOrValue) {
  const EdsLimitTable limits{{{3, 0, 1}}};
  // No limits record: nothing to offer, nothing selected.
  const ParameterChoices noRecord = ChoicesFor(limits, {2, 2, 2}, 1);
  EXPECT_EQ(noRecord.count, 0);
  EXPECT_EQ(noRecord.selection, -1);
  // No stored value: the list is offered, but nothing is selected (not even the default).
  const ParameterChoices noValue = ChoicesFor(limits, {}, 0);
  EXPECT_EQ(noValue.count, 4);
  EXPECT_EQ(noValue.selection, -1);
}

}  // namespace
}  // namespace statuswatch
