/*
 * Keeps a pointer to the live application object, finds the executable's name, and starts the
 * program. Run calls the virtual InitInstance, whose base only registers for restart when the flag
 * asks. It then either returns the stored exit code or pumps messages until WM_QUIT. The restart
 * function is looked up from kernel32 at run time, not linked.
 */
#include "dialogframework/application.h"

#include "dialogframework/window.h"

namespace dfw {

Application* Application::current_ = nullptr;

Application::Application() { current_ = this; }

Application::~Application() {
  // Cleared only when this object is the registered one, so destroying an older object does not
  // unset a newer one.
  if (current_ == this) current_ = nullptr;
}

HINSTANCE Application::InstanceHandle() { return ::GetModuleHandleW(nullptr); }

std::wstring Application::Name() {
  std::wstring path(MAX_PATH, L'\0');
  // A result equal to the buffer size means the name was cut short, so the buffer starts at
  // MAX_PATH and doubles until the name fits.
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Example: "C:\tools\vx.exe" gives "vx"; in "C:\a.b\tool" the dot comes before nameStart, so the
  // whole "tool" is kept.
  const size_t nameStart = path.find_last_of(L"\\/") + 1;  // npos + 1 == 0
  const size_t extension = path.find_last_of(L'.');
  const size_t nameEnd = (extension == std::wstring::npos || extension < nameStart) ? path.size() : extension;
  return path.substr(nameStart, nameEnd - nameStart);
}

bool Application::InitInstance() {
  if (restart_manager_support_flags_ & kRestartManagerSupportRestart) RegisterForRestart();
  return false;
}

void Application::RegisterForRestart() const {
  // Windows XP has no restart manager: look the function up rather than
  // binding it at load time, so the program still starts there.
  using RegisterRestartFn = HRESULT(WINAPI*)(PCWSTR, DWORD);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto registerRestart =
      reinterpret_cast<RegisterRestartFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "RegisterApplicationRestart")));
  if (registerRestart != nullptr) registerRestart(nullptr, 0);
}

int Application::Run() {
  const bool loopFollows = InitInstance();
  // Clears any main window InitInstance left set, so MainWindow() never returns it once start-up
  // has ended.
  main_window_ = nullptr;
  return loopFollows ? RunMessageLoop() : exit_code_;
}

int Application::RunMessageLoop() {
  MSG message{};
  BOOL got = FALSE;
  // GetMessageW gives 0 on WM_QUIT and -1 on failure; both end the loop.
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // -1: GetMessage itself failed.
  return got == 0 ? static_cast<int>(message.wParam) : 1;
}

}  // namespace dfw
