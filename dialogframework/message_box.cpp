/*
 * Shows modal message boxes: AppMessageBox takes the main window as owner, the application's name
 * as caption and a default icon, then passes everything to MessageBoxFor, which calls MessageBoxW.
 */
#include "dialogframework/message_box.h"

#include "dialogframework/application.h"
#include "dialogframework/window.h"

namespace dfw {
namespace {

HWND MainWindowHandle() {
  const Application* app = Application::Current();
  if (app == nullptr || app->MainWindow() == nullptr) return nullptr;
  const HWND hwnd = app->MainWindow()->hwnd();
  // A main window whose handle is already destroyed gives a null owner, so the box appears
  // unowned.
  return (hwnd != nullptr && ::IsWindow(hwnd)) ? hwnd : nullptr;
}

}  // namespace

int AppMessageBox(const std::wstring& text, UINT type) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return MessageBoxFor(MainWindowHandle(), text, Application::Name(), type);
}

int MessageBoxFor(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

}  // namespace dfw
