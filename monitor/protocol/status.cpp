/*
 * Builds the status page from the printer's status words and network identity. ApplyStatusReply
 * and ApplyNetInfoReply copy reply bytes into fixed buffers. The report is StatusBitLines,
 * PageCounterLines and IdentityLines joined in that order, while the drum, sensor and caption
 * texts each read fixed words. The bit lines follow the order of kStatusBitMessages, and each set
 * bit formats its line with the words its entry names.
 */
#include "status.h"

#include <algorithm>

#include "texts.h"
#include "wide_format.h"

namespace statuswatch {
namespace {

// One line of the status report: shown when its bit is set in word 2, with up to four words.
struct StatusBitMessage {
  std::uint32_t bit;
  std::u16string_view format;
  // Tells FormatWithWords how many of the words to pass to the format.
  std::size_t wordCount;  // 0, 1 or 4
  std::array<std::size_t, 4> words;
};

constexpr std::array<std::size_t, 4> kJamWords{kJamDetailWord, kJamDetailWord + 1,
                                               kJamDetailWord + 2, kJamDetailWord + 3};
// Pads a single word index to the four-entry array; only the first entry is read.
constexpr std::array<std::size_t, 4> kOnly(std::size_t word) { return {word, 0, 0, 0}; }

// In the order the report lists them; bits 14 and 17 to 31 have no line of their own.
const StatusBitMessage kStatusBitMessages[] = {
    {0x1, u"GENERAL_ERROR\r\n", 0, {}},
    {0x2, u"打印机内部卡纸，或者纸张大小与打印机驱动设置不一致.\r\n%d,%d,%d,%d\r\n", 4, kJamWords},
    {0x8000, u"纸张大小与打印机驱动设置不一致，或者打印机内部卡纸.\r\n%d,%d,%d,%d\r\n", 4, kJamWords},
    {0x4, u"转印鼓电压低! %d\r\n", 1, kOnly(kTransferVoltageWord)},
    {0x8, u"装纸器缺纸\r\n", 0, {}},
    {0x10, u"激光机上盖开启，请关闭！%d\r\n", 1, kOnly(kSupplyVoltageWord)},
    {0x20, u"激光机电压高！%d\r\n", 1, kOnly(kSupplyVoltageWord)},
    {0x40, u"检测不到硒鼓!\r\n请使用Vennholt硒鼓！\r\n", 0, {}},
    {0x80, u"缺少硒鼓！\r\n", 0, {}},
    {0x100, u"HE温度低! %d\r\n", 1, kOnly(kHeaterTemperatureWord)},
    {0x200, u"HE温度高! %d\r\n", 1, kOnly(kHeaterTemperatureWord)},
    {0x400, u"激光打印机，针式打印机离合杆切换不到位。\r\n", 0, {}},
    {0x800, u"激光器BLDC NG！\r\n", 0, {}},
    {0x1000, u"MCRO_ERROR_OUT_OF_MEMORY内存错误！\r\n", 0, {}},
    {0x2000, u"激光器HSYNC NG！\r\n", 0, {}},
    {0x10000, u"打印机前盖开启！请关闭.\r\n", 0, {}},
};

std::u16string FormatWithWords(const StatusBitMessage& message, const StatusWords& status) {
  const auto& w = status.words;
  // Each word is widened to 64 bits for the formatter.
  const auto word = [&](std::size_t n) -> FormatArg { return FormatArg(std::int64_t{w[n]}); };
  const auto& n = message.words;
  switch (message.wordCount) {
    // With no arguments, the format is copied as it stands, without formatting.
    case 0: return std::u16string(message.format);
    case 1: return WideFormat(message.format, {word(n[0])});
    default: return WideFormat(message.format, {word(n[0]), word(n[1]), word(n[2]), word(n[3])});
  }
}

std::uint16_t LowHalf(std::int32_t word) { return static_cast<std::uint16_t>(word & 0xFFFF); }
// The word 0xFFFE0003 gives a high half of -2 and a low half of 3. The shift is unsigned, and the
// cast to 16 bits makes the sign.
std::int16_t HighHalf(std::int32_t word) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(word) >> 16);
}

std::u16string_view SensorText(std::int32_t sensorWord, std::uint32_t bit) {
  return (static_cast<std::uint32_t>(sensorWord) & bit) != 0 ? texts::kSensorPaper : texts::kSensorNoPaper;
}

}  // namespace

void ApplyStatusReply(StatusWords& status, const GetReply& reply) {
  const auto bytes = reply.Bytes();
  if (bytes.empty()) return;
  // The length is capped at the buffer. Bytes overwrite the words in place, so a partial last word
  // keeps its old upper bytes.
  const std::size_t length = std::min(bytes.size(), kStatusWordCapacity * 4);
  for (std::size_t i = 0; i < length; ++i) {
    auto word = static_cast<std::uint32_t>(status.words[i / 4]);
    const unsigned shift = 8 * (i % 4);
    word = (word & ~(0xFFu << shift)) | (std::uint32_t{bytes[i]} << shift);
    status.words[i / 4] = static_cast<std::int32_t>(word);
  }
  // Only whole words count: 10 bytes give a count of 2, even though word 2 had its low two bytes
  // replaced. An empty reply leaves both the words and the count as they were.
  status.count = static_cast<std::uint32_t>(length / 4);
}

void ApplyNetInfoReply(NetInfo& netInfo, const GetReply& reply) {
  const auto bytes = reply.Bytes();
  // Bytes past the reply's length keep what the buffer held.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kNetInfoSize), netInfo.bytes.begin());
}

