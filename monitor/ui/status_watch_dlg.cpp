#include "status_watch_dlg.h"

#include <dbt.h>

#include "dialogframework/application.h"
#include "dialogframework/message_box.h"
#include "protocol/save_settings.h"
#include "protocol/texts.h"
#include "resource.h"

namespace {

constexpr wchar_t kTitle[] = L"Vennholt 激光打印机状态监视器V1.0.6";
constexpr wchar_t kStatusTab[] = L"打印机状态";
constexpr wchar_t kLpsetTab[] = L"激光打印机参数";

// GUID_DEVINTERFACE_USBPRINT: the USB printer interface class.
constexpr GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

constexpr dfw::MainDialogResources kResources{IDD_STATUSWATCH_DIALOG, IDR_MAINFRAME, IDS_ABOUTBOX, IDD_ABOUTBOX,
                                              IDM_ABOUTBOX};

}  // namespace

CStatusWatchDlg::CStatusWatchDlg(HWND parent)
    : DialogImpl(kResources, parent),
      m_statusPage(m_link),
      m_lpsetPage(m_link) {}

const dfw::MessageMap<CStatusWatchDlg>& CStatusWatchDlg::Messages() {
  static const dfw::MessageMap<CStatusWatchDlg> map{
      dfw::OnSysCommand(&CStatusWatchDlg::OnSysCommand),
      dfw::OnPaint(&CStatusWatchDlg::OnPaint),
      dfw::OnQueryDragIcon(&CStatusWatchDlg::OnQueryDragIcon),
      dfw::OnNotify(TCN_SELCHANGE, IDC_TAB, &CStatusWatchDlg::OnTabSelChange),
      dfw::OnCommand(BN_CLICKED, IDC_SAVE, &CStatusWatchDlg::OnBnClickedSave),
      dfw::OnCommand(BN_CLICKED, IDC_RESTORE_DEFAULTS, &CStatusWatchDlg::OnBnClickedRestoreDefaults),
      dfw::OnDeviceChange(&CStatusWatchDlg::OnDeviceChange),
  };
  return map;
}

void CStatusWatchDlg::DoDataExchange() { BindControl(IDC_TAB, m_tab); }

BOOL CStatusWatchDlg::OnInitDialog() {
  DialogImpl::OnInitDialog();  // the about item and the icons
  SetText(kTitle);
  RegisterForPrinterNotifications();
  m_tab.InsertItem(0, kStatusTab);
  m_tab.InsertItem(1, kLpsetTab);
  CreatePages();
  ShowPage(0);
  m_tab.SetCurSel(0);

  const PrinterLink::Operation startUp(m_link.Gate());
  if (ProbePrinter() == 0) {
    // No printer: the window closes before it is shown, and the program ends.
    OnOK();
    PrinterFlags = 0;
    return TRUE;
  }
  PrinterFlags |= statuswatch::PrinterPresent;
  RefreshAll();
  return TRUE;  // the default focus
}

