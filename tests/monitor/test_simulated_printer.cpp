// The simulated VX-3000 through its four exports, and the monitor's reads against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "printer_model.h"
#include "protocol/parameter_page.h"
#include "protocol/printer_protocol.h"
#include "protocol/save_settings.h"
#include "protocol/wide_format.h"
#include "simulated_printer.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"
#include "support/sim_usb_library.h"

namespace {

namespace fs = std::filesystem;
using namespace statuswatch;
using Texts = std::vector<std::u16string>;

// Reads a file's bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits on '\n'; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// mkdtemp replaces the XXXXXX in place and creates the folder, so the returned path names a new
// folder. Failure throws.
fs::path MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "vxsim-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

// A printer of its own per test: state and log in a fresh folder, the scenario chosen by name.
class SimulatedPrinterTest : public ::testing::Test {
 protected:
  // The simulator's state and request log go to files in this test's own folder, and every test
  // starts on the normal scenario.
  void SetUp() override {
    setenv(kStateVariable, (folder / "printer.state").c_str(), 1);
    setenv(kLogVariable, (folder / "requests.log").c_str(), 1);
    UseScenario("normal");
  }
  // Clearing the variables and the folder keeps one test's printer state from reaching the next.
  void TearDown() override {
    unsetenv(kScenarioVariable);
    unsetenv(kStateVariable);
    unsetenv(kLogVariable);
    fs::remove_all(folder);
  }
  // StatusScenarios switches scenario between reads and sees each one, so a change takes effect on
  // the next library use, not only at SetUp.
  void UseScenario(const char* name) { setenv(kScenarioVariable, name, 1); }
  std::vector<std::string> RequestLog() const { return Lines(ReadWholeFile(folder / "requests.log")); }
  std::optional<vxsim::PrinterState> SavedState() const { return vxsim::LoadState(folder / "printer.state"); }

  // The start-up reads of the main window.
  void ReadEverything() {
    // The later reads are skipped unless the data block check gives 1, which several scenarios
    // rely on to leave the tables empty. The page lists are read after SendLpPrepare.
    startupCode = printer.CheckEdsData();
    if (startupCode != 1) return;
    printer.ReadEdsLimitTable(limits);
    printer.ReadPntParams(values);
    printer.ReadStatusWords(status);
    report = printer.ComposeStatusReport(status, netInfo);
    caption = printer.ReadFirmwareVersion(status);
    printer.SendLpPrepare();
    printer.ReadPageList(0, pageList);
    printer.ReadPageList(1, pageList);
  }

  // Member order matters. folder is created before dumpFile, which writes dat.bin there, and
  // printer is built last from the library, messages, converter and dumpFile declared above it.
  const fs::path folder = MakeTemporaryFolder();
  testsupport::SimulatedUsbLibrary library;
  testsupport::RecordingMessages messages;
  testsupport::GbkConverter converter;
  StreamDumpFileWriter dumpFile{folder};
  PrinterProtocol printer{library, messages, converter, dumpFile};

  // The tables the reads fill start empty in each test.
  std::uint8_t startupCode = 0;
  EdsLimitTable limits;
  PntParams values;
  StatusWords status;
  NetInfo netInfo;
  ParamPageList pageList;
  std::u16string report;
  std::optional<std::u16string> caption;
};

// A text that does not convert is compared as "?".
TEST(SimulatedPrinterModel, GbkTextsAreTheTextsTheyStandFor) {
  testsupport::GbkConverter gbk;
  for (const auto& entry : vxsim::PageEntries(vxsim::Scenario::Normal))
    EXPECT_EQ(ToUtf8(gbk.ToUtf16(entry.labelGbk).value_or(u"?")), entry.labelUtf8);
  for (const auto& text : vxsim::OptionTexts(vxsim::Scenario::Normal))
    EXPECT_EQ(ToUtf8(gbk.ToUtf16(text.gbk).value_or(u"?")), text.utf8);
}

// Checks the model's consistency before the monitor reads it. Records and factory values must
// match in number, and each entry's parameter must lie inside the table with minimum ≤ default ≤
// maximum. Each factory value must be -1 or within the limits, and every value from minimum to
// maximum needs an option text.
TEST(SimulatedPrinterModel, EveryPageEntryEditsAParameterWithLimitsAndValueTexts) {
  const auto& limits = vxsim::ParameterTable(vxsim::Scenario::Normal);
  const auto values = vxsim::FactoryValues(vxsim::Scenario::Normal);
  EXPECT_EQ(limits.size(), values.size());
  for (const auto& entry : vxsim::PageEntries(vxsim::Scenario::Normal)) {
    ASSERT_LT(entry.parameter, limits.size());
    const auto& record = limits[entry.parameter];
    EXPECT_LE(record.minValue, record.defaultValue);
    EXPECT_LE(record.defaultValue, record.maxValue);
    const std::int32_t value = values[entry.parameter];
    EXPECT_TRUE(value == -1 || (record.minValue <= value && value <= record.maxValue)) << entry.labelUtf8;
    // Entries whose textBase is kNumericValues are not checked for option texts.
    if (entry.textBase == vxsim::kNumericValues) continue;
    for (std::int32_t v = record.minValue; v <= record.maxValue; ++v) {
      const auto& texts = vxsim::OptionTexts(vxsim::Scenario::Normal);
      const std::uint8_t number = OptionTextNumber(entry.textBase, v);
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.number == number; }))
          << entry.labelUtf8 << " value " << v;
    }
  }
}

