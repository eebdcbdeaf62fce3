/*
 * Carries out the install sequence's setup operations with Windows calls. Each call that can fail
 * saves GetLastError straight afterwards, and LastErrorCode hands back whatever the most recent of
 * those calls saved. DIFxAPI's log events go to a callback that drops them, and message boxes go
 * through the dialog framework.
 */
#include "windows_setup_services.h"

#include <windows.h>
#include <newdev.h>
#include <setupapi.h>

#include <vector>

#include "dialogframework/message_box.h"
#include "difxapi.h"

namespace {

// The installer keeps no log: DIFxAPI's events are received and dropped.
void CALLBACK DifxLogCallback(DIFXAPI_LOG /*event*/, DWORD /*error*/, PCWSTR /*text*/, PVOID /*context*/) {}

}  // namespace

vx::installer::WindowsVersion WindowsSetupServices::QueryWindowsVersion() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // A failed query leaves the record zeroed, which means "not legacy".
  ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  return {version.dwMajorVersion, version.dwMinorVersion};
}

bool WindowsSetupServices::UpdateDriverForDevice(const std::wstring& hardwareId, const std::wstring& infPath) {
  const BOOL updated =
      ::UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId.c_str(), infPath.c_str(), INSTALLFLAG_FORCE, nullptr);
  // The error is saved even after a success, so LastErrorCode is only meaningful after a failed
  // call.
  last_error_ = ::GetLastError();
  return updated != FALSE;
}

std::uint32_t WindowsSetupServices::LastErrorCode() { return last_error_; }

int WindowsSetupServices::CopyOemInf(const std::wstring& infPath) {
  const BOOL copied = ::SetupCopyOEMInfW(infPath.c_str(), nullptr, SPOST_PATH, SP_COPY_NEWER, nullptr, 0, nullptr,
                                         nullptr);
  last_error_ = ::GetLastError();
  // The raw BOOL is returned, and the sequence counts only 1 as success.
  return copied;
}

vx::installer::FullPathResult WindowsSetupServices::FormFullPath(const std::wstring& fileName,
                                                                  std::uint32_t bufferLength) {
  std::vector<wchar_t> buffer(bufferLength, L'\0');
  wchar_t* filePart = nullptr;
  const DWORD length = ::GetFullPathNameW(fileName.c_str(), bufferLength, buffer.data(), &filePart);
  last_error_ = ::GetLastError();
  vx::installer::FullPathResult result;
  result.length = length;
  // A length of 0 is a failure, and a length of at least bufferLength is the size the path would
  // need, not a filled buffer; in both cases the path stays empty. For example, with 260 units and
  // a reported 300, the sequence sees 300 and reports a name out of range.
  if (length != 0 && length < bufferLength) result.path.assign(buffer.data(), length);
  return result;
}

void WindowsSetupServices::RegisterDifxLogCallback() { ::DIFXAPISetLogCallbackW(DifxLogCallback, nullptr); }

std::uint32_t WindowsSetupServices::InstallDriverPackage(const std::wstring& infFullPath) {
  BOOL needReboot = FALSE;  // not consulted: the installer never restarts Windows
  const DWORD result = ::DriverPackageInstallW(infFullPath.c_str(), 0, nullptr, &needReboot);
  last_error_ = ::GetLastError();
  return result;
}

// Shows the text in an OK box through the dialog framework's application message box.
void WindowsSetupServices::ShowMessageBox(const std::wstring& text) { dfw::AppMessageBox(text, MB_OK); }
