/*
 * Implements the simulated printer's request handling and the text form of its state. Open, Get,
 * Set and Write each first check that the printer answers (any scenario but Unplugged) and
 * validate the request. They then act on m_state, or build a reply through ReplyFor, and append
 * one log line through a local finish lambda on every return path. Get builds replies from the
 * model's tables for the current scenario, then empties them, cuts them to capacity or misreports
 * their length as the scenario asks. A parameter write takes two calls in order: Set with the
 * write command, then Write with the whole value table.
 */
#include "simulated_printer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vxsim {
namespace {

constexpr std::uint8_t kGetMarker = 0x17;
constexpr std::uint8_t kSetMarker = 0x18;
// Set accepts only these three 8-byte commands, compared byte for byte; any other request with the
// set marker gets 0 and leaves the state unchanged.
constexpr std::uint8_t kLpPrepare[8] = {0x18, 0x00, 0x03, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr std::uint8_t kWriteParams[8] = {0x18, 0x01, 0x00, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
constexpr std::uint8_t kFactoryDefaults[8] = {0x18, 0x01, 0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
constexpr std::uint8_t kEdsDataGroup = 0x00, kEdsDataIndex = 0x03;
// How far beyond the buffer the misbehaving library reports its replies.
constexpr std::uint32_t kMisreportedExtra = 100;
// Requests are 3 or 8 bytes; the log shows no more of a request than this.
constexpr std::uint32_t kLoggedRequestBytes = 16;

// Uppercase two-digit hex separated by spaces, e.g. {0x1B, 0x2A} gives "1B 2A"; the 4-byte buffer
// holds a space, two digits and the terminator.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  return text;
}

// The log shows at most kLoggedRequestBytes of a request, however long requestLength claims it is.
std::string RequestHex(const std::uint8_t* request, std::uint32_t length) {
  return request != nullptr ? Hex(request, std::min(length, kLoggedRequestBytes)) : std::string("(null)");
}

// Little-endian: 0x01020304 goes out as 04 03 02 01, and -1 as FF FF FF FF.
void PutWord(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto word = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// The inverse of PutWord; reads exactly four bytes.
std::int32_t ReadWord(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

std::vector<std::uint8_t> TextBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Reads eight bytes from request, so callers check that the length is 8 first, as Set does.
bool SameBytes(const std::uint8_t* request, const std::uint8_t (&expected)[8]) {
  return std::equal(std::begin(expected), std::end(expected), request);
}

}  // namespace

// Unknown keys are ignored and absent counters stay 0; a file that opens but has no "values" line
// gives nullopt, as a missing file does.
std::optional<PrinterState> LoadState(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  PrinterState state;
  std::string line;
  bool sawValues = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "values") {
      sawValues = true;
      for (std::int32_t value; fields >> value;) state.values.push_back(value);
    } else if (key == "write-announced") {
      int flag = 0;
      fields >> flag;
      state.writeAnnounced = flag != 0;
    } else if (key == "parameter-writes") {
      fields >> state.parameterWrites;
    } else if (key == "factory-resets") {
      fields >> state.factoryResets;
    }
  }
  if (!sawValues) return std::nullopt;
  return state;
}

// One line per key, in the form LoadState reads: values {5, -1} give "values 5 -1" followed by the
// flag and counter lines.
std::string FormatState(const PrinterState& state) {
  std::ostringstream out;
  out << "values";
  for (std::int32_t value : state.values) out << ' ' << value;
  out << "\nwrite-announced " << (state.writeAnnounced ? 1 : 0) << "\nparameter-writes " << state.parameterWrites
      << "\nfactory-resets " << state.factoryResets << '\n';
  return out.str();
}

// The file is truncated first; the result is the stream's state after the flush, so false when
// opening or writing failed.
bool SaveState(const std::filesystem::path& file, const PrinterState& state) {
  std::ofstream out(file, std::ios::trunc);
  out << FormatState(state);
  return static_cast<bool>(out.flush());
}

std::uint8_t SimulatedPrinter::Open() {
  const std::uint8_t result = Answers() ? 1 : 0;
  m_log.push_back("OpenUSBPort -> " + std::to_string(result));
  return result;
}

// A request is exactly 3 bytes: the get marker, a group and an index.
std::uint8_t SimulatedPrinter::Get(const std::uint8_t* request, std::uint32_t requestLength, std::uint8_t* reply,
                                   std::uint32_t capacity, std::uint32_t* replyLength) {
  std::string line = "UsbPrinterGetCmd " + RequestHex(request, requestLength) +
                     " capacity " + std::to_string(capacity);
  // replyLength, when given, is written on every path, failures included (0).
  const auto finish = [&](std::uint8_t result, std::uint32_t length) {
    if (replyLength != nullptr) *replyLength = length;
    m_log.push_back(line + " -> " + std::to_string(result) + " length " + std::to_string(length));
    return result;
  };
  if (!Answers() || request == nullptr || reply == nullptr || requestLength != 3 || request[0] != kGetMarker)
    return finish(0, 0);
  std::optional<std::vector<std::uint8_t>> content = ReplyFor(request[1], request[2]);
  // Groups and indexes that ReplyFor does not know fail here, with length 0.
  if (!content) return finish(0, 0);

  // Group 0, index 3 is the checked data block: EmptyReply and Misbehaving spare it, and only
  // NoDataBlock empties it.
  const bool isDataBlock = request[1] == kEdsDataGroup && request[2] == kEdsDataIndex;
  if ((m_scenario == Scenario::EmptyReply && !isDataBlock) || (m_scenario == Scenario::NoDataBlock && isDataBlock))
    content->clear();
  // A reply longer than capacity is cut silently: 20 bytes with capacity 8 copy 8 and report 8.
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(content->size(), capacity));
  std::copy_n(content->begin(), length, reply);
  // Only length bytes were copied, but the reported length is capacity + 100, e.g. 108 for
  // capacity 8.
  if (m_scenario == Scenario::Misbehaving && !isDataBlock) return finish(1, capacity + kMisreportedExtra);
  return finish(1, length);
}

std::uint8_t SimulatedPrinter::Set(const std::uint8_t* request, std::uint32_t length) {
  std::string line = "UsbPrinterSetCmd " + RequestHex(request, length);
  const auto finish = [&](std::uint8_t result) {
    m_log.push_back(line + " -> " + std::to_string(result));
    return result;
  };
  if (!Answers() || request == nullptr || length != 8 || request[0] != kSetMarker) return finish(0);
  if (SameBytes(request, kLpPrepare)) {
    // Cancels any write announced earlier.
    m_state.writeAnnounced = false;
    return finish(1);
  }
  if (SameBytes(request, kWriteParams)) {
    m_state.writeAnnounced = true;
    return finish(1);
  }
  // Each value goes to -1, the default, and a pending announcement is dropped.
  if (SameBytes(request, kFactoryDefaults)) {
    std::fill(m_state.values.begin(), m_state.values.end(), -1);
    m_state.writeAnnounced = false;
    ++m_state.factoryResets;
    return finish(1);
  }
  return finish(0);
}

std::uint8_t SimulatedPrinter::Write(const std::uint8_t* data, std::uint32_t length) {
  std::string line = "PrinterWriteUsb " + std::to_string(length) + " bytes";
  if (data != nullptr && length > 0) line += ": " + Hex(data, length);
  const auto finish = [&](std::uint8_t result, std::string_view outcome) {
    m_log.push_back(line + " -> " + std::string(outcome));
    return result;
  };
  if (!Answers()) return finish(0, "ignored, port closed");
  if (!m_state.writeAnnounced) return finish(0, "ignored, not announced");
  // The announcement is used up before the size check, so a rejected table needs a new
  // announcement.
  m_state.writeAnnounced = false;
  // The printer takes its whole value table or nothing.
  if (data == nullptr || length != m_state.values.size() * 4) return finish(0, "ignored, not the whole table");
  for (std::size_t i = 0; i < m_state.values.size(); ++i) m_state.values[i] = ReadWord(data + 4 * i);
  ++m_state.parameterWrites;
  return finish(1, "applied");
}

// Starts with the model's count byte, then one byte per page entry: the parameter for list 0, the
// value-text start for list 1.
std::vector<std::uint8_t> SimulatedPrinter::PageList(std::uint8_t whichList) const {
  std::vector<std::uint8_t> list{PageListCount(m_scenario)};
  for (const PageEntry& entry : PageEntries(m_scenario)) list.push_back(whichList == 0 ? entry.parameter : entry.textBase);
  return list;
}

// nullopt marks a request this printer does not know (Get then returns 0), while an empty vector
// is a valid empty reply, e.g. an option number with no text or a page row past the last. Group 1
// returns the first text whose number matches, and group 3 the label of that row, both in GBK.
std::optional<std::vector<std::uint8_t>> SimulatedPrinter::ReplyFor(std::uint8_t group, std::uint8_t index) const {
  std::vector<std::uint8_t> out;
  switch (group) {
    case 0x00:
      switch (index) {
        case 0x00: return TextBytes(kFirmwareVersion);
        case 0x01:
          for (const ParameterLimits& limits : ParameterTable(m_scenario)) {
            PutWord(out, limits.maxValue);
            PutWord(out, limits.minValue);
            PutWord(out, limits.defaultValue);
          }
          return out;
        case 0x02:
          for (std::int32_t value : m_state.values) PutWord(out, value);
          return out;
        case 0x03: return EdsDataBlock(m_scenario);
        case 0x04:
          for (std::int32_t word : StatusWords(m_scenario)) PutWord(out, word);
          return out;
        case 0x06: return NetInfoBlock();
        default: return std::nullopt;
      }
    case 0x01:
      for (const OptionText& text : OptionTexts(m_scenario))
        if (text.number == index) return TextBytes(text.gbk);
      return out;
    case 0x02:
      if (index > 1) return std::nullopt;
      return PageList(index);
    case 0x03: {
      const auto& entries = PageEntries(m_scenario);
      if (index < entries.size()) return TextBytes(entries[index].labelGbk);
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vxsim
