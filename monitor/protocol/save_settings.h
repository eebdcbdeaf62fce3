// Save: the values picked on the parameter page against the stored ones; and factory defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "parameter_tables.h"
#include "printer_protocol.h"

namespace statuswatch {

// The most entries the parameter page holds.
inline constexpr std::size_t MaxPageEntries = 30;

// One entry of the parameter page: the parameter it edits and the list position picked
// (position p stands for the value minValue + p; -1 when the list has no selection).
struct PageSelection {
  std::uint8_t paramNumber = 0;
  std::int32_t position = -1;
};

struct SaveComparison {
  std::u16string log;    // one line per entry, in page order
  bool changed = false;  // some value of pnt_params was replaced
};

// Compares each entry's position with the stored value (or the default, for -1) and stores the
// changed values into pnt_params. An entry is kept as stored when its list has no selection, or
// when the printer sent no limits record (or a faulty one, wider than MaxListItems) or no value
// for its parameter number; its log line then
// shows the stored value (or -1 when there is none) as the value taken.
SaveComparison ComparePageSelections(std::span<const PageSelection> selections, const EdsLimitTable& limits,
                                     PntParams& pnt_params);

// The whole Save after the comparison: the table goes to the printer when something changed.
// Returns whether it was sent (the success message and closing follow).
bool SaveParameters(PrinterProtocol& printer, std::span<const PageSelection> selections,
                    const EdsLimitTable& limits, PntParams& pnt_params, std::u16string& log);

// The confirmed restore: only with values read, every value becomes -1 and the printer is told
// to restore its factory settings. Returns whether it ran.
bool RestoreFactoryDefaults(PrinterProtocol& printer, PntParams& pnt_params);

}  // namespace statuswatch
