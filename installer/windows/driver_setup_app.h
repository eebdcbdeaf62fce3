#pragma once

#include "dialogframework/application.h"

class CDriverSetupApp : public dfw::Application {
 public:
  CDriverSetupApp();
  bool InitInstance() override;
};
