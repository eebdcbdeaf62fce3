// libFuzzer target: arbitrary printer replies, with arbitrary reported lengths and result bytes,
// through every read of the monitor and the texts made from what they keep.
//
// Input: byte 0 picks the request, bytes 1-4 the length the library reports (little-endian),
// byte 5 its result byte, the rest is what the library writes (at most the capacity).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/printer_protocol.h"
#include "protocol/save_settings.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"

namespace {

using namespace statuswatch;


const GetRequest kRequests[] = {
    MakeGetRequest(GET_FIRMWARE_VERSION), MakeGetRequest(GET_EDS_LMT),       MakeGetRequest(GET_PNT_PARAMS),
    MakeGetRequest(GET_EDS_DATA),         MakeGetRequest(GET_STATUS),        MakeGetRequest(GET_NET_INFO),
    MakeGetRequest(GET_OPTION_TEXT, 7),   MakeGetRequest(GET_LP_LIST, 0),    MakeGetRequest(GET_LP_LIST, 1),
    MakeGetRequest(GET_LP_LABEL, 3),
};

class NullDumpFile : public DumpFileWriter {
 public:
  bool WriteWholeFile(std::string_view, std::span<const std::uint8_t>) override { return true; }
};

// What the monitor keeps between reads; a run of inputs builds it up like a session does.
struct MonitorState {
  StatusWords status;
  NetInfo netInfo;
  EdsLimitTable limits;
  PntParams values;
  ParamPageList pageList;
};

void UseWhatWasKept(MonitorState& state, const AnsiTextConverter& converter) {
  (void)StatusBitLines(state.status);
  (void)PageCounterLines(state.status);
  (void)IdentityLines(state.netInfo, converter);
  (void)ComputeDrumState(state.status);
  (void)ComputeSensorTexts(state.status);
  std::vector<PageSelection> page;
  const std::size_t entries = std::min(state.pageList.UsableEntries(), MaxPageEntries);
  for (std::size_t i = 0; i < entries; ++i)
    page.push_back({state.pageList.paramNumbers[i], static_cast<std::int32_t>(state.pageList.textBases[i]) - 1});
  PntParams values = state.values;
  (void)ComparePageSelections(page, state.limits, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testsupport::GbkConverter converter;
  static MonitorState state;
  if (size < 6) return 0;

  const GetRequest& request = kRequests[data[0] % std::size(kRequests)];
  const std::uint32_t reported = std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 |
                                 std::uint32_t{data[3]} << 16 | std::uint32_t{data[4]} << 24;
  testsupport::ScriptedUsbLibrary library;
  library.Script(request, {std::vector<std::uint8_t>(data + 6, data + size), reported, data[5]});
  testsupport::RecordingMessages messages;
  NullDumpFile dumpFile;
  PrinterProtocol printer(library, messages, converter, dumpFile);

  switch (request[1] << 8 | request[2]) {
    case 0x0000: (void)printer.ReadFirmwareVersion(state.status); break;
    case 0x0001: printer.ReadEdsLimitTable(state.limits); break;
    case 0x0002: printer.ReadPntParams(state.values); break;
    case 0x0003: (void)printer.CheckEdsData(); break;
    case 0x0004: printer.ReadStatusWords(state.status); break;
    case 0x0006: printer.ReadNetInfo(state.netInfo); break;
    case 0x0107: (void)printer.ReadValueText(7); break;
    case 0x0200: printer.ReadPageList(0, state.pageList); break;
    case 0x0201: printer.ReadPageList(1, state.pageList); break;
    case 0x0303: (void)printer.ReadEntryLabel(3); break;
    default: break;
  }
  UseWhatWasKept(state, converter);
  return 0;
}
