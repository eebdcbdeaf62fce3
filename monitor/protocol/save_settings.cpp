/*
 * Compares the positions picked on the parameter page with the stored values, writes the changed
 * ones into the value table and sends it; it also restores factory defaults. ComparePageSelections
 * does all the checking and logging, and SaveParameters sends only when it reports a change.
 */
#include "save_settings.h"

#include <algorithm>

#include "wide_format.h"

namespace statuswatch {
namespace {

// Changed entries carry the @@ prefix. Both kinds of line give the entry index, the parameter
// number, the value taken and the old stored value.
constexpr std::u16string_view kChangedLine = u"@@col i:%d j:%d ipos:%d pnt_params:%d\r\n";
constexpr std::u16string_view kUnchangedLine = u"col i:%d j:%d ipos:%d pnt_params:%d\r\n";

// The positions a list offers run from 0 to maxValue - minValue.
bool PositionInList(const EdsLimitRecord& record, std::int32_t position) {
  // The difference is taken in 64 bits, and a position of -1 (no selection) always fails the test.
  const std::int64_t last = std::int64_t{record.maxValue} - record.minValue;
  return position >= 0 && position <= last;
}

}  // namespace

SaveComparison ComparePageSelections(std::span<const PageSelection> selections, const EdsLimitTable& limits,
                                     PntParams& pnt_params) {
  SaveComparison comparison;
  for (std::size_t i = 0; i < selections.size(); ++i) {
    const std::uint8_t j = selections[i].paramNumber;
    const std::int32_t position = selections[i].position;
    const EdsLimitRecord* record = limits.FindListable(j);
    const std::optional<std::int32_t> old = FindValue(pnt_params, j);
    const std::int64_t entry = static_cast<std::int64_t>(i);

    if (record == nullptr || !old || !PositionInList(*record, position)) {
      const std::int32_t kept = old.value_or(kUseDefaultValue);
      comparison.log += WideFormat(kUnchangedLine, {entry, j, kept, kept});
      continue;
    }
    // Take min 1, default 3, stored -1 and position 4: the reference 3 sits at position 2, so the
    // value 5 replaces -1. Position 2 would instead log the value 3 and keep -1 stored.
    const std::int32_t reference = *old == kUseDefaultValue ? record->defaultValue : *old;
    const std::int64_t referencePosition = std::int64_t{reference} - record->minValue;
    const auto newValue = static_cast<std::int32_t>(std::int64_t{position} + record->minValue);
    if (position != referencePosition) {
      comparison.log += WideFormat(kChangedLine, {entry, j, newValue, *old});
      // FindValue returned a value, so j lies inside the table.
      pnt_params[j] = newValue;
      comparison.changed = true;
    } else {
      comparison.log += WideFormat(kUnchangedLine, {entry, j, newValue, *old});
    }
  }
  return comparison;
}

bool SaveParameters(PrinterProtocol& printer, std::span<const PageSelection> selections,
                    const EdsLimitTable& limits, PntParams& pnt_params, std::u16string& log) {
  SaveComparison comparison = ComparePageSelections(selections, limits, pnt_params);
  // The log is handed over even when nothing changed.
  log = std::move(comparison.log);
  if (!comparison.changed) return false;
  printer.WritePntParams(pnt_params);
  return true;
}

bool RestoreFactoryDefaults(PrinterProtocol& printer, PntParams& pnt_params) {
  if (pnt_params.empty()) return false;
  // The table is set before the request is sent, so it shows -1 whatever the printer does with the
  // request.
  std::fill(pnt_params.begin(), pnt_params.end(), kUseDefaultValue);
  printer.SendFactoryDefaults();
  return true;
}

}  // namespace statuswatch
