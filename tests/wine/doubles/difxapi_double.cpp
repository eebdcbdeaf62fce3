// difxapi.dll for the tests: DriverPackageInstallW returns VX_DIFX_RESULT and
// sends a few log events to the registered callback first.
#include <string>

#include "call_record.h"
#include "difxapi.h"

namespace {

// Set by DIFXAPISetLogCallbackW and read on each later install call. It is nullptr until then, and
// in that case no events are sent.
DIFXAPILOGCALLBACK_W registeredCallback = nullptr;
PVOID registeredContext = nullptr;

void SendLogEvents(PCWSTR infPath) {
  if (registeredCallback == nullptr) return;
  // Sends one event at each of the info, warning and error levels; the warning carries the INF
  // path as its text.
  registeredCallback(DIFXAPI_INFO, 0, L"ENTER: DriverPackageInstallW", registeredContext);
  registeredCallback(DIFXAPI_WARNING, ERROR_NO_MORE_ITEMS, infPath, registeredContext);
  registeredCallback(DIFXAPI_ERROR, ERROR_ACCESS_DENIED, L"a failure the installer must not show",
                     registeredContext);
}

}  // namespace

// Replaces any earlier callback and context; passing nullptr turns the events off.
extern "C" __declspec(dllexport) VOID WINAPI DIFXAPISetLogCallbackW(DIFXAPILOGCALLBACK_W callback,
                                                                    PVOID context) {
  registeredCallback = callback;
  registeredContext = context;
  doubles::Record(L"DIFXAPISetLogCallbackW callback=" + doubles::Pointer(reinterpret_cast<void*>(callback)) +
                  L" context=" + doubles::Pointer(context));
}

extern "C" __declspec(dllexport) DWORD WINAPI DriverPackageInstallW(PCWSTR infPath, DWORD flags,
                                                                    PCINSTALLERINFO_W installerInfo,
                                                                    BOOL* needReboot) {
  // rebootBefore records the caller's flag before it is overwritten below.
  doubles::Record(L"DriverPackageInstallW path=" + doubles::Text(infPath) + L" exists=" +
                  doubles::FileExists(infPath) + L" flags=" + std::to_wstring(flags) + L" info=" +
                  doubles::Pointer(installerInfo) + L" reboot=" + doubles::Pointer(needReboot) +
                  L" rebootBefore=" + (needReboot != nullptr ? std::to_wstring(*needReboot) : L"-"));
  SendLogEvents(infPath);
  if (needReboot != nullptr) *needReboot = TRUE;  // the installer must not act on it
  // The value is read as decimal or 0x-prefixed hex, so a test can make the call return any error
  // code; it is ERROR_SUCCESS when the variable is unset.
  return doubles::NumberFromEnvironment(L"VX_DIFX_RESULT", ERROR_SUCCESS);
}
