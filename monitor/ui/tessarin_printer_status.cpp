/*
 * Drives a status page. OnUpdateStatus runs RefreshStatus as its own operation on the link's gate.
 * RefreshStatus reads the status words into m_statusWords, which ShowDrumState and ShowSensors
 * then turn into the gauge, counters and sensor texts. The update button stays disabled for the
 * whole refresh and is enabled again at the end.
 */
#include "tessarin_printer_status.h"

#include "dialogframework/application.h"
#include "dialogframework/message_box.h"
#include "protocol/texts.h"
#include "resource.h"

CTessarinPrinterStatus::CTessarinPrinterStatus(PrinterLink& link) : DialogImpl(IDD_PRINTER_STATUS), m_link(link) {}

const dfw::MessageMap<CTessarinPrinterStatus>& CTessarinPrinterStatus::Messages() {
  static const dfw::MessageMap<CTessarinPrinterStatus> map{
      dfw::OnCommand(BN_CLICKED, IDC_UPDATE_STATUS, &CTessarinPrinterStatus::OnUpdateStatus),
  };
  return map;
}

// Binds the drum gauge control to m_drumProgress so that later calls reach the dialog's control.
void CTessarinPrinterStatus::DoDataExchange() { BindControl(IDC_DRUM_GAUGE, m_drumProgress); }

void CTessarinPrinterStatus::OnUpdateStatus() {
  // Another operation waits in a message box: the click is refused, as the window is disabled.
  if (m_link.Gate().Busy()) return;
  // The operation object lives exactly as long as the RefreshStatus call below.
  const PrinterLink::Operation operation(m_link.Gate());
  RefreshStatus();
}

void CTessarinPrinterStatus::RefreshStatus() {
  dfw::Button update(Item(IDC_UPDATE_STATUS));
  // Disabled first so that a second click cannot arrive while the printer is being read.
  update.Enable(false);

  auto printer = m_link.For();
  printer->ReadStatusWords(m_statusWords);
  // The report combines the freshly read status words with m_netInfo.
  const std::u16string report = printer->ComposeStatusReport(m_statusWords, m_netInfo);
  dfw::Edit reportBox(Item(IDC_STATUS_REPORT));
  reportBox.Enable(true);
  reportBox.SetText(ToWide(report));

  ShowDrumState();
  ShowSensors();
  update.Enable(true);
}

void CTessarinPrinterStatus::ShowDrumState() {
  // Uses the words just read by RefreshStatus.
  const statuswatch::DrumState drum = statuswatch::ComputeDrumState(m_statusWords);
  if (drum.wornOut) {
    // The gauge and the texts wait until the user has closed the box.
    dfw::MessageBoxFor(hwnd(), ToWide(statuswatch::texts::kReplaceDrum), dfw::Application::Name(),
                       MB_OK | MB_ICONEXCLAMATION);
  }
  // The gauge runs from 0 to the drum's capacity and is set to the remaining count.
  m_drumProgress.SetRange(0, static_cast<std::uint16_t>(drum.capacity));
  m_drumProgress.SetStep(1);
  m_drumProgress.SetPos(drum.remaining);
  dfw::Edit(Item(IDC_DRUM_COUNTER)).SetText(ToWide(drum.counterText));
  dfw::Window(Item(IDC_DRUM_GROUP)).SetText(ToWide(drum.capacityText));
}

void CTessarinPrinterStatus::ShowSensors() {
  const statuswatch::SensorTexts sensors = statuswatch::ComputeSensorTexts(m_statusWords);
  dfw::Edit(Item(IDC_DRUM_SENSOR)).SetText(ToWide(sensors.drum));
  dfw::Edit(Item(IDC_PAPER_FEED_SENSOR)).SetText(ToWide(sensors.paperFeed));
  dfw::Edit(Item(IDC_PAPER_EXIT_SENSOR1)).SetText(ToWide(sensors.paperExit1));
  dfw::Edit(Item(IDC_PAPER_EXIT_SENSOR2)).SetText(ToWide(sensors.paperExit2));
}

void CTessarinPrinterStatus::ReadFirmwareVersion() {
  auto printer = m_link.For();
  const auto caption = printer->ReadFirmwareVersion(m_statusWords);
  // When no caption comes back, the group keeps the text it already has.
  if (caption) dfw::Window(Item(IDC_FIRMWARE_GROUP)).SetText(ToWide(*caption));
}

void CTessarinPrinterStatus::SetReport(const std::wstring& text) { dfw::Edit(Item(IDC_STATUS_REPORT)).SetText(text); }