std::string_view FieldText(const NetInfo& netInfo, NetInfoField field) {
  // The field's offset and size must lie within the buffer.
  return TextUpToFirstZero(std::span<const std::uint8_t>(netInfo.bytes).subspan(field.offset, field.size));
}

std::u16string StatusBitLines(const StatusWords& status) {
  std::u16string lines;
  // The bit word needs at least three words; with fewer there are no lines.
  if (status.count < 3) return lines;
  const std::int32_t bits = status.words[kStatusBitsWord];
  // The hex line appears only for a nonzero word. For example, 0x8002 prints the hex line, then
  // both jam lines, each with the four jam words.
  if (bits != 0) lines += WideFormat(u"status:0x%x\r\n", {bits});
  for (const StatusBitMessage& message : kStatusBitMessages) {
    if ((static_cast<std::uint32_t>(bits) & message.bit) != 0) lines += FormatWithWords(message, status);
  }
  return lines;
}

std::u16string PageCounterLines(const StatusWords& status) {
  return WideFormat(u"\r\n总打印页数: %d\r\n", {status.words[kTotalPagesWord]}) +
         WideFormat(u"原厂硒鼓总打印页数: %d\r\n", {status.words[kMakerDrumPagesWord]});
}

std::u16string IdentityLines(const NetInfo& netInfo, const AnsiTextConverter& converter) {
  const auto netId = FieldText(netInfo, kNetId);
  const std::u16string netIdText =
      ConvertPrinterText(converter, std::span(reinterpret_cast<const std::uint8_t*>(netId.data()), netId.size()))
          .value_or(u"");
  const auto ascii = [&](NetInfoField field) { return WidenBytes(FieldText(netInfo, field)); };
  return WideFormat(u"\r\nNETID: %s\r\n", {netIdText}) +
         WideFormat(u"Version: %S\r\n", {ascii(kNetVersion)}) +
         WideFormat(u"Wlan IP: %S\r\n", {ascii(kWlanIp)}) +
         WideFormat(u"Wlan Mac: %S\r\n", {ascii(kWlanMac)}) +
         WideFormat(u"Lan IP: %S\r\n", {ascii(kLanIp)}) +
         WideFormat(u"Lan Mac: %S\r\n", {ascii(kLanMac)}) +
         WideFormat(u"UD: %S\r\n", {ascii(kUd)}) +
         WideFormat(u"BT Mac: %S\r\n", {ascii(kBtMac)}) +
         WideFormat(u"SN ID: %S\r\n", {ascii(kSnId)});
}

DrumState ComputeDrumState(const StatusWords& status) {
  DrumState drum;
  drum.capacity = HighHalf(status.words[kDrumCapacityWord]);
  drum.mode = LowHalf(status.words[kDrumCapacityWord]);
  drum.a4Pages = LowHalf(status.words[kDrumPagesWord]);
  drum.a5Pages = HighHalf(status.words[kDrumPagesWord]);

  // Two A5 pages count as one A4 page. Unsigned 32-bit arithmetic, as the printer's counters
  // are compared: a drum used beyond its capacity wraps "remaining" above the capacity.
  const std::uint32_t capacity = static_cast<std::uint32_t>(std::int32_t{drum.capacity});
  // For example, a capacity of 3000 with 100 A4 and 50 A5 pages gives a half of 25, so 2875
  // remain. With 3100 A4 pages the subtraction wraps above 3000, so wornOut is set and remaining
  // shows the capacity.
  const std::uint32_t half = static_cast<std::uint32_t>(std::int32_t{drum.a5Pages}) >> 1;
  const std::uint32_t remaining = capacity - drum.a4Pages - half;
  drum.wornOut = remaining > capacity;
  drum.remaining = drum.wornOut ? drum.capacity : static_cast<std::int32_t>(remaining);

  // A nonzero mode word shows the mode in hex and labels the counters A4 and A5.
  if (drum.mode != 0) {
    drum.counterText = WideFormat(u"Status:0x%x\r\nA4已打印:%d页\r\nA5已打印:%d页",
                                  {drum.mode, drum.a4Pages, drum.a5Pages});
  } else {
    drum.counterText = WideFormat(u"已打印:%d页\r\n其它已打印:%d页", {drum.a4Pages, drum.a5Pages});
  }
  drum.capacityText = WideFormat(u"硒鼓可打印A4:%d页", {drum.capacity});
  return drum;
}

SensorTexts ComputeSensorTexts(const StatusWords& status) {
  const std::int32_t sensors = status.words[kSensorWord];
  // Bit 0x1000 picks the drum text. Bits 0x2000, 0x4000 and 0x8000 each pick paper or no paper for
  // one sensor.
  const bool drumBit = (static_cast<std::uint32_t>(sensors) & 0x1000) != 0;
  return {
      drumBit ? texts::kSensorDrumSet : texts::kSensorDrumClear,
      SensorText(sensors, 0x2000),
      SensorText(sensors, 0x4000),
      SensorText(sensors, 0x8000),
  };
}

std::u16string FirmwareCaption(std::u16string_view version, const StatusWords& status) {
  // The build word is used only when at least 15 words arrived; otherwise the caption shows b0.
  const std::int32_t build = status.count >= 15 ? status.words[kFirmwareBuildWord] : 0;
  return WideFormat(u"打印机固件版本:%s b%d", {version, build});
}

}  // namespace statuswatch
