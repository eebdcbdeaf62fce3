// The VX-3000 driver of the printer application: what the printer offers
// (PAPPL's driver data) and the raster callbacks that write its stream.
#pragma once

#include <pappl/pappl.h>

namespace vx3000 {

extern pappl_pr_driver_t kDrivers[1];

// PAPPL's driver callback: fills the driver data for a new printer.
bool DriverCallback(pappl_system_t *system, const char *driverName, const char *deviceUri, const char *deviceId,
                    pappl_pr_driver_data_t *data, ipp_t **attrs, void *context);

// For a job thread that ends without printing: waits until no other job of
// the printer is printing. PAPPL 1.3.1 can run two jobs of one printer at once
// and closes a file device at the end of every job: an early end would close
// the device under the job that prints.
void AwaitPrinterFree(pappl_job_t *job);

// The MIME filter for PWG and Apple raster: a job thread PAPPL 1.3.1 starts by
// mistake for a job a client streams waits for that stream's run to end.
bool AwaitStreamedRun(pappl_job_t *job, pappl_device_t *device, void *context);

// The stream format of the driver (what its raw jobs are).
constexpr const char *kStreamFormat = "application/vnd.brackwell-vxl";

// PAPPL's printer-created callback (new printers and those loaded at start).
void PrinterCreated(pappl_printer_t *printer, void *context);

// The driver's name for a 1284 device ID, or nullptr (PAPPL's auto-add callback).
const char *AutoAddCallback(const char *deviceInfo, const char *deviceUri, const char *deviceId, void *context);

// The two dither matrices (threshold per cell; a grey at or below it is black).
extern const pappl_dither_t kTextDither;   // text and graphics: dispersed dots
extern const pappl_dither_t kPhotoDither;  // photos: clustered dots

}  // namespace vx3000
