// What the simulated VX-3000 knows: its status, identity, firmware and parameter tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vxsim {

// The situations a test can put the printer in.
enum class Scenario {
  Normal,
  PaperJam,     // paper stuck inside, paper size mismatch reported with it
  CoverOpen,    // top and front covers open
  DrumWornOut,  // the drum has printed more than its capacity
  BadCheck,     // the checked data block carries a wrong check word
  EmptyReply,   // every reply but the checked data block is empty
  NoDataBlock,  // the checked data block reply is empty
  Unplugged,    // the port does not open; nothing answers
  Misbehaving,  // the library reports reply lengths beyond the buffer it was given
  BadTables,    // the printer's tables are inconsistent (see the model)
  WideLimits,   // some limits records span far more values than a list may hold (see the model)
};

Scenario ScenarioFromName(std::string_view name);
std::string_view ScenarioName(Scenario scenario);

struct ParameterLimits {
  std::int32_t maxValue;
  std::int32_t minValue;
  std::int32_t defaultValue;
};

// One row of the parameter page: the parameter it edits, where its value texts start (FF:
// numbers) and its label in the printer's code page (GBK) and in UTF-8.
struct PageEntry {
  std::uint8_t parameter;
  std::uint8_t textBase;
  std::string_view labelGbk;
  std::string_view labelUtf8;
};

struct OptionText {
  std::uint8_t number;
  std::string_view gbk;
  std::string_view utf8;
};

inline constexpr std::uint8_t kNumericValues = 0xFF;

const std::vector<ParameterLimits>& ParameterTable(Scenario scenario);
const std::vector<PageEntry>& PageEntries(Scenario scenario);
const std::vector<OptionText>& OptionTexts(Scenario scenario);
// The page list count byte the printer sends.
std::uint8_t PageListCount(Scenario scenario);
// The values a new printer holds.
std::vector<std::int32_t> FactoryValues(Scenario scenario);

inline constexpr std::size_t kStatusWordCount = 19;
std::vector<std::int32_t> StatusWords(Scenario scenario);
std::vector<std::uint8_t> NetInfoBlock();
inline constexpr std::string_view kFirmwareVersion = "V2.1.3";
inline constexpr std::int32_t kFirmwareBuild = 7;

// Data block with its check word (a wrong one in the BadCheck scenario).
std::vector<std::uint8_t> EdsDataBlock(Scenario scenario);
// CRC-16/MODBUS, bit by bit (the monitor uses tables: the two must agree).
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length);

}  // namespace vxsim
