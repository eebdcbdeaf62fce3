// A stand-in for the Windows setup services and the installer window that
// answers from a script and writes down every call in order.
#pragma once

#include <string>
#include <vector>

#include "install_sequence.h"

namespace vx::installer::doubles {

// The scripted answers, one per service call, all read on every call. The default full-path result
// pairs the count 18 with an 18-character path, and its other defaults are a 10.0 version, a
// failing device update, success codes and a copy result of 1.
struct SetupScript {
  WindowsVersion version{10, 0};
  FullPathResult fullPath{18, L"C:\\kit\\VX-3000.inf"};
  bool updateSucceeds = false;
  std::uint32_t lastError = kErrorSuccess;
  int copyResult = 1;
  std::uint32_t installResult = kErrorSuccess;
};

// Implements both interfaces, so one object can be handed to the installer twice. Every override
// first appends a text to calls_ and then returns the scripted answer, so one list records the
// service calls and the window actions in their true relative order.
class ScriptedSetup : public SetupServices, public InstallerWindow {
 public:
  explicit ScriptedSetup(SetupScript script) : script_(std::move(script)) {}

  const std::vector<std::wstring>& calls() const { return calls_; }

  WindowsVersion QueryWindowsVersion() override {
    calls_.push_back(L"version");
    return script_.version;
  }
  // Hardware id and INF path are joined by single spaces, so the expected strings in tests must
  // use exactly this layout.
  bool UpdateDriverForDevice(const std::wstring& hardwareId, const std::wstring& infPath) override {
    calls_.push_back(L"update " + hardwareId + L" " + infPath);
    return script_.updateSucceeds;
  }
  std::uint32_t LastErrorCode() override {
    calls_.push_back(L"last error");
    return script_.lastError;
  }
  int CopyOemInf(const std::wstring& infPath) override {
    calls_.push_back(L"copy " + infPath);
    return script_.copyResult;
  }
  // The buffer length is recorded in decimal. The scripted result is returned whatever file name
  // or length was passed.
  FullPathResult FormFullPath(const std::wstring& fileName, std::uint32_t bufferLength) override {
    calls_.push_back(L"full path " + fileName + L" " + std::to_wstring(bufferLength));
    return script_.fullPath;
  }
  void RegisterDifxLogCallback() override { calls_.push_back(L"log callback"); }
  std::uint32_t InstallDriverPackage(const std::wstring& infFullPath) override {
    calls_.push_back(L"install " + infFullPath);
    return script_.installResult;
  }
  void ShowMessageBox(const std::wstring& text) override { calls_.push_back(L"box " + text); }
  void DisableInstallButton() override { calls_.push_back(L"disable button"); }
  void CloseAsOk() override { calls_.push_back(L"close"); }

 private:
  // Moved in at construction, so changing the caller's script afterwards has no effect on the
  // answers.
  SetupScript script_;
  std::vector<std::wstring> calls_;
};

}  // namespace vx::installer::doubles
