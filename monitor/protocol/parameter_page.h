// What one row of the parameter page offers: the values its list holds and the one selected.
#pragma once

#include <cstdint>

#include "parameter_tables.h"

namespace statuswatch {

// List position p holds the value minValue + p, for p from 0 to count - 1.
struct ParameterChoices {
  std::int32_t minValue = 0;
  std::int64_t count = 0;       // maxValue - minValue + 1, at most MaxListItems; 0 when maxValue < minValue,
                                // no limits or faulty limits
  std::int64_t selection = -1;  // the current value's position, -1 when it lies outside the list
};

// The choices of a parameter from its limits and its stored value (-1: its default). A parameter
// the printer sent no limits for, or limits wider than MaxListItems, offers nothing; one it sent
// no value for has nothing selected.
ParameterChoices ChoicesFor(const EdsLimitTable& limits, const PntParams& pnt_params, std::uint8_t parameter);

}  // namespace statuswatch
