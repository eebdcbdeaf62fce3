// PDF and PostScript documents, rendered by Ghostscript into 1-bit raster at
// 600 dpi and printed through the driver's raster callbacks.
#pragma once

#include <pappl/pappl.h>
#include <string>

namespace vx3000 {

// Ghostscript's path, or "" when it is not installed.
std::string FindGhostscript();

// Registers the PDF and PostScript filters when Ghostscript is there; the
// printer then lists both formats. Call before printers are loaded.
void AddDocumentFilters(pappl_system_t *system);

}  // namespace vx3000
