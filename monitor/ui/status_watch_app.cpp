#include "status_watch_app.h"

#include <windows.h>
#include <commctrl.h>

#include "status_watch_dlg.h"
#include "usb/windows_usb_library.h"

CStatusWatchApp theApp;

CStatusWatchApp::CStatusWatchApp() {
  // The restart manager may restart the program; nothing to recover or reopen.
  restart_manager_support_flags_ = dfw::kRestartManagerSupportRestart;
}

bool CStatusWatchApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  Application::InitInstance();
  // PrnUsbLink.dll is loaded by name for every exchange: never from the current directory.
  statuswatch::UseSafeDllSearch();

  CStatusWatchDlg dialog;
  SetMainWindow(&dialog);
  dialog.DoModal();
  SetMainWindow(nullptr);
  // The window was the program: end it.
  return false;
}
