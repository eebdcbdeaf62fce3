// The application object: one per program, built as a global. The program's
// entry point calls its InitInstance, which runs the main dialog modally;
// when InitInstance returns the program ends.
#pragma once

#include <windows.h>

#include <string>

namespace dfw {

class Window;

// Restart-manager support flags of the application object.
inline constexpr DWORD kRestartManagerSupportRestart = 0x1;

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Program start. The base registers the program with the restart manager
  // when asked to; it returns false because a dialog program has no message
  // loop of its own after its main window.
  virtual bool InitInstance();

  static Application* Current() { return current_; }
  static HINSTANCE InstanceHandle();
  // The executable's file name without its extension: the message boxes' caption.
  static std::wstring Name();

  void SetMainWindow(Window* window) { main_window_ = window; }
  Window* MainWindow() const { return main_window_; }

  // Runs InitInstance; its result is the exit code of the program.
  int Run();

 protected:
  DWORD restart_manager_support_flags_ = 0;

 private:
  void RegisterForRestart() const;

  static Application* current_;
  Window* main_window_ = nullptr;
};

}  // namespace dfw
