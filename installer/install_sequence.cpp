#include "install_sequence.h"

namespace vx::installer {
namespace {

// The texts the user sees; each path has its own success text.
constexpr wchar_t kLegacyInstalled[] = L"OrlanVX-3000激光打印机驱动安装成功！\n";
constexpr wchar_t kDriverFileNotFound[] = L"error.打印机驱动文件文件找不到！";
constexpr wchar_t kInvalidFlags[] = L"ERROR_INVALID_FLAGS";
constexpr wchar_t kNoMoreItems[] = L"ERROR_NO_MORE_ITEMS";
constexpr wchar_t kCheckUsbCable[] = L"请检查打印机USB连线是否连接!";
constexpr wchar_t kInfCopyFailed[] = L"setupinf 失败!";
constexpr wchar_t kPackageInstalled[] = L"OrlanVX-3000打印机驱动已经安装成功！\n";
constexpr wchar_t kNoLiveDevnodes[] =
    L"INFO: There aren't any live devnodes with the device ID contained in the INF.\n";

// Upper-case hexadecimal with no leading zeros and no minimum width.
std::wstring ToUpperHex(std::uint32_t value) {
  constexpr wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

std::wstring PackageStagedText() {
  return std::wstring(L"INFO: the driver package ") + kInfFileName +
         L" was successfully staged on the machine.\n";
}

std::wstring NoDeviceIdsText() {
  return std::wstring(L"INFO: No device IDs found in INF '") + kInfFileName +
         L"' for current platform.\n";
}

// The bare file name goes into the texts, never the full path.
std::wstring InstallErrorText(std::uint32_t code) {
  return std::wstring(L"ERROR: An error occurred while installing driver package ") + kInfFileName +
         L". Error code - 0x" + ToUpperHex(code) + L".\n";
}

}  // namespace

DriverInstaller::DriverInstaller(SetupServices& services, InstallerWindow& window)
    : services_(services), window_(window) {}

void DriverInstaller::InstallAndClose() {
  window_.DisableInstallButton();
  if (IsLegacyWindows()) {
    InstallByHardwareId();
  } else {
    InstallDriverPackage();
  }
  window_.CloseAsOk();
}

bool DriverInstaller::IsLegacyWindows() {
  const WindowsVersion version = services_.QueryWindowsVersion();
  return version.major == 5 && (version.minor == 1 || version.minor == 2);
}

void DriverInstaller::InstallByHardwareId() {
  // The device update and the INF copy both want a full path: the relative
  // "./VX-3000.inf" is refused by SetupAPI even when the file is there.
  std::wstring infPath;
  if (!FormInfFullPath(infPath)) return;

  if (services_.UpdateDriverForDevice(kHardwareId, infPath)) {
    services_.ShowMessageBox(kLegacyInstalled);
    return;
  }
  const std::uint32_t error = services_.LastErrorCode();
  switch (error) {
    case kErrorSuccess: services_.ShowMessageBox(kLegacyInstalled); break;
    case kErrorFileNotFound: services_.ShowMessageBox(kDriverFileNotFound); break;
    case kErrorInvalidFlags: services_.ShowMessageBox(kInvalidFlags); break;
    case kErrorNoMoreItems: services_.ShowMessageBox(kNoMoreItems); break;
    case kErrorNoSuchDevinst: CopyInfForLaterDevice(infPath); break;
    // Any other failure is still a failure: say so, with its code, rather
    // than closing without a word.
    default: ReportInstallError(error); break;
  }
}

void DriverInstaller::CopyInfForLaterDevice(const std::wstring& infPath) {
  // No printer is plugged in: put the INF into the system's store, where
  // Windows finds it once the printer is connected.
  if (services_.CopyOemInf(infPath) == 1) {
    services_.ShowMessageBox(kCheckUsbCable);
  } else {
    services_.ShowMessageBox(kInfCopyFailed);
  }
}

void DriverInstaller::InstallDriverPackage() {
  std::wstring infPath;
  if (!FormInfFullPath(infPath)) return;

  services_.RegisterDifxLogCallback();
  const std::uint32_t result = services_.InstallDriverPackage(infPath);
  switch (result) {
    case kErrorSuccess:
    case kErrorNoMoreItems:
      services_.ShowMessageBox(kPackageInstalled);
      break;
    case kErrorNoSuchDevinst:
      services_.ShowMessageBox(PackageStagedText());
      services_.ShowMessageBox(kNoLiveDevnodes);
      break;
    case kErrorNoDeviceId:
      services_.ShowMessageBox(PackageStagedText());
      services_.ShowMessageBox(NoDeviceIdsText());
      break;
    default: ReportInstallError(result); break;
  }
}

bool DriverInstaller::FormInfFullPath(std::wstring& fullPath) {
  const FullPathResult result = services_.FormFullPath(kInfFileName, kFullPathBufferLength);
  if (result.length == 0) {
    // A failure that leaves no code of its own is still no path.
    const std::uint32_t error = services_.LastErrorCode();
    ReportInstallError(error != kErrorSuccess ? error : kErrorBadPathname);
    return false;
  }
  if (result.length >= kFullPathBufferLength) {
    // A truncated path would name another file: never hand it on.
    ReportInstallError(kErrorFilenameExcedRange);
    return false;
  }
  fullPath = result.path;
  return true;
}

void DriverInstaller::ReportInstallError(std::uint32_t code) {
  services_.ShowMessageBox(InstallErrorText(code));
}

}  // namespace vx::installer
