/*
 * Decodes the printer's parameter replies into tables and encodes the value table back for
 * writing. Every reply is read as little-endian 32-bit words through ReadInt32. The limits and
 * values decoders clear and refill their table only after the length check passes, so a refused
 * reply leaves the old table in place. The CRC tables are built at compile time and drive
 * ComputeCrc16, which CheckEdsDataBlock runs over the data block before its check word.
 */
#include "parameter_tables.h"

#include <algorithm>
#include <array>

namespace statuswatch {
namespace {

// Little-endian: the bytes 01 00 00 80 give 0x80000001, a negative value. Callers keep offset + 4
// within the span.
std::int32_t ReadInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
                                   std::uint32_t{bytes[offset + 2]} << 16 |
                                   std::uint32_t{bytes[offset + 3]} << 24);
}

// The CRC-16/MODBUS byte tables: the low and the high byte of the CRC of each byte value
// (reflected polynomial 0xA001).
struct Crc16Tables {
  std::array<std::uint8_t, 256> low{};
  std::array<std::uint8_t, 256> high{};
};

constexpr Crc16Tables MakeCrc16Tables() {
  Crc16Tables tables;
  for (unsigned value = 0; value < 256; ++value) {
    unsigned crc = value;
    // Eight shifts with the reflected polynomial give the CRC of the byte on its own. Its two
    // halves are stored apart so that ComputeCrc16 can update its high and low bytes by lookup.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    tables.low[value] = static_cast<std::uint8_t>(crc & 0xFF);
    tables.high[value] = static_cast<std::uint8_t>(crc >> 8);
  }
  return tables;
}

constexpr Crc16Tables kCrc16Tables = MakeCrc16Tables();

constexpr std::uint32_t kPntParamsLimit = 512;

}  // namespace

std::int64_t ListItemCount(const EdsLimitRecord& record) {
  // The sum is taken in 64 bits, so max INT32_MAX with min INT32_MIN gives 2^32 rather than
  // overflowing. Max 10 with min 0 gives 11; max 0 with min 10 gives 0.
  const std::int64_t count = std::int64_t{record.maxValue} - record.minValue + 1;
  return count > 0 ? count : 0;
}

const EdsLimitRecord* EdsLimitTable::FindListable(std::uint8_t parameter) const {
  const EdsLimitRecord* record = Find(parameter);
  // Limits 0 to 1000 give 1001 items and are listable; limits 0 to 5000 give 5001 items and are
  // not.
  return record != nullptr && ListItemCount(*record) <= MaxListItems ? record : nullptr;
}

std::optional<std::int32_t> FindValue(const PntParams& pnt_params, std::uint8_t parameter) {
  if (parameter >= pnt_params.size()) return std::nullopt;
  return pnt_params[parameter];
}

std::size_t ParamPageList::UsableEntries() const {
  // A count of 20 with 12 parameter numbers and 15 text bases gives 12.
  return std::min<std::size_t>({count, paramNumbers.size(), textBases.size()});
}

TableReply ApplyEdsLimitReply(EdsLimitTable& table, const GetReply& reply) {
  if (reply.length > EDS_LMT_SIZE || !reply.LengthFits()) return TableReply::TooBig;
  const auto bytes = reply.Bytes();
  table.records.clear();
  // Only whole records are taken: a 30-byte reply gives two records and drops its last 6 bytes.
  // The fields come in the order max, min, default.
  for (std::size_t offset = 0; offset + kEdsLimitRecordSize <= bytes.size(); offset += kEdsLimitRecordSize) {
    table.records.push_back({ReadInt32(bytes, offset), ReadInt32(bytes, offset + 4), ReadInt32(bytes, offset + 8)});
  }
  return TableReply::Taken;
}

TableReply ApplyPntParamsReply(PntParams& pnt_params, const GetReply& reply) {
  if (reply.length > kPntParamsLimit || !reply.LengthFits()) return TableReply::TooBig;
  const auto bytes = reply.Bytes();
  pnt_params.clear();
  // A 10-byte reply gives two values, and its last two bytes are dropped.
  for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) pnt_params.push_back(ReadInt32(bytes, offset));
  return TableReply::Taken;
}

void ApplyPageListReply(ParamPageList& list, std::uint8_t whichList, const GetReply& reply) {
  if (!reply.LengthFits()) return;
  const auto bytes = reply.Bytes();
  // An empty reply sets the count to 0 and empties the chosen list. Any whichList other than 0
  // fills the text bases.
  list.count = bytes.empty() ? 0 : bytes[0];
  std::vector<std::uint8_t> entries;
  if (bytes.size() > 1) entries.assign(bytes.begin() + 1, bytes.end());
  (whichList == 0 ? list.paramNumbers : list.textBases) = std::move(entries);
}

std::uint16_t ComputeCrc16(const std::uint8_t* data, std::uint16_t length) {
  std::uint8_t high = 0xFF;
  std::uint8_t low = 0xFF;
  for (std::uint16_t i = 0; i < length; ++i) {
    const std::uint8_t index = data[i] ^ low;
    low = high ^ kCrc16Tables.low[index];
    high = kCrc16Tables.high[index];
  }
  return static_cast<std::uint16_t>(high << 8 | low);
}

EdsDataCheck CheckEdsDataBlock(const GetReply& reply) {
  EdsDataCheck check;
  if (reply.length < kEdsDataMinimum) return check;
  if (reply.length > kEdsDataMaximum || !reply.LengthFits()) {
    check.verdict = EdsDataCheck::Verdict::TooBig;
    return check;
  }
  const auto bytes = reply.Bytes();
  // The check word sits in the last whole 32-bit word; the CRC covers every byte before the
  // last four, so with a length that is not a multiple of 4 the two overlap.
  const std::size_t checkWordOffset = (bytes.size() & ~std::size_t{3}) - 4;
  check.verdict = EdsDataCheck::Verdict::Checked;
  // The length is at least 4 here, so the subtraction cannot wrap. A 12-byte block puts its check
  // word at offset 8 and the CRC over bytes 0 to 7.
  check.computedCrc = ComputeCrc16(bytes.data(), static_cast<std::uint16_t>(bytes.size() - 4));
  // Matches compares the 16-bit CRC with this whole 32-bit word, so a block passes only when the
  // word's upper half is zero.
  check.storedCheckWord = static_cast<std::uint32_t>(ReadInt32(bytes, checkWordOffset));
  return check;
}

std::vector<std::uint8_t> PntParamsBytes(const PntParams& pnt_params) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pnt_params.size() * 4);
  for (std::int32_t value : pnt_params) {
    // Each value is written little-endian, the inverse of ApplyPntParamsReply: -1 becomes FF FF FF
    // FF.
    const auto word = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  return bytes;
}

}  // namespace statuswatch
