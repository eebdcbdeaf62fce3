// The program's entry point: the application object built as a global does the rest.
#include "dialogframework/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  dfw::Application* app = dfw::Application::Current();
  return app != nullptr ? app->Run() : 1;
}
