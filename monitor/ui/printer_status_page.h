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

  // The full refresh: status words, report with the network identity, drum, sensors.
  void OnUpdateStatus();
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
