// newdev.dll for the tests: UpdateDriverForPlugAndPlayDevicesW returns
// VX_NEWDEV_RESULT (1 or 0) and leaves VX_NEWDEV_ERROR as the last error.
#include <string>

#include "call_record.h"

extern "C" __declspec(dllexport) BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND parent, PCWSTR hardwareId,
                                                                                PCWSTR infPath, DWORD flags,
                                                                                PBOOL rebootRequired) {
  // Records the arguments first, including whether the INF file exists on disk at the moment of
  // the call.
  doubles::Record(L"UpdateDriverForPlugAndPlayDevicesW parent=" + doubles::Pointer(parent) + L" id=" +
                  doubles::Text(hardwareId) + L" inf=" + doubles::Text(infPath) + L" exists=" +
                  doubles::FileExists(infPath) + L" flags=" + std::to_wstring(flags) + L" reboot=" +
                  doubles::Pointer(rebootRequired));
  // Any non-zero value counts as TRUE, and an unset variable gives TRUE. The last error is set
  // after Record, whose environment and file calls could change it, and it comes only from
  // VX_NEWDEV_ERROR, even when the result is TRUE.
  const BOOL result = doubles::NumberFromEnvironment(L"VX_NEWDEV_RESULT", TRUE) != 0 ? TRUE : FALSE;
  ::SetLastError(doubles::NumberFromEnvironment(L"VX_NEWDEV_ERROR", ERROR_SUCCESS));
  return result;
}
