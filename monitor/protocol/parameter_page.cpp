#include "parameter_page.h"

namespace statuswatch {

ParameterChoices ChoicesFor(const EdsLimitTable& limits, const PntParams& pnt_params, std::uint8_t parameter) {
  ParameterChoices choices;
  // A faulty record offers nothing, as a missing one: no items, no text requests.
  const EdsLimitRecord* record = limits.FindListable(parameter);
  if (record == nullptr) return choices;
  choices.minValue = record->minValue;
  choices.count = ListItemCount(*record);
  const auto stored = FindValue(pnt_params, parameter);
  if (!stored) return choices;
  const std::int64_t current = *stored == kUseDefaultValue ? record->defaultValue : *stored;
  const std::int64_t position = current - record->minValue;
  choices.selection = position >= 0 && position < choices.count ? position : -1;
  return choices;
}

}  // namespace statuswatch
