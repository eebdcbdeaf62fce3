/*
 * The installer's main window. On init it sets its title, centres itself, moves the install
 * button, shows the two pictures and writes the model name in its own font. The control-colour
 * handler draws that name in black with no background of its own. A click on install runs the
 * install sequence with the Windows setup services, and the dialog itself serves as the sequence's
 * window: it disables the button and then closes as if OK had been pressed.
 */
#include "driver_setup_dlg.h"

#include "dialogframework/application.h"
#include "resource.h"
#include "windows_setup_services.h"

namespace {

constexpr wchar_t kTitle[] = L"Vennholt 激光打印机驱动安装向导 V1.0.3\n";
constexpr wchar_t kModelName[] = L"VX-3000";
constexpr int kWindowWidth = 598;
constexpr int kWindowHeight = 420;
constexpr POINT kInstallButtonPosition{450, 280};

// Centred when the screen is larger than the window, else at its edge.
int CentredOffset(int screenSize, int windowSize) {
  // With a 1024-pixel screen and the 598-pixel window, spare is 426 and the offset is 213; with an
  // 500-pixel screen the spare is negative, so the offset is 0.
  const int spare = screenSize - windowSize;
  return spare > 0 ? spare / 2 : 0;
}

constexpr dfw::MainDialogResources kResources{IDD_DRIVERSETUP_DIALOG, IDR_MAINFRAME, IDS_ABOUTBOX, IDD_ABOUTBOX,
                                              IDM_ABOUTBOX};

}  // namespace

CDriverSetupDlg::CDriverSetupDlg(HWND parent) : DialogImpl(kResources, parent) {}

const dfw::MessageMap<CDriverSetupDlg>& CDriverSetupDlg::Messages() {
  // Built once, on the first call, and shared by every later call.
  static const dfw::MessageMap<CDriverSetupDlg> map{
      dfw::OnSysCommand(&CDriverSetupDlg::OnSysCommand),
      dfw::OnPaint(&CDriverSetupDlg::OnPaint),
      dfw::OnQueryDragIcon(&CDriverSetupDlg::OnQueryDragIcon),
      dfw::OnCommand(BN_CLICKED, IDC_INSTALL, &CDriverSetupDlg::OnBnClickedInstall),
      dfw::OnCtlColor(&CDriverSetupDlg::OnCtlColor),
  };
  return map;
}

void CDriverSetupDlg::DoDataExchange() {
  BindControl(IDC_BACKGROUND, m_background);
  BindControl(IDC_LOGO, m_logo);
}

BOOL CDriverSetupDlg::OnInitDialog() {
  DialogImpl::OnInitDialog();  // the about item and the icons
  SetText(kTitle);
  CentreOnScreen();
  PlaceInstallButton();
  ShowPictures();
  ShowModelName();
  return TRUE;  // the focus goes to the install button
}

void CDriverSetupDlg::CentreOnScreen() {
  // The screen size comes from the device context's resolution in pixels, HORZRES by VERTRES.
  const dfw::WindowDC dc(hwnd());
  const int screenWidth = ::GetDeviceCaps(dc.handle(), HORZRES);
  const int screenHeight = ::GetDeviceCaps(dc.handle(), VERTRES);
  Move(CentredOffset(screenWidth, kWindowWidth), CentredOffset(screenHeight, kWindowHeight), kWindowWidth,
       kWindowHeight, true);
}

void CDriverSetupDlg::PlaceInstallButton() {
  dfw::Button install(Item(IDC_INSTALL));
  install.SetPosition(kInstallButtonPosition.x, kInstallButtonPosition.y);
}

void CDriverSetupDlg::ShowPictures() {
  m_backgroundPicture.Load(IDB_BACKGROUND);
  m_background.SetBitmap(m_backgroundPicture.handle());
  m_logoPicture.Load(IDB_LOGO);
  m_logo.SetBitmap(m_logoPicture.handle());
}

void CDriverSetupDlg::ShowModelName() {
  m_modelNameFont.Create(26, 0, 0, 0, FW_NORMAL, false, false, false, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"新宋体");
  dfw::StaticControl modelName(Item(IDC_MODEL_NAME));
  modelName.SetFont(m_modelNameFont.handle(), true);
  modelName.SetText(kModelName);
}

HBRUSH CDriverSetupDlg::OnCtlColor(HDC dc, HWND control, UINT /*kind*/) {
  // Default processing runs for every control first, and its brush is what every control other
  // than the model name gets back.
  const HBRUSH defaultBrush = reinterpret_cast<HBRUSH>(Default());
  if (::GetDlgCtrlID(control) != IDC_MODEL_NAME) return defaultBrush;
  // The model name is drawn in black straight over the background picture.
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  // The null brush leaves the control's background unpainted, so the picture shows through.
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CDriverSetupDlg::OnBnClickedInstall() {
  // The services and the sequence live only for this click, and InstallAndClose ends the dialog,
  // so each window makes one install attempt.
  WindowsSetupServices services;
  vx::installer::DriverInstaller installer(services, *this);
  installer.InstallAndClose();
}

void CDriverSetupDlg::DisableInstallButton() { dfw::Button(Item(IDC_INSTALL)).Enable(false); }

void CDriverSetupDlg::CloseAsOk() { OnOK(); }
