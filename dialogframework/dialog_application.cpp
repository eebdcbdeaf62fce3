/*
 * Sets restart support in the constructor and starts the common controls before the base start. It
 * runs a modal main dialog as the main window, and a failed creation (-1) becomes exit code 1.
 */
#include "dialogframework/dialog_application.h"

#include <commctrl.h>

namespace dfw {

DialogApplication::DialogApplication() { restart_manager_support_flags_ = kRestartManagerSupportRestart; }

bool DialogApplication::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);
  return Application::InitInstance();
}

INT_PTR DialogApplication::RunMainDialog(Dialog& dialog) {
  SetMainWindow(&dialog);
  const INT_PTR result = dialog.DoModal();
  SetMainWindow(nullptr);
  if (result == -1) SetExitCode(1);
  return result;
}

}  // namespace dfw
