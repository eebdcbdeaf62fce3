// vx3000-printer-app: the VX-3000 as an IPP Everywhere printer, on PAPPL.
// Its sub-commands and server options are PAPPL's, plus state-file=PATH.
#include <cstring>

#include "app_system.h"
#include "vx_version.h"
#include "vx3000_driver.h"

namespace {

// `devices` with -v anywhere after it.
bool WantsVerbose(int argc, char *argv[])
{
    for (int i = 2; i < argc; ++i)
        if (!strcmp(argv[i], "-v") || !strcmp(argv[i], "--verbose"))
            return true;
    return false;
}

}  // namespace

int main(int argc, char *argv[])
{
    // PAPPL 1.3.1's own `devices` aborts when no Avahi daemon runs.
    if (argc >= 2 && !strcmp(argv[1], "devices"))
        return vx3000::ListDevices(WantsVerbose(argc, argv));

    return papplMainloop(argc, argv, VX_VERSION, vx3000::kFooterHtml, 1, vx3000::kDrivers, vx3000::AutoAddCallback,
                         vx3000::DriverCallback, nullptr, nullptr, vx3000::SystemCallback, nullptr, nullptr);
}
