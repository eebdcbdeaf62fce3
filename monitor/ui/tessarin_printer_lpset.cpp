/*
 * Builds a page of parameter rows at run time from tables the printer sends.
 * BuildParameterControls asks the printer for its page list, makes one right-aligned bold label
 * per usable entry, then one drop-down list per entry, which FillList fills with every allowed
 * value. The lists' child IDs run consecutively from IDC_FIRST_PARAMETER_LIST, and m_paramIndex
 * keeps each row's parameter number. That lets Selections pair row i's parameter with that list's
 * current position without touching m_lists. m_count records how many rows exist, and the
 * destructor and Selections stop there, so both see no rows until BuildParameterControls has run.
 */
#include "tessarin_printer_lpset.h"

#include <algorithm>
#include <string>

#include "protocol/parameter_page.h"
#include "resource.h"

namespace {

// Bottom edge of row 0; row j ends at this plus j times kRowPitch, e.g. row 2 ends at 150.
constexpr int kFirstRowBottom = 100;
constexpr int kRowPitch = 25;
// A control's rectangle top is its row bottom minus this, e.g. row 0 spans 10 to 100.
constexpr int kRowHeight = 90;
constexpr int kLabelRight = 150;
constexpr int kListLeft = 160;
constexpr int kListRight = 260;
// Resize later gives each list a width of kListRight - kListLeft (100) and this height.
constexpr int kListHeight = 50;
constexpr int kListItemHeight = 20;

// An absent text becomes an empty string, so callers can always append to the result.
std::wstring TextOrEmpty(const statuswatch::PrinterText& text) {
  return text.text ? ToWide(*text.text) : std::wstring();
}

}  // namespace

CTessarinPrinterLPset::CTessarinPrinterLPset(PrinterLink& link) : DialogImpl(IDD_PRINTER_LPSET), m_link(link) {}

// Only the first m_count slots were filled; each window is destroyed only while it still exists,
// and then its wrapper is dropped.
CTessarinPrinterLPset::~CTessarinPrinterLPset() {
  for (std::size_t j = 0; j < m_count; ++j) {
    if (m_labels[j] && m_labels[j]->IsValid()) ::DestroyWindow(m_labels[j]->hwnd());
    if (m_lists[j] && m_lists[j]->IsValid()) ::DestroyWindow(m_lists[j]->hwnd());
    m_labels[j].reset();
    m_lists[j].reset();
  }
}

const dfw::MessageMap<CTessarinPrinterLPset>& CTessarinPrinterLPset::Messages() {
  // The lists keep the user's choice until Save reads it; the page handles no message itself.
  static const dfw::MessageMap<CTessarinPrinterLPset> map{};
  return map;
}

BOOL CTessarinPrinterLPset::OnInitDialog() {
  DialogImpl::OnInitDialog();
  return TRUE;
}

// Asks the printer to prepare, then reads the page list in two reads, indices 0 and 1, into the
// same shared table the rows are built from.
int CTessarinPrinterLPset::BuildParameterControls() {
  auto printer = m_link.For();
  statuswatch::ParamPageList& list = thePrinterTables.pageList;
  printer->SendLpPrepare();
  printer->ReadPageList(0, list);
  printer->ReadPageList(1, list);
  // Rows beyond the entries that arrived have no parameter to edit: they are not made.
  const std::size_t n = std::min(list.UsableEntries(), statuswatch::MaxPageEntries);

  // One bold font is created per build and shared by every label through its handle; it is a
  // member, so it lives as long as the page.
  m_labelFont.Create(14, 0, 0, 0, FW_BOLD, false, false, false, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");

  // Every label is read before the first list.
  int y = kFirstRowBottom;
  for (std::size_t j = 0; j < n; ++j, y += kRowPitch) {
    // A label whose text cannot be read shows as ":".
    const std::wstring text = TextOrEmpty(printer->ReadEntryLabel(static_cast<std::uint8_t>(j))) + L":";
    auto label = std::make_unique<dfw::StaticControl>();
    // All labels share one control ID; only the lists get distinct IDs.
    label->CreateChild(L"STATIC", text, WS_VISIBLE | SS_RIGHT, RECT{0, y - kRowHeight, kLabelRight, y}, hwnd(),
                       IDC_PARAMETER_LABEL);
    label->SetFont(m_labelFont.handle());
    m_labels[j] = std::move(label);
  }

  y = kFirstRowBottom;
  // Second pass: list j lines up with label j because y restarts at the same bottom and advances
  // by the same pitch.
  for (std::size_t j = 0; j < n; ++j, y += kRowPitch) {
    auto box = std::make_unique<dfw::ComboBox>();
    box->CreateChild(L"COMBOBOX", L"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL,
                     RECT{kListLeft, y - kRowHeight, kListRight, y}, hwnd(),
                     IDC_FIRST_PARAMETER_LIST + static_cast<int>(j));
    box->SetFont(Font());
    box->Resize(kListRight - kListLeft, kListHeight);
    box->SetItemHeight(0, kListItemHeight);
    // Kept per row so that Selections reports the parameter number, not the row index.
    const std::uint8_t parameter = list.paramNumbers[j];
    m_paramIndex[j] = parameter;
    FillList(*box, *printer, parameter, list.textBases[j]);
    m_lists[j] = std::move(box);
  }
  // Set only after both passes, so it counts rows that have both a label and a list.
  m_count = n;
  return 0;
}

void CTessarinPrinterLPset::FillList(dfw::ComboBox& box, statuswatch::PrinterProtocol& printer,
                                     std::uint8_t parameter, std::uint8_t textBase) {
  // The value range and the current selection come from the shared tables, not from a printer
  // read.
  const statuswatch::ParameterChoices choices =
      statuswatch::ChoicesFor(thePrinterTables.edsLimits, thePrinterTables.pnt_params, parameter);
  // From the highest value down, each inserted at the top: position p holds minValue + p.
  for (std::int64_t p = choices.count - 1; p >= 0; --p) {
    // E.g. with minValue 1 and count 3, p runs 2, 1, 0 and inserts the texts for 3, 2 and 1 at the
    // top, which leaves 1, 2, 3 in order.
    const auto value = static_cast<std::int32_t>(choices.minValue + p);
    const std::wstring text =
        textBase == statuswatch::kNumericValues
            ? std::to_wstring(value)
            : TextOrEmpty(printer.ReadValueText(statuswatch::OptionTextNumber(textBase, value)));
    box.InsertString(0, text);
  }
  // selection is used directly as a list position.
  box.SetCurSel(static_cast<int>(choices.selection));
}

std::vector<statuswatch::PageSelection> CTessarinPrinterLPset::Selections() const {
  std::vector<statuswatch::PageSelection> selections;
  for (std::size_t i = 0; i < m_count; ++i) {
    // Finds row i's list by its consecutive ID.
    const dfw::ComboBox box(Item(IDC_FIRST_PARAMETER_LIST + static_cast<int>(i)));
    // Stores the picked position as it is, not minValue plus the position.
    selections.push_back({m_paramIndex[i], box.CurSel()});
  }
  return selections;
}
