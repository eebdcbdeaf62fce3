// The driver install sequence of DriverSetup, free of any Windows header so
// that every branch and message can be driven with scripted results.
#pragma once

#include <cstdint>
#include <string>

namespace vx::installer {

// Windows' own result codes, as the setup services report them.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorBadPathname = 161;
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorInvalidFlags = 1004;
inline constexpr std::uint32_t kErrorNoSuchDevinst = 0xE000020B;
inline constexpr std::uint32_t kErrorNoDeviceId = 0xE0000301;

inline constexpr wchar_t kInfFileName[] = L"VX-3000.inf";
inline constexpr wchar_t kHardwareId[] = L"USBPRINT\\BrackwellVX-300032B0";
// The full path must fit this many UTF-16 units, terminator included.
inline constexpr std::uint32_t kFullPathBufferLength = 260;

struct WindowsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// What GetFullPathNameW reports: `length` 0 means it failed; a length not
// below the buffer length means the path did not fit.
struct FullPathResult {
  std::uint32_t length = 0;
  std::wstring path;
};

// The Windows setup operations the sequence relies on, and its one way of
// telling the user something.
class SetupServices {
 public:
  virtual ~SetupServices() = default;

  // GetVersionExW on a zeroed extended record; a failed query leaves 0.0.
  virtual WindowsVersion QueryWindowsVersion() = 0;
  // newdev UpdateDriverForPlugAndPlayDevicesW with INSTALLFLAG_FORCE.
  virtual bool UpdateDriverForDevice(const std::wstring& hardwareId, const std::wstring& infPath) = 0;
  // The thread's last error code, read right after a failed call.
  virtual std::uint32_t LastErrorCode() = 0;
  // SetupAPI SetupCopyOEMInfW with SPOST_PATH and SP_COPY_NEWER; its raw result.
  virtual int CopyOemInf(const std::wstring& infPath) = 0;
  // GetFullPathNameW into a buffer of `bufferLength` units.
  virtual FullPathResult FormFullPath(const std::wstring& fileName, std::uint32_t bufferLength) = 0;
  // DIFXAPISetLogCallbackW with the installer's log callback and no context.
  virtual void RegisterDifxLogCallback() = 0;
  // DIFxAPI DriverPackageInstallW with flags 0; its result code.
  virtual std::uint32_t InstallDriverPackage(const std::wstring& infFullPath) = 0;
  // A modal OK box with the exclamation icon, owned by the installer window.
  virtual void ShowMessageBox(const std::wstring& text) = 0;
};

// The two things the sequence needs from the installer window.
class InstallerWindow {
 public:
  virtual ~InstallerWindow() = default;
  virtual void DisableInstallButton() = 0;
  // Ends the modal window as its OK command does.
  virtual void CloseAsOk() = 0;
};

class DriverInstaller {
 public:
  DriverInstaller(SetupServices& services, InstallerWindow& window);

  // The whole run behind the install button: one attempt, then the window closes.
  void InstallAndClose();

  bool IsLegacyWindows();
  // Windows XP and Server 2003: bind the INF to the present device.
  void InstallByHardwareId();
  // Every other version: install the package through DIFxAPI.
  void InstallDriverPackage();

 private:
  // The INF's full path, or nothing after telling the user why it cannot be had.
  bool FormInfFullPath(std::wstring& fullPath);
  void CopyInfForLaterDevice(const std::wstring& infPath);
  void ReportInstallError(std::uint32_t code);

  SetupServices& services_;
  InstallerWindow& window_;
};

}  // namespace vx::installer
