// The main window: the tab control with the status page and the parameter page, Save and
// Restore defaults, and the printer's comings and goings.
#pragma once

#include <cstdint>

#include "dialogframework/controls.h"
#include "dialogframework/main_dialog.h"
#include "printer_link.h"
#include "tessarin_printer_lpset.h"
#include "tessarin_printer_status.h"

class CStatusWatchDlg : public dfw::DialogImpl<CStatusWatchDlg, dfw::MainDialog> {
 public:
  explicit CStatusWatchDlg(HWND parent = nullptr);
  static const dfw::MessageMap<CStatusWatchDlg>& Messages();

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;

  LRESULT OnTabSelChange(const NMHDR& header);
  void OnBnClickedSave();
  void OnBnClickedRestoreDefaults();
  BOOL OnDeviceChange(UINT event, DWORD_PTR data);

 private:
  // OpenUSBPort's answer, unchanged; 0 when the library cannot be loaded.
  std::uint8_t ProbePrinter();
  // The start-up reads, when PrinterFlags is exactly PrinterPresent.
  void RefreshAll();
  void ShowPage(int index);
  // An arrival as an operation of its own: probe, then the buttons and the reads.
  void OnPrinterArrival();

  void RegisterForPrinterNotifications();
  void CreatePages();
  void EnablePrinterButtons(bool enable);

  PrinterLink m_link;
  dfw::TabControl m_tab;
  CTessarinPrinterStatus m_statusPage;
  CTessarinPrinterLPset m_lpsetPage;
};
