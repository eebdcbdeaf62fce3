// The printer's status words and network identity, and the texts made from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi_text.h"
#include "usb_port.h"

namespace statuswatch {

inline constexpr std::size_t kStatusWordCapacity = 19;

// The GET_STATUS words with the count of the last reply that brought any.
struct StatusWords {
  std::array<std::int32_t, kStatusWordCapacity> words{};
  std::uint32_t count = 0;
};

// Word numbers of the status reply.
enum StatusWord : std::size_t {
  kSensorWord = 0,
  kStatusBitsWord = 2,
  kHeaterTemperatureWord = 6,
  kCpuTemperatureWord = 7,
  kSupplyVoltageWord = 8,
  kTransferVoltageWord = 9,
  kJamDetailWord = 10,  // words 10 to 13
  kFirmwareBuildWord = 14,
  kDrumCapacityWord = 15,
  kDrumPagesWord = 16,
  kTotalPagesWord = 17,
  kMakerDrumPagesWord = 18,
};

// A reply of L bytes overwrites the first L bytes of the words and sets the count to L / 4;
// no bytes (or a length the buffer cannot hold) keeps the previous words and count.
void ApplyStatusReply(StatusWords& status, const GetReply& reply);

inline constexpr std::size_t kNetInfoSize = 168;

// The 168-byte network identity block.
struct NetInfo {
  std::array<std::uint8_t, kNetInfoSize> bytes{};
};

struct NetInfoField {
  std::size_t offset;
  std::size_t size;
};

inline constexpr NetInfoField kNetId{4, 20};
inline constexpr NetInfoField kNetVersion{24, 6};
inline constexpr NetInfoField kWlanIp{30, 17};
inline constexpr NetInfoField kWlanMac{47, 18};
inline constexpr NetInfoField kLanIp{65, 17};
inline constexpr NetInfoField kLanMac{82, 18};
inline constexpr NetInfoField kUd{100, 12};
inline constexpr NetInfoField kSnId{112, 38};
inline constexpr NetInfoField kBtMac{150, 18};

// The first L bytes of a reply, at most 168, overwrite the block; the rest keeps its bytes.
void ApplyNetInfoReply(NetInfo& netInfo, const GetReply& reply);

// A field's text: up to its first zero byte or the end of its slot.
std::string_view FieldText(const NetInfo& netInfo, NetInfoField field);

// Report, step 1: the lines of the status bits of word 2 (only with at least 3 words).
std::u16string StatusBitLines(const StatusWords& status);
// Report, step 2: the two page counter lines.
std::u16string PageCounterLines(const StatusWords& status);
// Report, step 4: the identity lines. NETID goes through the ANSI conversion (no text when it
// cannot be converted); the other fields are ASCII and are widened byte by byte.
std::u16string IdentityLines(const NetInfo& netInfo, const AnsiTextConverter& converter);

// The drum's life, from words 15 and 16.
struct DrumState {
  std::int16_t capacity = 0;   // A4 pages the drum can print; also the gauge's upper end
  std::uint16_t mode = 0;      // page count mode
  std::uint16_t a4Pages = 0;
  std::int16_t a5Pages = 0;
  std::int32_t remaining = 0;  // the gauge's position
  bool wornOut = false;        // show the replace-drum message
  std::u16string counterText;
  std::u16string capacityText;
};

DrumState ComputeDrumState(const StatusWords& status);

// The four sensors, from word 0.
struct SensorTexts {
  std::u16string_view drum;
  std::u16string_view paperFeed;
  std::u16string_view paperExit1;
  std::u16string_view paperExit2;
};

SensorTexts ComputeSensorTexts(const StatusWords& status);

// The firmware caption from the converted version text and the build number in word 14.
std::u16string FirmwareCaption(std::u16string_view version, const StatusWords& status);

}  // namespace statuswatch
