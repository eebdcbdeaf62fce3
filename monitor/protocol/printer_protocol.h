// Every exchange the monitor has with the printer. Each operation is one self-contained run of
// the library sequence: load, open, send, release.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ansi_text.h"
#include "dump_file.h"
#include "parameter_tables.h"
#include "status.h"
#include "usb_port.h"

namespace statuswatch {

// A text read from the printer. code 0: read (or no text because the port did not open),
// 3: the printer's bytes could not be converted.
struct PrinterText {
  static constexpr std::uint8_t kRead = 0;
  static constexpr std::uint8_t kNotConvertible = 3;

  std::uint8_t code = kRead;
  std::optional<std::u16string> text;
};

class PrinterProtocol {
 public:
  PrinterProtocol(UsbPortLibrary& library, MessageBoxes& messages, const AnsiTextConverter& converter,
                  DumpFileWriter& dumpFile)
      : m_library(library), m_messages(messages), m_converter(converter), m_dumpFile(dumpFile) {}

  // OpenUSBPort's answer, unchanged (any nonzero answer means present); 0 without the library.
  std::uint8_t ProbePrinter();

  void ReadStatusWords(StatusWords& status);
  void ReadNetInfo(NetInfo& netInfo);
  // The status report from the words, reading the network identity anew between its counter
  // lines and its identity lines.
  std::u16string ComposeStatusReport(const StatusWords& status, NetInfo& netInfo);
  // The firmware caption, or nothing when the library is missing, the port does not open or the
  // reply leaves no room for its terminator.
  std::optional<std::u16string> ReadFirmwareVersion(const StatusWords& status);

  // Reads and checks the data block, keeps a copy in latest and writes it to dat.bin whenever
  // 4 to 512 bytes arrived. 1 lets the table reads go on.
  std::uint8_t CheckEdsData(EdsDataBlock& latest);
  std::uint8_t CheckEdsData() {
    EdsDataBlock discarded;
    return CheckEdsData(discarded);
  }
  void ReadEdsLimitTable(EdsLimitTable& table);
  void ReadPntParams(PntParams& pnt_params);

  void SendLpPrepare();
  void ReadPageList(std::uint8_t whichList, ParamPageList& list);
  PrinterText ReadEntryLabel(std::uint8_t entry);
  PrinterText ReadValueText(std::uint8_t textNumber);

  // SET_WRITE_PARAMS when the port opens, then the whole table as bulk data in any case.
  void WritePntParams(const PntParams& pnt_params);
  void SendFactoryDefaults();

 private:
  void SendSetRequest(const SetRequest& request);
  PrinterText ReadText(const GetCommand& command, std::uint8_t number);
  void ShowLengthMessage(std::u16string_view format, std::uint32_t length);

  UsbPortLibrary& m_library;
  MessageBoxes& m_messages;
  const AnsiTextConverter& m_converter;
  DumpFileWriter& m_dumpFile;
};

}  // namespace statuswatch
