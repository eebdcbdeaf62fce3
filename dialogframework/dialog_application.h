// A program whose main window is one modal dialog: the application both
// Windows programs derive from.
#pragma once

#include "dialogframework/application.h"
#include "dialogframework/dialog.h"

namespace dfw {

class DialogApplication : public Application {
 public:
  // Restart-manager support for restart only: nothing to recover or reopen.
  DialogApplication();

 protected:
  // Starts the common controls (the ICC_WIN95_CLASSES set) and runs the base
  // start; the program's own InitInstance goes on with RunMainDialog and
  // returns false.
  bool InitInstance() override;

  // Runs `dialog` modally as the application's main window and returns the
  // value it ended with. A window that cannot be made gives exit code 1.
  INT_PTR RunMainDialog(Dialog& dialog);
};

}  // namespace dfw
