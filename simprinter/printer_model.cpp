#include "printer_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vxsim {
namespace {

struct ScenarioNameEntry {
  Scenario scenario;
  std::string_view name;
};

constexpr ScenarioNameEntry kScenarioNames[] = {
    {Scenario::Normal, "normal"},          {Scenario::PaperJam, "paper-jam"},
    {Scenario::CoverOpen, "cover-open"},   {Scenario::DrumWornOut, "drum-worn-out"},
    {Scenario::BadCheck, "bad-check"},     {Scenario::EmptyReply, "empty-reply"},
    {Scenario::NoDataBlock, "no-data-block"}, {Scenario::Unplugged, "unplugged"},
    {Scenario::Misbehaving, "misbehaving"}, {Scenario::BadTables, "bad-tables"},
    {Scenario::WideLimits, "wide-limits"},
};

// Parameter numbers 0 to 13; 11 and 13 are service settings the page does not show.
const std::vector<ParameterLimits> kParameters = {
    {5, 1, 3},      // 0 print density
    {1, 0, 1},      // 1 power saving
    {60, 1, 5},     // 2 sleep after, minutes
    {3, 0, 0},      // 3 paper type
    {4, 0, 0},      // 4 paper size
    {1, 0, 0},      // 5 drum count mode
    {2, -2, 0},     // 6 fuser temperature offset
    {3, -3, 0},     // 7 transfer voltage offset
    {5, -5, 0},     // 8 top margin
    {5, -5, 0},     // 9 left margin
    {2, 0, 1},      // 10 automatic cleaning
    {1, 0, 0},      // 11 factory test mode
    {1, 0, 0},      // 12 panel language
    {1000, 0, 0},   // 13 page count offset
};

const std::vector<PageEntry> kPageEntries = {
    {0, kNumericValues, "\xB4\xF2\xD3\xA1\xC5\xA8\xB6\xC8", "打印浓度"},
    {1, 0, "\xBD\xDA\xC4\xDC\xC4\xA3\xCA\xBD", "节能模式"},
    {2, kNumericValues, "\xD0\xDD\xC3\xDF\xCA\xB1\xBC\xE4(\xB7\xD6\xD6\xD3)", "休眠时间(分钟)"},
    {3, 2, "\xD6\xBD\xD5\xC5\xC0\xE0\xD0\xCD", "纸张类型"},
    {4, 6, "\xD6\xBD\xD5\xC5\xB3\xDF\xB4\xE7", "纸张尺寸"},
    {5, 11, "\xCE\xF8\xB9\xC4\xBC\xC6\xCA\xFD\xC4\xA3\xCA\xBD", "硒鼓计数模式"},
    {6, kNumericValues, "\xB6\xA8\xD3\xB0\xCE\xC2\xB6\xC8\xB2\xB9\xB3\xA5", "定影温度补偿"},
    {7, kNumericValues, "\xD7\xAA\xD3\xA1\xB5\xE7\xD1\xB9\xB2\xB9\xB3\xA5", "转印电压补偿"},
    {8, kNumericValues, "\xC9\xCF\xB1\xDF\xBE\xE0\xB5\xF7\xD5\xFB", "上边距调整"},
    {9, kNumericValues, "\xD7\xF3\xB1\xDF\xBE\xE0\xB5\xF7\xD5\xFB", "左边距调整"},
    {10, 13, "\xD7\xD4\xB6\xAF\xC7\xE5\xBD\xE0", "自动清洁"},
    {12, 16, "\xC3\xE6\xB0\xE5\xD3\xEF\xD1\xD4", "面板语言"},
};

const std::vector<OptionText> kOptionTexts = {
    {0, "\xB9\xD8\xB1\xD5", "关闭"},
    {1, "\xBF\xAA\xC6\xF4", "开启"},
    {2, "\xC6\xD5\xCD\xA8\xD6\xBD", "普通纸"},
    {3, "\xBA\xF1\xD6\xBD", "厚纸"},
    {4, "\xB1\xA1\xD6\xBD", "薄纸"},
    {5, "\xB1\xEA\xC7\xA9\xD6\xBD", "标签纸"},
    {6, "A4", "A4"},
    {7, "A5", "A5"},
    {8, "B5", "B5"},
    {9, "Letter", "Letter"},
    {10, "Legal", "Legal"},
    {11, "\xB0\xB4" "A4\xBC\xC6\xCA\xFD", "按A4计数"},
    {12, "A4/A5\xB7\xD6\xB1\xF0\xBC\xC6\xCA\xFD", "A4/A5分别计数"},
    {13, "\xB9\xD8\xB1\xD5", "关闭"},
    {14, "\xC3\xBF\xCC\xEC", "每天"},
    {15, "\xC3\xBF\xD6\xDC", "每周"},
    {16, "\xD6\xD0\xCE\xC4", "中文"},
    {17, "English", "English"},
};

const std::vector<std::int32_t> kFactoryValues = {-1, 1, 15, -1, 0, -1, 0, 1, -1, -1, 1, 0, -1, 0};

// The inconsistent printer: the left margin's limits are upside down, an extra row edits a
// parameter the tables do not hold and has a label that is not GBK, the "off" text of automatic
// cleaning is not GBK either, the paper type holds a value outside its limits, the last two
// parameters have no value, and the count byte promises more rows than arrive.
constexpr std::uint8_t kMissingParameter = 40;
constexpr std::string_view kNotGbk = "\x81\x20\x81";

std::vector<ParameterLimits> BadParameters() {
  auto table = kParameters;
  table[9] = {0, 3, 1};
  return table;
}

// The faulty printer whose limits span billions of values: print density (a number) and power
// saving (named values) from -2^31 or 0 up to 2^31 - 1, and the top margin one value wider than
// the monitor's lists may be (-2048 to 2048); the sleep time spans exactly as many values as a
// list may hold (1 to 4096).
std::vector<ParameterLimits> WideParameters() {
  auto table = kParameters;
  table[0] = {INT32_MAX, INT32_MIN, 3};
  table[1] = {INT32_MAX, 0, 1};
  table[2] = {4096, 1, 5};
  table[8] = {2048, -2048, 0};
  return table;
}

std::vector<PageEntry> BadPageEntries() {
  auto entries = kPageEntries;
  entries.push_back({kMissingParameter, kNumericValues, kNotGbk, ""});
  return entries;
}

std::vector<OptionText> BadOptionTexts() {
  auto texts = kOptionTexts;
  texts[13] = {13, kNotGbk, ""};
  return texts;
}

std::vector<std::int32_t> BadFactoryValues() {
  std::vector<std::int32_t> values(kFactoryValues.begin(), kFactoryValues.end() - 2);
  values[3] = 9;
  return values;
}

void PutText(std::vector<std::uint8_t>& block, std::size_t offset, std::size_t slot, std::string_view text) {
  std::memcpy(block.data() + offset, text.data(), std::min(slot, text.size()));
}

std::int32_t Halves(std::int32_t high, std::int32_t low) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | (static_cast<std::uint32_t>(low) & 0xFFFF));
}

}  // namespace

