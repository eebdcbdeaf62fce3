// The second tab, "激光打印机参数": one row per parameter the printer lists, a right-aligned label
// and a drop-down list of every value the parameter may take. Built at run time from the tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dialogframework/controls.h"
#include "dialogframework/dialog.h"
#include "dialogframework/gdi.h"
#include "printer_link.h"
#include "protocol/save_settings.h"

class CTessarinPrinterLPset : public dfw::DialogImpl<CTessarinPrinterLPset> {
 public:
  explicit CTessarinPrinterLPset(PrinterLink& link);
  ~CTessarinPrinterLPset() override;
  static const dfw::MessageMap<CTessarinPrinterLPset>& Messages();

  // Reads the page's list, labels and value texts from the printer and makes the rows.
  int BuildParameterControls();
  // Each row's parameter number and the list position picked, in page order.
  std::vector<statuswatch::PageSelection> Selections() const;

 protected:
  BOOL OnInitDialog() override;

 private:
  void FillList(dfw::ComboBox& list, statuswatch::PrinterProtocol& printer, std::uint8_t parameter,
                std::uint8_t textBase);

  PrinterLink& m_link;
  std::array<std::unique_ptr<dfw::StaticControl>, statuswatch::MaxPageEntries> m_labels;
  std::array<std::unique_ptr<dfw::ComboBox>, statuswatch::MaxPageEntries> m_lists;
  std::array<std::uint8_t, statuswatch::MaxPageEntries> m_paramIndex{};
  std::size_t m_count = 0;  // rows made
  dfw::Font m_labelFont;
};
