#include "driver_setup_app.h"

#include <windows.h>
#include <commctrl.h>

#include "driver_setup_dlg.h"

CDriverSetupApp theApp;

CDriverSetupApp::CDriverSetupApp() {
  // The restart manager may restart the program; nothing to recover or reopen.
  restart_manager_support_flags_ = dfw::kRestartManagerSupportRestart;
}

bool CDriverSetupApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  Application::InitInstance();

  CDriverSetupDlg dialog;
  SetMainWindow(&dialog);
  dialog.DoModal();
  SetMainWindow(nullptr);
  // The dialog was the program: end it.
  return false;
}
