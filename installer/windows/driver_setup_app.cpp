#include "driver_setup_app.h"

#include "driver_setup_dlg.h"

CDriverSetupApp theApp;

bool CDriverSetupApp::InitInstance() {
  DialogApplication::InitInstance();

  CDriverSetupDlg dialog;
  RunMainDialog(dialog);
  // The dialog was the program: end it.
  return false;
}
