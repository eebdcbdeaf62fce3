// The printer's parameter tables: limits, values, the parameter page list and the checked block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "usb_port.h"

namespace statuswatch {

// One 12-byte record of the limits reply.
struct EdsLimitRecord {
  std::int32_t maxValue = 0;
  std::int32_t minValue = 0;
  std::int32_t defaultValue = 0;
};

inline constexpr std::size_t kEdsLimitRecordSize = 12;

struct EdsLimitTable {
  std::vector<EdsLimitRecord> records;

  // The record of a parameter number, or nothing when the printer sent none for it.
  const EdsLimitRecord* Find(std::uint8_t parameter) const {
    return parameter < records.size() ? &records[parameter] : nullptr;
  }
  // The record whose values the parameter page may list: nothing also for a faulty record, one
  // whose list would hold more than MaxListItems values.
  const EdsLimitRecord* FindListable(std::uint8_t parameter) const;
};

// The most values one parameter's list may hold. The widest parameter the printer is known to
// have spans 0 to 1000; limits wider than this come from a faulty table (a list of billions of
// items, and as many text requests, would hang the window).
inline constexpr std::int64_t MaxListItems = 4096;

// maxValue - minValue + 1, in 64 bits; 0 when the limits are upside down.
std::int64_t ListItemCount(const EdsLimitRecord& record);

// The parameter values; -1 stands for the parameter's default.
using PntParams = std::vector<std::int32_t>;
inline constexpr std::int32_t kUseDefaultValue = -1;

// The value of a parameter number, or nothing when the printer sent none for it.
std::optional<std::int32_t> FindValue(const PntParams& pnt_params, std::uint8_t parameter);

// What the parameter page shows: entry i edits parameter paramNumbers[i], whose value texts start
// at textBases[i] (FF: the values are shown as numbers).
struct ParamPageList {
  std::uint32_t count = 0;  // as the printer sent it, from the list read last
  std::vector<std::uint8_t> paramNumbers;
  std::vector<std::uint8_t> textBases;

  // Entries with both a parameter number and a text base; the count may promise more entries
  // than arrived, and those are not shown.
  std::size_t UsableEntries() const;
};

inline constexpr std::uint8_t kNumericValues = 0xFF;

enum class TableReply {
  Taken,     // the table now holds the reply
  TooBig,    // refused: the reply is longer than the table may be
};

// GET_EDS_LMT: records of 12 bytes, whole records only. Refused above EDS_LMT_SIZE.
TableReply ApplyEdsLimitReply(EdsLimitTable& table, const GetReply& reply);
// GET_PNT_PARAMS: 32-bit values, whole values only. Refused above 512 bytes.
TableReply ApplyPntParamsReply(PntParams& pnt_params, const GetReply& reply);

// GET_LP_LIST s: byte 0 is the count, then one byte per entry. List 0 brings the parameter
// numbers, list 1 the text bases. A length the buffer cannot hold leaves the list unchanged.
void ApplyPageListReply(ParamPageList& list, std::uint8_t whichList, const GetReply& reply);

// CRC-16/MODBUS.
std::uint16_t ComputeCrc16(const std::uint8_t* data, std::uint16_t length);

// The checked data block as received: data followed by a check word holding the data's CRC.
using EdsDataBlock = std::vector<std::uint8_t>;

struct EdsDataCheck {
  enum class Verdict { TooShort, TooBig, Checked } verdict = Verdict::TooShort;
  std::uint16_t computedCrc = 0;
  std::uint32_t storedCheckWord = 0;
  bool Matches() const { return verdict == Verdict::Checked && computedCrc == storedCheckWord; }
};

inline constexpr std::uint32_t kEdsDataMinimum = 4;
inline constexpr std::uint32_t kEdsDataMaximum = 512;

EdsDataCheck CheckEdsDataBlock(const GetReply& reply);

// The bulk data of the parameter write: each value as a 32-bit little-endian word.
std::vector<std::uint8_t> PntParamsBytes(const PntParams& pnt_params);

}  // namespace statuswatch