Scenario ScenarioFromName(std::string_view name) {
  for (const auto& entry : kScenarioNames)
    if (entry.name == name) return entry.scenario;
  return Scenario::Normal;
}

std::string_view ScenarioName(Scenario scenario) {
  for (const auto& entry : kScenarioNames)
    if (entry.scenario == scenario) return entry.name;
  return "normal";
}

const std::vector<ParameterLimits>& ParameterTable(Scenario scenario) {
  static const std::vector<ParameterLimits> bad = BadParameters();
  static const std::vector<ParameterLimits> wide = WideParameters();
  switch (scenario) {
    case Scenario::BadTables: return bad;
    case Scenario::WideLimits: return wide;
    default: return kParameters;
  }
}

const std::vector<PageEntry>& PageEntries(Scenario scenario) {
  static const std::vector<PageEntry> bad = BadPageEntries();
  return scenario == Scenario::BadTables ? bad : kPageEntries;
}

const std::vector<OptionText>& OptionTexts(Scenario scenario) {
  static const std::vector<OptionText> bad = BadOptionTexts();
  return scenario == Scenario::BadTables ? bad : kOptionTexts;
}

std::uint8_t PageListCount(Scenario scenario) {
  const auto count = static_cast<std::uint8_t>(PageEntries(scenario).size());
  return scenario == Scenario::BadTables ? static_cast<std::uint8_t>(count + 7) : count;
}

std::vector<std::int32_t> FactoryValues(Scenario scenario) {
  return scenario == Scenario::BadTables ? BadFactoryValues() : kFactoryValues;
}

std::vector<std::int32_t> StatusWords(Scenario scenario) {
  std::vector<std::int32_t> words(kStatusWordCount, 0);
  words[0] = 0x2000;             // paper at the feed sensor
  words[6] = 172;                // heater temperature
  words[7] = 41;                 // CPU temperature
  words[8] = 2402;               // 24 V supply reading
  words[9] = 1250;               // transfer roller voltage
  words[14] = kFirmwareBuild;
  words[15] = Halves(1500, 0);   // drum capacity 1500 A4 pages, pages counted together
  words[16] = Halves(12, 640);   // 640 A4 and 12 A5 pages on this drum
  words[17] = 5231;
  words[18] = 4870;
  switch (scenario) {
    case Scenario::PaperJam:
      words[0] = 0x6000;
      words[2] = 0x8002;
      words[10] = 210;
      words[11] = 297;
      words[12] = 1;
      words[13] = 3;
      break;
    case Scenario::CoverOpen:
      words[2] = 0x10010;
      words[8] = 2398;
      break;
    case Scenario::DrumWornOut:
      words[15] = Halves(1500, 1);
      words[16] = Halves(60, 1480);  // 1480 + 60 / 2 = 1510 pages used
      break;
    default:
      break;
  }
  return words;
}

std::vector<std::uint8_t> NetInfoBlock() {
  std::vector<std::uint8_t> block(168, 0);
  PutText(block, 4, 20, "VX3000-\xB0\xEC\xB9\xAB\xCA\xD2");  // VX3000-办公室
  PutText(block, 24, 6, "V1.0.6");                          // fills its slot: no terminator
  PutText(block, 30, 17, "192.168.1.57");
  PutText(block, 47, 18, "A4:5E:60:12:34:56");
  PutText(block, 65, 17, "192.168.1.58");
  PutText(block, 82, 18, "A4:5E:60:12:34:57");
  PutText(block, 100, 12, "UD-0001");
  PutText(block, 112, 38, "VX3K-2024-000187");
  PutText(block, 150, 18, "A4:5E:60:12:34:58");
  return block;
}

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<std::uint8_t> EdsDataBlock(Scenario scenario) {
  constexpr std::string_view kHeader = "VX3000 EDS 1.4";
  std::vector<std::uint8_t> block(kHeader.begin(), kHeader.end());
  for (std::uint8_t i = 0; block.size() < 60; ++i) block.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  std::uint16_t check = Crc16Modbus(block.data(), block.size());
  if (scenario == Scenario::BadCheck) check ^= 0x5A5A;
  block.push_back(static_cast<std::uint8_t>(check & 0xFF));
  block.push_back(static_cast<std::uint8_t>(check >> 8));
  block.push_back(0);
  block.push_back(0);
  return block;
}

}  // namespace vxsim
