// The first tab, "打印机状态": status report, drum gauge and counters, the four sensors and the
// firmware caption.
#pragma once

#include <string>

#include "dialogframework/controls.h"
#include "dialogframework/dialog.h"
#include "printer_link.h"
#include "protocol/status.h"

class CTessarinPrinterStatus : public dfw::DialogImpl<CTessarinPrinterStatus> {
 public:
  explicit CTessarinPrinterStatus(PrinterLink& link);
  static const dfw::MessageMap<CTessarinPrinterStatus>& Messages();

  // Button 1002: the full refresh as an operation of its own; refused while another operation
  // waits in a message box.
  void OnUpdateStatus();
  // The full refresh inside a running operation (the start-up reads): status words, report with
  // the network identity, drum, sensors.
  void RefreshStatus();
  // Sets the caption of the firmware group when the printer names its firmware.
  void ReadFirmwareVersion();
  // Replaces the status report's text (Save puts its log there).
  void SetReport(const std::wstring& text);

 protected:
  void DoDataExchange() override;

 private:
  void ShowDrumState();
  void ShowSensors();

  PrinterLink& m_link;
  dfw::ProgressBar m_drumProgress;
  statuswatch::StatusWords m_statusWords;
  statuswatch::NetInfo m_netInfo;
};
