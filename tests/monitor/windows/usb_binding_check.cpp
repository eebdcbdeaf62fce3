// Runs the monitor's reads through the Windows binding of PrnUsbLink.dll, under Windows or Wine.
//
//   usb_binding_check            the simulated printer beside the program: reads everything,
//                                prints what it read, exit status 0 when it is what the printer holds
//   usb_binding_check --missing  no library beside the program (one may lie in the current
//                                directory): exit status 0 when the library is reported missing
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/printer_protocol.h"
#include "protocol/wide_format.h"
#include "usb/ansi_code_page.h"
#include "usb/exclusive_dump_file.h"
#include "usb/windows_usb_library.h"

namespace {

using namespace statuswatch;

class PrintedMessages : public MessageBoxes {
 public:
  std::vector<std::u16string> shown;
  void ShowMessage(std::u16string_view text) override {
    shown.emplace_back(text);
    std::printf("message: %s\n", ToUtf8(text).c_str());
  }
};

int failures = 0;

void Expect(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

int CheckMissingLibrary() {
  WindowsUsbPortLibrary library;
  PrintedMessages messages;
  CodePageConverter converter(936);
  ExclusiveDumpFileWriter dumpFile;
  PrinterProtocol printer(library, messages, converter, dumpFile);
  Expect(printer.ProbePrinter() == 0, "no printer without the library");
  Expect(messages.shown.size() == 1 && messages.shown[0] == u"找不到PrnUsbLink.dll文件!", "missing-library message");
  return failures == 0 ? 0 : 1;
}

int CheckSimulatedPrinter() {
  WindowsUsbPortLibrary library;
  PrintedMessages messages;
  CodePageConverter converter(936);  // the printer's texts are GBK whatever the system's code page
  ExclusiveDumpFileWriter dumpFile;
  PrinterProtocol printer(library, messages, converter, dumpFile);

  Expect(printer.ProbePrinter() == 1, "printer answers");
  Expect(printer.CheckEdsData() == 1, "data block read");
  std::ifstream dump("dat.bin", std::ios::binary);
  const std::string dumped{std::istreambuf_iterator<char>(dump), std::istreambuf_iterator<char>()};
  Expect(dumped.size() == 64 && dumped.compare(0, 14, "VX3000 EDS 1.4") == 0, "dat.bin holds the block");

  EdsLimitTable limits;
  PntParams values;
  StatusWords status;
  NetInfo netInfo;
  ParamPageList pageList;
  printer.ReadEdsLimitTable(limits);
  printer.ReadPntParams(values);
  printer.ReadStatusWords(status);
  const std::u16string report = printer.ComposeStatusReport(status, netInfo);
  const auto caption = printer.ReadFirmwareVersion(status);
  printer.SendLpPrepare();
  printer.ReadPageList(0, pageList);
  printer.ReadPageList(1, pageList);
  std::printf("%s\n%s\n", ToUtf8(report).c_str(), ToUtf8(caption.value_or(u"(none)")).c_str());

  Expect(limits.records.size() == 14 && values.size() == 14, "limits and values");
  Expect(status.count == 19, "status words");
  Expect(report.find(u"NETID: VX3000-办公室\r\n") != std::u16string::npos, "NETID converted");
  Expect(caption == u"打印机固件版本:V2.1.3 b7", "firmware caption");
  Expect(pageList.UsableEntries() == 12, "page list");
  Expect(printer.ReadEntryLabel(0).text == u"打印浓度", "label converted");

  PntParams changed = values;
  changed[0] = 5;
  printer.WritePntParams(changed);
  PntParams readBack;
  printer.ReadPntParams(readBack);
  Expect(readBack == changed, "written values read back");
  Expect(messages.shown.empty(), "no messages");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--missing") return CheckMissingLibrary();
  return CheckSimulatedPrinter();
}
