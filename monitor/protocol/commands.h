// The request frames of the printer's USB command protocol and the command table.
#pragma once

#include <array>
#include <cstdint>

namespace statuswatch {

using GetRequest = std::array<std::uint8_t, 3>;
using SetRequest = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kGetMarker = 0x17;
inline constexpr std::uint8_t kSetMarker = 0x18;

// One get command: its group and index bytes and the reply buffer size handed to the library.
struct GetCommand {
  std::uint8_t group;
  std::uint8_t index;  // for commands taking an argument: the default, replaced by the argument
  std::uint32_t capacity;
};

inline constexpr GetCommand GET_FIRMWARE_VERSION{0x00, 0x00, 512};
inline constexpr GetCommand GET_EDS_LMT{0x00, 0x01, 1536};
inline constexpr GetCommand GET_PNT_PARAMS{0x00, 0x02, 512};
inline constexpr GetCommand GET_EDS_DATA{0x00, 0x03, 512};
inline constexpr GetCommand GET_STATUS{0x00, 0x04, 76};
inline constexpr GetCommand GET_NET_INFO{0x00, 0x06, 4096};
inline constexpr GetCommand GET_OPTION_TEXT{0x01, 0x00, 512};  // index = value text number
inline constexpr GetCommand GET_LP_LIST{0x02, 0x00, 1960};     // index = list (0 or 1)
inline constexpr GetCommand GET_LP_LABEL{0x03, 0x00, 1960};    // index = page entry

inline constexpr std::uint32_t EDS_LMT_SIZE = GET_EDS_LMT.capacity;

inline constexpr SetRequest SET_LP_PREPARE{0x18, 0x00, 0x03, 0x03, 0x04, 0x05, 0x06, 0x07};
inline constexpr SetRequest SET_WRITE_PARAMS{0x18, 0x01, 0x00, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
inline constexpr SetRequest SET_FACTORY_DEFAULTS{0x18, 0x01, 0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C};

constexpr GetRequest MakeGetRequest(const GetCommand& command) {
  return {kGetMarker, command.group, command.index};
}

// For the commands that carry a table, list or text number in their last byte.
constexpr GetRequest MakeGetRequest(const GetCommand& command, std::uint8_t argument) {
  return {kGetMarker, command.group, argument};
}

// The value text of a value v of a parameter whose texts start at base: (base + v) modulo 256,
// negative values included (base 10, value -2 gives text 8).
constexpr std::uint8_t OptionTextNumber(std::uint8_t textBase, std::int32_t value) {
  return static_cast<std::uint8_t>(textBase + static_cast<std::uint32_t>(value));
}

}  // namespace statuswatch
