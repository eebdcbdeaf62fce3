# libcups: pkg-config first; Debian 12's libcups2-dev ships no cups.pc, so fall
# back to the header and library in the usual places (cups-config is deprecated).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CUPS QUIET IMPORTED_TARGET cups)
endif()
if(CUPS_FOUND)
  add_library(Cups::cups ALIAS PkgConfig::CUPS)
else()
  find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
  find_library(CUPS_LIBRARY cups REQUIRED)
  add_library(Cups::cups UNKNOWN IMPORTED)
  set_target_properties(Cups::cups PROPERTIES
    IMPORTED_LOCATION "${CUPS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CUPS_INCLUDE_DIR}")
endif()
