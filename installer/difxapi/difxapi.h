// The two functions of the Driver Install Frameworks API (difxapi.dll) that
// DriverSetup calls, declared from their documented signatures: mingw-w64
// ships neither the header nor the import library.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _DIFXAPI_LOG {
  DIFXAPI_SUCCESS = 0,
  DIFXAPI_INFO = 1,
  DIFXAPI_WARNING = 2,
  DIFXAPI_ERROR = 3,
} DIFXAPI_LOG;

typedef VOID(CALLBACK* DIFXAPILOGCALLBACK_W)(DIFXAPI_LOG Event, DWORD Error, PCWSTR EventDescription,
                                             PVOID CallbackContext);

typedef struct _INSTALLERINFO_W {
  PWSTR pApplicationId;
  PWSTR pDisplayName;
  PWSTR pProductName;
  PWSTR pMfgName;
} INSTALLERINFO_W, *PINSTALLERINFO_W;
typedef const PINSTALLERINFO_W PCINSTALLERINFO_W;

DWORD WINAPI DriverPackageInstallW(PCWSTR DriverPackageInfPath, DWORD Flags, PCINSTALLERINFO_W pInstallerInfo,
                                   BOOL* pNeedReboot);

VOID WINAPI DIFXAPISetLogCallbackW(DIFXAPILOGCALLBACK_W LogCallback, PVOID CallbackContext);

#ifdef __cplusplus
}
#endif
