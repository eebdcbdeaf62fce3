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
  // when asked to. The result says whether a message loop follows: a dialog
  // program returns false, its main window having been the whole program.
  virtual bool InitInstance();

  static Application* Current() { return current_; }
  static HINSTANCE InstanceHandle();
  // The executable's file name without its extension: the message boxes' caption.
  static std::wstring Name();

  void SetMainWindow(Window* window) { main_window_ = window; }
  Window* MainWindow() const { return main_window_; }

  // Runs InitInstance and returns the program's exit code. When InitInstance
  // returns false the program ends with ExitCode(); when it returns true a
  // message loop runs until WM_QUIT, whose code is the exit code.
  int Run();

  // 0 unless the program set another (a main window that could not be made).
  int ExitCode() const { return exit_code_; }

 protected:
  void SetExitCode(int code) { exit_code_ = code; }

  DWORD restart_manager_support_flags_ = 0;

 private:
  void RegisterForRestart() const;

  static int RunMessageLoop();

  static Application* current_;
  Window* main_window_ = nullptr;
  int exit_code_ = 0;
};

}  // namespace dfw
