// The VX-3000 driver of the printer application: what the printer offers
// (PAPPL's driver data) and the raster callbacks that write its stream.
#pragma once

#include <pappl/pappl.h>

namespace vx3000 {

extern pappl_pr_driver_t kDrivers[1];

// PAPPL's driver callback: fills the driver data for a new printer.
bool DriverCallback(pappl_system_t *system, const char *driverName, const char *deviceUri, const char *deviceId,
                    pappl_pr_driver_data_t *data, ipp_t **attrs, void *context);

// The driver's name for a 1284 device ID, or nullptr (PAPPL's auto-add callback).
const char *AutoAddCallback(const char *deviceInfo, const char *deviceUri, const char *deviceId, void *context);

// The two dither matrices (threshold per cell; a grey at or below it is black).
extern const pappl_dither_t kTextDither;   // text and graphics: dispersed dots
extern const pappl_dither_t kPhotoDither;  // photos: clustered dots

}  // namespace vx3000
