#include "parameter_page.h"

namespace statuswatch {

ParameterChoices ChoicesFor(const EdsLimitTable& limits, const PntParams& pnt_params, std::uint8_t parameter) {
  ParameterChoices choices;
  const EdsLimitRecord* record = limits.Find(parameter);
  if (record == nullptr) return choices;
  choices.minValue = record->minValue;
  // 64-bit: the widest limits must neither overflow nor wrap into a small count.
  const std::int64_t count = static_cast<std::int64_t>(record->maxValue) - record->minValue + 1;
  choices.count = count > 0 ? count : 0;
  const auto stored = FindValue(pnt_params, parameter);
  if (!stored) return choices;
  const std::int64_t current = *stored == kUseDefaultValue ? record->defaultValue : *stored;
  const std::int64_t position = current - record->minValue;
  choices.selection = position >= 0 && position < choices.count ? position : -1;
  return choices;
}

}  // namespace statuswatch
