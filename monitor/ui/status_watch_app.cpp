#include "status_watch_app.h"

#include "status_watch_dlg.h"
#include "usb/windows_usb_library.h"

CStatusWatchApp theApp;

bool CStatusWatchApp::InitInstance() {
  DialogApplication::InitInstance();
  // PrnUsbLink.dll is loaded by name for every exchange: never from the current directory.
  statuswatch::UseSafeDllSearch();

  CStatusWatchDlg dialog;
  RunMainDialog(dialog);
  // The window was the program: end it.
  return false;
}