void CStatusWatchDlg::RegisterForPrinterNotifications() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_reserved = 0;
  filter.dbcc_classguid = kUsbPrintInterface;
  filter.dbcc_name[0] = L'\0';
  // Kept for the window's whole life: Windows drops it with the window.
  ::RegisterDeviceNotificationW(hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CStatusWatchDlg::CreatePages() {
  m_statusPage.Create(m_tab.hwnd());
  m_lpsetPage.Create(m_tab.hwnd());
  RECT area = m_tab.ClientRect();
  area.left += 1;
  area.top += 25;
  area.right -= 10;
  area.bottom -= 20;
  m_statusPage.Move(area, true);
  m_lpsetPage.Move(area, true);
}

void CStatusWatchDlg::ShowPage(int index) {
  m_statusPage.Show(index == 0 ? SW_SHOWNORMAL : SW_HIDE);
  m_lpsetPage.Show(index == 1 ? SW_SHOWNORMAL : SW_HIDE);
}

std::uint8_t CStatusWatchDlg::ProbePrinter() {
  auto printer = m_link.For();
  return printer->ProbePrinter();
}

void CStatusWatchDlg::RefreshAll() {
  // The limits read belongs to the status page, which owns its message box.
  auto printer = m_link.For(m_statusPage.hwnd());
  statuswatch::RunReadSequence(*printer, PrinterFlags, thePrinterTables, [this] {
    m_statusPage.RefreshStatus();
    m_statusPage.ReadFirmwareVersion();
    m_lpsetPage.BuildParameterControls();
  });
}

LRESULT CStatusWatchDlg::OnTabSelChange(const NMHDR& /*header*/) {
  const int selected = m_tab.CurSel();
  if (selected == 0 || selected == 1) ShowPage(selected);
  return 0;
}

BOOL CStatusWatchDlg::OnDeviceChange(UINT event, DWORD_PTR /*data*/) {
  // Which device came or went is not looked at: every arrival probes the printer.
  switch (event) {
    case DBT_DEVICEARRIVAL:
      // During another operation's message box the arrival waits for that operation to end;
      // arrivals meanwhile make one probe. A closing window probes no more.
      m_link.Gate().RunWhenIdle([this] {
        if (!IsEnding()) OnPrinterArrival();
      });
      break;
    case DBT_DEVICEREMOVECOMPLETE:
      // No exchange: the buttons go at once, also during an operation.
      EnablePrinterButtons(false);
      break;
    default:
      break;
  }
  return TRUE;
}

void CStatusWatchDlg::OnPrinterArrival() {
  const PrinterLink::Operation arrival(m_link.Gate());
  if (ProbePrinter() != 0) {
    EnablePrinterButtons(true);
    RefreshAll();
  } else {
    PrinterFlags = 0;
  }
}

void CStatusWatchDlg::EnablePrinterButtons(bool enable) {
  dfw::Button(Item(IDC_SAVE)).Enable(enable);
  dfw::Button(Item(IDC_RESTORE_DEFAULTS)).Enable(enable);
}

void CStatusWatchDlg::OnBnClickedSave() {
  // Another operation waits in a message box: the click is refused, as the window is disabled.
  if (m_link.Gate().Busy()) return;
  const PrinterLink::Operation operation(m_link.Gate());
  dfw::Button save(Item(IDC_SAVE));
  save.Enable(false);
  const std::vector<statuswatch::PageSelection> selections = m_lpsetPage.Selections();
  const statuswatch::SaveComparison comparison =
      statuswatch::ComparePageSelections(selections, thePrinterTables.edsLimits, thePrinterTables.pnt_params);
  m_statusPage.SetReport(ToWide(comparison.log));
  if (comparison.changed) {
    {
      auto printer = m_link.For();
      printer->WritePntParams(thePrinterTables.pnt_params);
    }
    save.Enable(true);
    dfw::AppMessageBox(ToWide(statuswatch::texts::kSettingsChangedClosing), MB_OK);
    OnOK();
  }
  save.Enable(true);
}

void CStatusWatchDlg::OnBnClickedRestoreDefaults() {
  if (m_link.Gate().Busy()) return;  // refused, as Save is
  const PrinterLink::Operation operation(m_link.Gate());
  dfw::Button restore(Item(IDC_RESTORE_DEFAULTS));
  restore.Enable(false);
  const int answer = dfw::MessageBoxFor(hwnd(), ToWide(statuswatch::texts::kConfirmFactoryDefaults),
                                        ToWide(statuswatch::texts::kConfirmFactoryDefaultsCaption), MB_YESNO);
  bool restored = false;
  if (answer == IDYES) {
    auto printer = m_link.For();
    restored = statuswatch::RestoreFactoryDefaults(*printer, thePrinterTables.pnt_params);
  }
  restore.Enable(true);
  if (restored) {
    dfw::AppMessageBox(ToWide(statuswatch::texts::kSettingsChangedClosing), MB_OK);
    OnOK();
  }
}
