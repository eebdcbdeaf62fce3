// The parameter tables' replies, the page list and the checked data block.
#include <gtest/gtest.h>

#include "protocol/parameter_tables.h"
#include "support/replies.h"
#include "support/scripted_library.h"

namespace statuswatch {
namespace {

using testsupport::Filled;
using testsupport::MakeReply;
using testsupport::Words;

// Record t holds max t + 10, min -t and default 1, 12 bytes each, so 128 records fill 1536 bytes.
std::vector<std::uint8_t> LimitRecords(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t t = 0; t < count; ++t) {
    const auto record = Words({static_cast<std::int32_t>(t + 10), -static_cast<std::int32_t>(t), 1});
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

struct TableLengthCase {
  const char* name;
  std::size_t bytes;
  std::optional<std::uint32_t> reported;
  TableReply outcome;
  // Starting from 3 entries shows the difference between a refused reply (3 stay) and a taken one
  // (replaced, even by 0).
  std::size_t entries;  // after the reply, starting from a table of 3
};

// 30 bytes make two 12-byte records and leave 6 ignored. 11 bytes make none, yet still replace the
// table. Any reported length above 1536 refuses the reply.
TEST(EdsLimitReply, RecordCountAndRefusalByLength) {
  const TableLengthCase cases[] = {
      {"exactly the limit", 1536, std::nullopt, TableReply::Taken, 128},
      {"one byte over", 1536, 1537, TableReply::TooBig, 3},
      {"partial record ignored", 30, std::nullopt, TableReply::Taken, 2},
      {"empty", 0, std::nullopt, TableReply::Taken, 0},
      {"less than a record", 11, std::nullopt, TableReply::Taken, 0},
      {"length far beyond", 1536, 0xFFFFFFFF, TableReply::TooBig, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EdsLimitTable table{{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}};
    std::vector<std::uint8_t> bytes = LimitRecords(128);
    // Truncating the 128 records keeps the first ones whole.
    bytes.resize(c.bytes);
    EXPECT_EQ(ApplyEdsLimitReply(table, MakeReply(bytes, GET_EDS_LMT.capacity, c.reported)), c.outcome);
    EXPECT_EQ(table.records.size(), c.entries);
  }
}

TEST(EdsLimitReply, RecordsAreMaxMinDefaultLittleEndian) {
  EdsLimitTable table;
  ApplyEdsLimitReply(table, MakeReply(Words({9, -2, 2, 0x7FFFFFFF, INT32_MIN, -1}), GET_EDS_LMT.capacity));
  ASSERT_EQ(table.records.size(), 2u);
  EXPECT_EQ(table.records[0].maxValue, 9);
  EXPECT_EQ(table.records[0].minValue, -2);
  EXPECT_EQ(table.records[0].defaultValue, 2);
  EXPECT_EQ(table.records[1].maxValue, 0x7FFFFFFF);
  EXPECT_EQ(table.records[1].minValue, INT32_MIN);
  EXPECT_EQ(table.records[1].defaultValue, -1);
}

// Find is indexed from 0: with two records, parameter 1 is the second, with max 1 + 10 = 11, and 2
// is already beyond the end.
TEST(EdsLimitReply, ParameterNumbersBeyondTheRecordsFindNothing) {
  EdsLimitTable table;
  ApplyEdsLimitReply(table, MakeReply(LimitRecords(2), GET_EDS_LMT.capacity));
  ASSERT_NE(table.Find(1), nullptr);
  EXPECT_EQ(table.Find(1)->maxValue, 11);
  EXPECT_EQ(table.Find(2), nullptr);
  EXPECT_EQ(table.Find(255), nullptr);
}

// Values are 4 bytes each, so 512 bytes give 128 and 10 bytes give 2.
TEST(PntParamsReply, ValueCountAndRefusalByLength) {
  const TableLengthCase cases[] = {
      {"exactly the limit", 512, std::nullopt, TableReply::Taken, 128},
      {"one byte over", 512, 513, TableReply::TooBig, 3},
      {"partial value ignored", 10, std::nullopt, TableReply::Taken, 2},
      {"empty", 0, std::nullopt, TableReply::Taken, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PntParams values{7, 8, 9};
    EXPECT_EQ(ApplyPntParamsReply(values, MakeReply(Filled(c.bytes, 0xFF), GET_PNT_PARAMS.capacity, c.reported)),
              c.outcome);
    EXPECT_EQ(values.size(), c.entries);
    if (c.outcome == TableReply::TooBig) {
      // A refused reply leaves the earlier values in place.
      EXPECT_EQ(values, (PntParams{7, 8, 9}));
    }
  }
}

TEST(PntParamsReply, ValuesAreSignedAndMinusOneMeansDefault) {
  PntParams values;
  // The three words decode to -1, 3 and INT32_MIN. FindValue indexes from 0, so parameter 1 gives
  // 3 and parameter 3 is past the end.
  ApplyPntParamsReply(values, MakeReply({0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                                        GET_PNT_PARAMS.capacity));
  EXPECT_EQ(values, (PntParams{kUseDefaultValue, 3, INT32_MIN}));
  EXPECT_EQ(FindValue(values, 1), 3);
  EXPECT_EQ(FindValue(values, 3), std::nullopt);
}

TEST(PntParamsReply, BulkBytesAreTheValuesLittleEndianInOrder) {
  EXPECT_EQ(testsupport::HexBytes(PntParamsBytes({-1, 3, 0x01020304})), "FF FF FF FF 03 00 00 00 04 03 02 01");
  EXPECT_TRUE(PntParamsBytes({}).empty());
}

// The reply for list 0 fills paramNumbers and the reply for list 1 fills textBases. Each reply's
// first byte is the count.
TEST(PageListReply, CountByteAndEntriesOfEachList) {
  ParamPageList list;
  ApplyPageListReply(list, 0, MakeReply({3, 5, 0, 9}, GET_LP_LIST.capacity));
  ApplyPageListReply(list, 1, MakeReply({3, 0xFF, 10, 0}, GET_LP_LIST.capacity));
  EXPECT_EQ(list.count, 3u);
  EXPECT_EQ(list.paramNumbers, (std::vector<std::uint8_t>{5, 0, 9}));
  EXPECT_EQ(list.textBases, (std::vector<std::uint8_t>{0xFF, 10, 0}));
  EXPECT_EQ(list.UsableEntries(), 3u);
}

// Count bytes 200 and 250 exceed 127 and must not turn negative. The count of the last reply (250)
// is kept, but usable entries stop at the 200 that list 0 delivered.
TEST(PageListReply, CountOfTheListReadLastIsKeptAndReadUnsigned) {
  ParamPageList list;
  std::vector<std::uint8_t> reply{200};
  for (int i = 0; i < 200; ++i) reply.push_back(static_cast<std::uint8_t>(i));
  ApplyPageListReply(list, 0, MakeReply(reply, GET_LP_LIST.capacity));
  reply[0] = 250;
  reply.resize(251, 0xFF);
  ApplyPageListReply(list, 1, MakeReply(reply, GET_LP_LIST.capacity));
  EXPECT_EQ(list.count, 250u);
  EXPECT_EQ(list.UsableEntries(), 200u);
}

// Usable entries are the smallest of the count and the two lists' sizes: min(20, 5, 3) = 3.
TEST(PageListReply, CountBeyondTheEntriesThatArrivedIsCutToThem) {
  ParamPageList list;
  ApplyPageListReply(list, 0, MakeReply({20, 1, 2, 3, 4, 5}, GET_LP_LIST.capacity));
  ApplyPageListReply(list, 1, MakeReply({20, 0xFF, 0xFF, 0xFF}, GET_LP_LIST.capacity));
  EXPECT_EQ(list.count, 20u);
  EXPECT_EQ(list.UsableEntries(), 3u);
}

// An empty reply clears the list it targets and sets count 0, and a count byte of 0 leaves nothing
// usable.
TEST(PageListReply, EmptyReplyGivesCountZeroAndNoEntries) {
  ParamPageList list;
  ApplyPageListReply(list, 0, MakeReply({4, 1, 2, 3, 4}, GET_LP_LIST.capacity));
  ApplyPageListReply(list, 0, MakeReply({}, GET_LP_LIST.capacity));
  EXPECT_EQ(list.count, 0u);
  EXPECT_TRUE(list.paramNumbers.empty());
  ApplyPageListReply(list, 1, MakeReply({0}, GET_LP_LIST.capacity));
  EXPECT_EQ(list.UsableEntries(), 0u);
}

// The reported length exceeds the buffer, so the reply is refused and the list from the first
// reply stays.
TEST(PageListReply, LengthBeyondTheBufferLeavesTheListUnchanged) {
  ParamPageList list;
  ApplyPageListReply(list, 0, MakeReply({2, 7, 8}, GET_LP_LIST.capacity));
  ApplyPageListReply(list, 0, MakeReply(Filled(1960, 9), GET_LP_LIST.capacity, 1961));
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.paramNumbers, (std::vector<std::uint8_t>{7, 8}));
}

// The length is narrowed to 16 bits, as ComputeCrc16 takes it.
std::uint16_t Crc(std::string_view text) {
  return ComputeCrc16(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(text.size()));
}

TEST(Crc16Modbus, CheckValues) {
  EXPECT_EQ(Crc("123456789"), 0x4B37);
  EXPECT_EQ(Crc("abc"), 0x5749);
  // With no bytes the CRC stays at its start value 0xFFFF.
  EXPECT_EQ(Crc(""), 0xFFFF);
  // The usual Modbus frame: read holding registers of device 1, CRC sent low byte first (84 0A).
  EXPECT_EQ(ComputeCrc16(std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}.data(), 6), 0x0A84);
}

// A block of data bytes followed by the CRC word.
std::vector<std::uint8_t> CheckedBlock(std::vector<std::uint8_t> data) {
  // The CRC is appended as a full 4-byte little-endian word, whose upper two bytes are zero.
  const std::uint16_t crc = ComputeCrc16(data.data(), static_cast<std::uint16_t>(data.size()));
  const auto word = Words({crc});
  data.insert(data.end(), word.begin(), word.end());
  return data;
}

TEST(EdsDataBlock, VerdictByLength) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> reported;
    EdsDataCheck::Verdict verdict;
    bool matches;
  };
  // Under 4 bytes there is no check word. With exactly 4 the CRC covers nothing (0xFFFF), so FF FF
  // 00 00 matches. A set byte in the upper half fails, so the whole 32-bit word is compared, not
  // only its low 16 bits. 508 data bytes plus the word fill 512, and a reported 513 is too big.
  const Case cases[] = {
      {"three bytes", {0xFF, 0xFF, 0x00}, std::nullopt, EdsDataCheck::Verdict::TooShort, false},
      {"empty", {}, std::nullopt, EdsDataCheck::Verdict::TooShort, false},
      {"four bytes, CRC of nothing", {0xFF, 0xFF, 0x00, 0x00}, std::nullopt, EdsDataCheck::Verdict::Checked, true},
      {"four bytes, other word", {0xFF, 0xFF, 0x00, 0x01}, std::nullopt, EdsDataCheck::Verdict::Checked, false},
      {"full buffer", CheckedBlock(Filled(508, 0x5A)), std::nullopt, EdsDataCheck::Verdict::Checked, true},
      {"beyond 512", CheckedBlock(Filled(508, 0x5A)), 513, EdsDataCheck::Verdict::TooBig, false},
      {"high half of the word set", {0xFF, 0xFF, 0x01, 0x00}, std::nullopt, EdsDataCheck::Verdict::Checked, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EdsDataCheck check = CheckEdsDataBlock(MakeReply(c.bytes, GET_EDS_DATA.capacity, c.reported));
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.Matches(), c.matches);
  }
}

TEST(EdsDataBlock, CheckWordSitsInTheLastWholeWord) {
  // 7 bytes: the CRC covers bytes 0 to 2, the check word is read from bytes 0 to 3.
  const std::vector<std::uint8_t> bytes{0x10, 0x20, 0x30, 0x00, 0xEE, 0xEE, 0xEE};
  // When the length is not a multiple of four, the bytes the CRC covers and the position of the
  // check word no longer line up.
  const EdsDataCheck check = CheckEdsDataBlock(MakeReply(bytes, GET_EDS_DATA.capacity));
  EXPECT_EQ(check.computedCrc, ComputeCrc16(bytes.data(), 3));
  EXPECT_EQ(check.storedCheckWord, 0x00302010u);
}

}  // namespace
}  // namespace statuswatch
