/*
 * Application class whose startup shows the setup dialog, then ends the program.
 */
#pragma once

#include "dialogframework/dialog_application.h"

class CDriverSetupApp : public dfw::DialogApplication {
 public:
  bool InitInstance() override;
};
