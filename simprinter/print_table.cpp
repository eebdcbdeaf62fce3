// simprinter_table [SCENARIO]: the simulated printer's tables as JSON, so that tests take their
// expectations from the printer itself: limits (maxValue, minValue, defaultValue) by parameter
// number, factory values, the page list's count byte, the page entries (parameter, text base,
// label) and the value texts by number, texts in UTF-8.
#include <cstdio>
#include <string>
#include <string_view>

#include "printer_model.h"

namespace {

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: simprinter_table [SCENARIO]\n", stderr);
    return 1;
  }
  const vxsim::Scenario scenario = vxsim::ScenarioFromName(argc == 2 ? argv[1] : "normal");
  std::string json = "{\"scenario\": " + JsonString(vxsim::ScenarioName(scenario)) + ",\n \"limits\": [";
  const char* separator = "";
  for (const auto& limits : vxsim::ParameterTable(scenario)) {
    json += separator + std::string("[") + std::to_string(limits.maxValue) + ", " + std::to_string(limits.minValue) +
            ", " + std::to_string(limits.defaultValue) + "]";
    separator = ", ";
  }
  json += "],\n \"values\": [";
  separator = "";
  for (const std::int32_t value : vxsim::FactoryValues(scenario)) {
    json += separator + std::to_string(value);
    separator = ", ";
  }
  json += "],\n \"pageCount\": " + std::to_string(vxsim::PageListCount(scenario)) + ",\n \"page\": [";
  separator = "\n  ";
  for (const auto& entry : vxsim::PageEntries(scenario)) {
    json += separator + std::string("{\"parameter\": ") + std::to_string(entry.parameter) +
            ", \"textBase\": " + std::to_string(entry.textBase) + ", \"label\": " + JsonString(entry.labelUtf8) + "}";
    separator = ",\n  ";
  }
  json += "],\n \"texts\": {";
  separator = "";
  for (const auto& text : vxsim::OptionTexts(scenario)) {
    json += separator + std::string("\"") + std::to_string(text.number) + "\": " + JsonString(text.utf8);
    separator = ", ";
  }
  json += "}}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}
