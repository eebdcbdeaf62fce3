// The install sequence's setup operations, done by Windows itself.
#pragma once

#include "install_sequence.h"

class WindowsSetupServices : public vx::installer::SetupServices {
 public:
  vx::installer::WindowsVersion QueryWindowsVersion() override;
  bool UpdateDriverForDevice(const std::wstring& hardwareId, const std::wstring& infPath) override;
  std::uint32_t LastErrorCode() override;
  int CopyOemInf(const std::wstring& infPath) override;
  vx::installer::FullPathResult FormFullPath(const std::wstring& fileName, std::uint32_t bufferLength) override;
  void RegisterDifxLogCallback() override;
  std::uint32_t InstallDriverPackage(const std::wstring& infFullPath) override;
  void ShowMessageBox(const std::wstring& text) override;

 private:
  // Taken right after each call, before anything else can overwrite it.
  std::uint32_t last_error_ = 0;
};
