// The simulated VX-3000 behind the four library exports. Its settings live in a state file so
// that they survive the library being loaded afresh for every exchange, and so that a test can
// see what the printer received; every request is appended to a log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "printer_model.h"

namespace vxsim {

struct PrinterState {
  std::vector<std::int32_t> values;   // the parameter values, -1 for the default
  bool writeAnnounced = false;        // a parameter write was announced; bulk data comes next
  std::uint32_t parameterWrites = 0;  // bulk writes the printer applied
  std::uint32_t factoryResets = 0;

  bool operator==(const PrinterState&) const = default;
};

// Text form, one "key value..." line each; a missing or unreadable file gives nothing.
std::optional<PrinterState> LoadState(const std::filesystem::path& file);
bool SaveState(const std::filesystem::path& file, const PrinterState& state);
std::string FormatState(const PrinterState& state);

class SimulatedPrinter {
 public:
  SimulatedPrinter(Scenario scenario, PrinterState state) : m_scenario(scenario), m_state(std::move(state)) {}
  explicit SimulatedPrinter(Scenario scenario) : SimulatedPrinter(scenario, {FactoryValues(scenario)}) {}

  std::uint8_t Open();
  std::uint8_t Get(const std::uint8_t* request, std::uint32_t requestLength, std::uint8_t* reply,
                   std::uint32_t capacity, std::uint32_t* replyLength);
  std::uint8_t Set(const std::uint8_t* request, std::uint32_t length);
  std::uint8_t Write(const std::uint8_t* data, std::uint32_t length);

  const PrinterState& State() const { return m_state; }
  // One line per request, as the log file gets them.
  const std::vector<std::string>& Log() const { return m_log; }

 private:
  std::optional<std::vector<std::uint8_t>> ReplyFor(std::uint8_t group, std::uint8_t index) const;
  std::vector<std::uint8_t> PageList(std::uint8_t whichList) const;
  bool Answers() const { return m_scenario != Scenario::Unplugged; }

  Scenario m_scenario;
  PrinterState m_state;
  std::vector<std::string> m_log;
};

}  // namespace vxsim
