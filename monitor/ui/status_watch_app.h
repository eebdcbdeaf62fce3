/*
 * Declares the application object whose start-up runs the main dialog.
 */
#pragma once

#include "dialogframework/dialog_application.h"

class CStatusWatchApp : public dfw::DialogApplication {
 public:
  bool InitInstance() override;
};
