#pragma once

#include "dialogframework/application.h"

class CStatusWatchApp : public dfw::Application {
 public:
  CStatusWatchApp();
  bool InitInstance() override;
};
