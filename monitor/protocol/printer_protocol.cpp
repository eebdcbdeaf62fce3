/*
 * Runs each exchange with the printer through a UsbSession created for that one call, and turns
 * the reply into the monitor's tables and texts. Reads check PortOpen first and return with the
 * caller's data untouched when the port does not open. The decoding itself lives in the table and
 * status functions, and problems reach the user through the MessageBoxes given at construction.
 * CheckEdsData also keeps the data block and writes it to the dump file, and its answer decides
 * whether the read sequence goes on.
 */
#include "printer_protocol.h"

#include "texts.h"
#include "wide_format.h"

namespace statuswatch {

std::uint8_t PrinterProtocol::ProbePrinter() {
  UsbSession session(m_library, m_messages);
  return session.OpenAnswer();
}

void PrinterProtocol::ReadStatusWords(StatusWords& status) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return;
  ApplyStatusReply(status, session.Get(MakeGetRequest(GET_STATUS), GET_STATUS.capacity));
}

void PrinterProtocol::ReadNetInfo(NetInfo& netInfo) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return;
  ApplyNetInfoReply(netInfo, session.Get(MakeGetRequest(GET_NET_INFO), GET_NET_INFO.capacity));
}

std::u16string PrinterProtocol::ComposeStatusReport(const StatusWords& status, NetInfo& netInfo) {
  std::u16string report = StatusBitLines(status) + PageCounterLines(status);
  // The network identity is read after the bit and counter lines are composed and before the
  // identity lines, so the identity lines show this read. When the port does not open, netInfo
  // keeps what it held.
  ReadNetInfo(netInfo);
  return report + IdentityLines(netInfo, m_converter);
}

std::optional<std::u16string> PrinterProtocol::ReadFirmwareVersion(const StatusWords& status) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return std::nullopt;
  const GetReply reply = session.Get(MakeGetRequest(GET_FIRMWARE_VERSION), GET_FIRMWARE_VERSION.capacity);
  // The text needs a byte of the buffer for its terminator.
  if (reply.length >= GET_FIRMWARE_VERSION.capacity) return std::nullopt;
  // A version the code page cannot convert leaves the caption without a version text.
  const std::u16string version = ConvertPrinterText(m_converter, reply.Bytes()).value_or(u"");
  return FirmwareCaption(version, status);
}

std::uint8_t PrinterProtocol::CheckEdsData(EdsDataBlock& latest) {
  UsbSession session(m_library, m_messages);
  // Without the library the answer is 0. With the library but a port that does not open, the open
  // answer itself is returned.
  if (!session.LibraryLoaded()) return 0;
  if (!session.PortOpen()) return session.OpenAnswer();

  const GetReply reply = session.Get(MakeGetRequest(GET_EDS_DATA), GET_EDS_DATA.capacity);
  const EdsDataCheck check = CheckEdsDataBlock(reply);
  switch (check.verdict) {
    // Under 4 bytes there is no message, latest stays untouched, and 0 stops the read sequence.
    case EdsDataCheck::Verdict::TooShort:
      return 0;
    case EdsDataCheck::Verdict::TooBig:
      ShowLengthMessage(texts::kEdsDataTooBig, reply.length);
      return 0;
    case EdsDataCheck::Verdict::Checked:
      break;
  }
  const auto bytes = reply.Bytes();
  // The copy is kept even when the CRC does not match; the mismatch only adds two messages.
  latest.assign(bytes.begin(), bytes.end());
  if (!check.Matches()) {
    m_messages.ShowMessage(texts::kEdsDataBad);
    m_messages.ShowMessage(WideFormat(texts::kEdsCheckValues, {check.computedCrc, check.storedCheckWord}));
  }
  // The file holds the block exactly as it came; a file that cannot be written changes nothing.
  m_dumpFile.WriteWholeFile(kEdsDumpFileName, latest);
  // The printer's own result is returned whatever the check found, so a mismatch does not by
  // itself stop the read sequence.
  return reply.result;
}

void PrinterProtocol::ReadEdsLimitTable(EdsLimitTable& table) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return;
  const GetReply reply = session.Get(MakeGetRequest(GET_EDS_LMT), GET_EDS_LMT.capacity);
  // After a refusal the table is left as it was, and the message is shown.
  if (ApplyEdsLimitReply(table, reply) == TableReply::TooBig)
    ShowLengthMessage(texts::kEdsLimitsTooBig, reply.length);
}

void PrinterProtocol::ReadPntParams(PntParams& pnt_params) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return;
  const GetReply reply = session.Get(MakeGetRequest(GET_PNT_PARAMS), GET_PNT_PARAMS.capacity);
  if (ApplyPntParamsReply(pnt_params, reply) == TableReply::TooBig)
    ShowLengthMessage(texts::kPntParamsTooBig, reply.length);
}

void PrinterProtocol::SendLpPrepare() { SendSetRequest(SET_LP_PREPARE); }

void PrinterProtocol::ReadPageList(std::uint8_t whichList, ParamPageList& list) {
  UsbSession session(m_library, m_messages);
  if (!session.PortOpen()) return;
  // whichList serves both as the request's number and as the list the reply fills.
  ApplyPageListReply(list, whichList, session.Get(MakeGetRequest(GET_LP_LIST, whichList), GET_LP_LIST.capacity));
}

PrinterText PrinterProtocol::ReadEntryLabel(std::uint8_t entry) { return ReadText(GET_LP_LABEL, entry); }

PrinterText PrinterProtocol::ReadValueText(std::uint8_t textNumber) {
  return ReadText(GET_OPTION_TEXT, textNumber);
}

void PrinterProtocol::WritePntParams(const PntParams& pnt_params) {
  UsbSession session(m_library, m_messages);
  if (session.PortOpen()) session.Set(SET_WRITE_PARAMS);
  session.WriteBulk(PntParamsBytes(pnt_params));
}

void PrinterProtocol::SendFactoryDefaults() { SendSetRequest(SET_FACTORY_DEFAULTS); }

void PrinterProtocol::SendSetRequest(const SetRequest& request) {
  UsbSession session(m_library, m_messages);
  session.Set(request);
}

PrinterText PrinterProtocol::ReadText(const GetCommand& command, std::uint8_t number) {
  UsbSession session(m_library, m_messages);
  // A port that does not open gives code 0 with no text, the same as a read that brought no text.
  if (!session.PortOpen()) return {};
  const GetReply reply = session.Get(MakeGetRequest(command, number), command.capacity);
  // A length beyond the buffer brings no text, as when nothing arrived from the port.
  if (!reply.LengthFits()) return {};
  std::optional<std::u16string> text = ConvertPrinterText(m_converter, reply.Bytes());
  // Code 3 tells the caller that bytes arrived but could not be converted.
  if (!text) return {PrinterText::kNotConvertible, std::nullopt};
  return {PrinterText::kRead, std::move(text)};
}

// The length prints as the count it is, also beyond 2^31 from a faulty library.
void PrinterProtocol::ShowLengthMessage(std::u16string_view format, std::uint32_t length) {
  m_messages.ShowMessage(WideFormat(format, {std::int64_t{length}}));
}

}  // namespace statuswatch