TEST(SimulatedPrinterModel, StateSurvivesItsTextForm) {
  // Values at both ends of the 32-bit range check that the text form keeps them exactly.
  const vxsim::PrinterState state{{-1, 3, 2147483647, -2147483647 - 1}, true, 4, 2};
  const fs::path folder = MakeTemporaryFolder();
  const fs::path file = folder / "state";
  ASSERT_TRUE(vxsim::SaveState(file, state));
  EXPECT_EQ(vxsim::LoadState(file), state);
  // A file that does not parse and a file that does not exist both load as no state.
  std::ofstream(file) << "garbage\n";
  EXPECT_EQ(vxsim::LoadState(file), std::nullopt);
  EXPECT_EQ(vxsim::LoadState(folder / "missing"), std::nullopt);
  fs::remove_all(folder);
}

TEST(SimulatedPrinterRequests, BulkDataIsTakenOnlyWhenAnnouncedAndWhole) {
  // A table of two values, so the whole table is eight bytes.
  vxsim::SimulatedPrinter printer(vxsim::Scenario::Normal, {{1, 2}});
  const std::uint8_t announce[] = {0x18, 0x01, 0x00, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
  // 5 then 0xFFFFFFFF, applied as the values 5 and -1.
  const std::uint8_t whole[] = {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Data before any announcement is refused with 0, and four bytes after one are refused as not
  // the whole table. Only the eight bytes after an announcement are applied, and only that write
  // counts in parameterWrites.
  EXPECT_EQ(printer.Write(whole, 8), 0);
  EXPECT_EQ(printer.Set(announce, 8), 1);
  EXPECT_EQ(printer.Write(whole, 4), 0);
  EXPECT_EQ(printer.Set(announce, 8), 1);
  EXPECT_EQ(printer.Write(whole, 8), 1);
  EXPECT_EQ(printer.State().values, (std::vector<std::int32_t>{5, -1}));
  EXPECT_EQ(printer.State().parameterWrites, 1u);
  EXPECT_EQ(printer.Log(), (std::vector<std::string>{
                               "PrinterWriteUsb 8 bytes: 05 00 00 00 FF FF FF FF -> ignored, not announced",
                               "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1",
                               "PrinterWriteUsb 4 bytes: 05 00 00 00 -> ignored, not the whole table",
                               "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1",
                               "PrinterWriteUsb 8 bytes: 05 00 00 00 FF FF FF FF -> applied",
                           }));
}

TEST(SimulatedPrinterRequests, UnknownOrMalformedRequestsAreAnsweredWithZero) {
  vxsim::SimulatedPrinter printer(vxsim::Scenario::Normal);
  std::uint8_t reply[16];
  // Starts at 99 so the reset to 0 on an unknown request shows.
  std::uint32_t length = 99;
  // The third byte 05 is not a request this model answers, and wrongMarker starts with the set
  // byte 0x18. The two-byte get and the seven-byte set are too short.
  const std::uint8_t unknownGet[] = {0x17, 0x00, 0x05};
  const std::uint8_t wrongMarker[] = {0x18, 0x00, 0x04};
  const std::uint8_t unknownSet[] = {0x18, 0x02, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(printer.Get(unknownGet, 3, reply, sizeof reply, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(printer.Get(wrongMarker, 3, reply, sizeof reply, &length), 0);
  EXPECT_EQ(printer.Get(unknownGet, 2, reply, sizeof reply, &length), 0);
  EXPECT_EQ(printer.Set(unknownSet, 8), 0);
  EXPECT_EQ(printer.Set(unknownSet, 7), 0);
}

TEST(SimulatedPrinterRequests, RepliesNeverExceedTheCapacityGiven) {
  vxsim::SimulatedPrinter printer(vxsim::Scenario::Normal);
  // One byte past the given capacity holds 0xEE to catch a write beyond it.
  std::uint8_t reply[10 + 1];
  reply[10] = 0xEE;
  std::uint32_t length = 0;
  const std::uint8_t identity[] = {0x17, 0x00, 0x06};
  // The identity reply is cut to the 10 bytes allowed and still gives result 1.
  EXPECT_EQ(printer.Get(identity, 3, reply, 10, &length), 1);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(reply[10], 0xEE);
}

// A full start-up against the normal scenario, checked through every table, the report, the
// caption, the page texts and the dump.
TEST_F(SimulatedPrinterTest, StartUpReadsTheWholePrinter) {
  ReadEverything();
  EXPECT_EQ(startupCode, 1);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(limits.records.size(), 14u);
  EXPECT_EQ(values, (PntParams{-1, 1, 15, -1, 0, -1, 0, 1, -1, -1, 1, 0, -1, 0}));
  EXPECT_EQ(status.count, 19u);
  EXPECT_EQ(caption, u"打印机固件版本:V2.1.3 b7");
  EXPECT_EQ(report,
            u"\r\n总打印页数: 5231\r\n原厂硒鼓总打印页数: 4870\r\n"
            u"\r\nNETID: VX3000-办公室\r\nVersion: V1.0.6\r\nWlan IP: 192.168.1.57\r\n"
            u"Wlan Mac: A4:5E:60:12:34:56\r\nLan IP: 192.168.1.58\r\nLan Mac: A4:5E:60:12:34:57\r\n"
            u"UD: UD-0001\r\nBT Mac: A4:5E:60:12:34:58\r\nSN ID: VX3K-2024-000187\r\n");
  const DrumState drum = ComputeDrumState(status);
  EXPECT_EQ(drum.capacity, 1500);
  EXPECT_EQ(drum.remaining, 1500 - 640 - 6);
  EXPECT_FALSE(drum.wornOut);
  EXPECT_EQ(ComputeSensorTexts(status).paperFeed, u"有纸");

  // Entry 12 lies past the twelve usable entries, and its label reads as empty.
  ASSERT_EQ(pageList.UsableEntries(), 12u);
  EXPECT_EQ(printer.ReadEntryLabel(2).text, u"休眠时间(分钟)");
  // The value text number comes from the entry's text base and the value, here entry 3 and value
  // 2.
  EXPECT_EQ(printer.ReadValueText(OptionTextNumber(pageList.textBases[3], 2)).text, u"薄纸");
  EXPECT_EQ(printer.ReadEntryLabel(12).text, u"");

  // The dump matches the model's data block byte for byte.
  const auto block = vxsim::EdsDataBlock(vxsim::Scenario::Normal);
  EXPECT_EQ(ReadWholeFile(folder / "dat.bin"), std::string(block.begin(), block.end()));
}

// Each protocol call loads, opens and releases on its own, so two calls give two opens in the log
// and two loads and releases.
TEST_F(SimulatedPrinterTest, EveryRequestIsLogged) {
  printer.ReadStatusWords(status);
  printer.SendLpPrepare();
  EXPECT_EQ(RequestLog(), (std::vector<std::string>{
                              "OpenUSBPort -> 1",
                              "UsbPrinterGetCmd 17 00 04 capacity 76 -> 1 length 76",
                              "OpenUSBPort -> 1",
                              "UsbPrinterSetCmd 18 00 03 03 04 05 06 07 -> 1",
                          }));
  EXPECT_EQ(library.loads, 2);
  EXPECT_EQ(library.releases, 2);
}

TEST_F(SimulatedPrinterTest, SavedValuesReachThePrinterAndComeBack) {
  ReadEverything();
  const PageSelection page[] = {{0, 4}, {1, 1}};  // density 1 + 4 = 5; power saving unchanged
  std::u16string log;
  ASSERT_TRUE(SaveParameters(printer, page, limits, values, log));
  EXPECT_EQ(log, u"@@col i:0 j:0 ipos:5 pnt_params:-1\r\ncol i:1 j:1 ipos:1 pnt_params:1\r\n");

  // The saved state carries the new 5 for parameter 0 and one applied table write.
  const auto state = SavedState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->values, (std::vector<std::int32_t>{5, 1, 15, -1, 0, -1, 0, 1, -1, -1, 1, 0, -1, 0}));
  EXPECT_EQ(state->parameterWrites, 1u);
  const auto log2 = RequestLog();
  ASSERT_GE(log2.size(), 2u);
  // The last two requests are the announcement and a 56-byte write (fourteen values of four bytes)
  // starting with the new 5.
  EXPECT_EQ(log2[log2.size() - 2], "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1");
  EXPECT_EQ(log2.back().substr(0, 39), "PrinterWriteUsb 56 bytes: 05 00 00 00 0");
  EXPECT_EQ(log2.back().substr(log2.back().size() - 9), "> applied");

  // Reading back gives what Save left in values, so the printer holds exactly the table sent.
  PntParams again;
  printer.ReadPntParams(again);
  EXPECT_EQ(again, values);
}

TEST_F(SimulatedPrinterTest, FactoryDefaultsClearEveryValue) {
  ReadEverything();
  // Restore clears all fourteen values in the saved state and counts one factory reset. Its set
  // command is the last request, with no table after it.
  ASSERT_TRUE(RestoreFactoryDefaults(printer, values));
  const auto state = SavedState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->values, std::vector<std::int32_t>(14, -1));
  EXPECT_EQ(state->factoryResets, 1u);
  EXPECT_EQ(RequestLog().back(), "UsbPrinterSetCmd 18 01 01 08 09 0A 0B 0C -> 1");
}

struct ScenarioCase {
  const char* scenario;
  std::u16string statusLines;
  bool drumWornOut;
};

TEST_F(SimulatedPrinterTest, StatusScenarios) {
  // The normal scenario shows no status lines. drum-worn-out shows none either and is told apart
  // only by ComputeDrumState.
  const ScenarioCase cases[] = {
      {"normal", u"", false},
      {"paper-jam",
       u"status:0x8002\r\n打印机内部卡纸，或者纸张大小与打印机驱动设置不一致.\r\n210,297,1,3\r\n"
       u"纸张大小与打印机驱动设置不一致，或者打印机内部卡纸.\r\n210,297,1,3\r\n",
       false},
      {"cover-open", u"status:0x10010\r\n激光机上盖开启，请关闭！2398\r\n打印机前盖开启！请关闭.\r\n", false},
      {"drum-worn-out", u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    // The scenario changes between reads of the same printer object, and each read takes the new
    // one.
    UseScenario(c.scenario);
    StatusWords words;
    printer.ReadStatusWords(words);
    EXPECT_EQ(StatusBitLines(words), c.statusLines);
    EXPECT_EQ(ComputeDrumState(words).wornOut, c.drumWornOut);
  }
}

TEST_F(SimulatedPrinterTest, BadCheckWordIsReportedAndTheReadsGoOn) {
  // The check fails but the code stays 1, so every later read still runs and the dump is written.
  UseScenario("bad-check");
  ReadEverything();
  EXPECT_EQ(startupCode, 1);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0], u"eds data bad!");
  EXPECT_EQ(messages.shown[1].substr(0, 5), u"cr:0x");
  EXPECT_EQ(limits.records.size(), 14u);
  EXPECT_TRUE(fs::exists(folder / "dat.bin"));
}

TEST_F(SimulatedPrinterTest, UnpluggedPrinterAnswersNothing) {
  // Nothing answers: the probe and the start-up give 0, nothing is dumped, and no message appears,
  // unlike a missing library, which shows one.
  UseScenario("unplugged");
  EXPECT_EQ(printer.ProbePrinter(), 0);
  ReadEverything();
  EXPECT_EQ(startupCode, 0);
  // The write still reaches the simulator, which logs it as ignored with the port closed.
  printer.WritePntParams({1, 2});
  EXPECT_EQ(RequestLog().back(), "PrinterWriteUsb 8 bytes: 01 00 00 00 02 00 00 00 -> ignored, port closed");
  EXPECT_FALSE(fs::exists(folder / "dat.bin"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SimulatedPrinterTest, MissingDataBlockStopsTheStartUp) {
  // A failed check stops ReadEverything at once, so the limits stay empty and nothing is dumped.
  UseScenario("no-data-block");
  ReadEverything();
  EXPECT_EQ(startupCode, 0);
  EXPECT_FALSE(fs::exists(folder / "dat.bin"));
  EXPECT_TRUE(limits.records.empty());
}

TEST_F(SimulatedPrinterTest, EmptyRepliesLeaveEmptyTablesAndPreviousStatus) {
  // Empty replies replace each table with an empty one, and the caption still comes with an empty
  // version and build 0. With no values, Restore sends nothing and returns false.
  UseScenario("empty-reply");
  ReadEverything();
  EXPECT_EQ(startupCode, 1);
  EXPECT_TRUE(limits.records.empty());
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(status.count, 0u);
  EXPECT_EQ(caption, u"打印机固件版本: b0");
  EXPECT_EQ(pageList.count, 0u);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(RestoreFactoryDefaults(printer, values));
}

TEST_F(SimulatedPrinterTest, MisbehavingLibraryIsRefusedWithoutHarm) {
  // The claimed lengths run past the bounds, and the limits and values refusals show 1636 and 612.
  // The status, caption, page list and label are refused silently. That leaves empty tables, no
  // caption, and a kRead label without text.
  UseScenario("misbehaving");
  ReadEverything();
  EXPECT_EQ(startupCode, 1);
  EXPECT_EQ(messages.shown, (Texts{u"Error too big! EDS_LMT_SIZE:1636", u"pnt size:612 too big!"}));
  EXPECT_TRUE(limits.records.empty());
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(status.count, 0u);
  EXPECT_EQ(caption, std::nullopt);
  EXPECT_EQ(pageList.count, 0u);
  const PrinterText label = printer.ReadEntryLabel(0);
  EXPECT_EQ(label.code, PrinterText::kRead);
  EXPECT_EQ(label.text, std::nullopt);
}

TEST_F(SimulatedPrinterTest, InconsistentTablesHaveDefinedOutcomes) {
  // The page list claims 20 entries, but only 13 are usable. Entry 12 edits parameter 40, which
  // has no limits record, and its label and value text 13 are not GBK. Only 12 values exist.
  UseScenario("bad-tables");
  ReadEverything();
  EXPECT_EQ(pageList.count, 20u);
  ASSERT_EQ(pageList.UsableEntries(), 13u);
  EXPECT_EQ(pageList.paramNumbers[12], 40);
  EXPECT_EQ(limits.Find(40), nullptr);
  EXPECT_EQ(printer.ReadEntryLabel(12).code, PrinterText::kNotConvertible);
  EXPECT_EQ(printer.ReadValueText(13).code, PrinterText::kNotConvertible);
  EXPECT_EQ(values.size(), 12u);

  // Paper type holds 9 (limits 0 to 3): its list has no selection. Panel language (12) has no
  // value, parameter 40 no record: both kept, nothing written outside the table.
  const PageSelection page[] = {{3, -1}, {12, 1}, {40, 0}};
  std::u16string log;
  // None of the three entries changes, so Save sends nothing and returns false.
  EXPECT_FALSE(SaveParameters(printer, page, limits, values, log));
  EXPECT_EQ(log,
            u"col i:0 j:3 ipos:9 pnt_params:9\r\n"
            u"col i:1 j:12 ipos:-1 pnt_params:-1\r\n"
            u"col i:2 j:40 ipos:-1 pnt_params:-1\r\n");
}

// Limits of billions of values are a faulty table: the page offers nothing for them (and so reads
// no value texts for them), and Save keeps their values while it stores the others.
TEST_F(SimulatedPrinterTest, WideLimitsAreRefusedAndTheWidestListIsKept) {
  // Parameters 0, 1 and 8 have limits too wide to list, so they get no choices and no selection.
  // Parameter 2 gets a list of exactly MaxListItems, with its value 15 at position 14.
  UseScenario("wide-limits");
  ReadEverything();
  for (const std::uint8_t faulty : {0, 1, 8}) {
    SCOPED_TRACE(faulty);
    const ParameterChoices choices = ChoicesFor(limits, values, faulty);
    EXPECT_EQ(choices.count, 0);
    EXPECT_EQ(choices.selection, -1);
  }
  const ParameterChoices sleep = ChoicesFor(limits, values, 2);
  EXPECT_EQ(sleep.count, MaxListItems);
  EXPECT_EQ(sleep.selection, 14);  // 15 minutes

  // Position 4095 of parameter 2 is 1 + 4095 = 4096 against a stored 15, the only change. The
  // others have no selection and keep their values.
  const PageSelection page[] = {{0, -1}, {1, -1}, {2, 4095}, {8, -1}};
  std::u16string log;
  ASSERT_TRUE(SaveParameters(printer, page, limits, values, log));
  EXPECT_EQ(log,
            u"col i:0 j:0 ipos:-1 pnt_params:-1\r\n"
            u"col i:1 j:1 ipos:1 pnt_params:1\r\n"
            u"@@col i:2 j:2 ipos:4096 pnt_params:15\r\n"
            u"col i:3 j:8 ipos:-1 pnt_params:-1\r\n");
  // The printer's saved state now holds 4096 for parameter 2 alongside the kept values.
  const auto state = SavedState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->values, (std::vector<std::int32_t>{-1, 1, 4096, -1, 0, -1, 0, 1, -1, -1, 1, 0, -1, 0}));
}

}  // namespace
