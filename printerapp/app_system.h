// The printer application's system: where it listens and keeps its state,
// who may administer it, and the pages and filters it adds to PAPPL's.
#pragma once

#include <pappl/pappl.h>
#include <string>

namespace vx3000 {

constexpr const char *kAppName = "vx3000-printer-app";
constexpr const char *kFooterHtml =
    "Brackwell VX-3000 printer application. Printers added here print through the VX-3000 driver kit.";

// PAPPL's system callback: builds the system from the server options.
pappl_system_t *SystemCallback(int numOptions, cups_option_t *options, void *data);

// True when an Avahi daemon answers on this machine (PAPPL 1.3.1 aborts when
// it browses for network printers without one).
bool AvahiDaemonRuns();

// True for a listen-hostname that keeps the server on this machine.
bool IsLoopbackName(const std::string &name);

// The state file used without a state-file option: as PAPPL would put it.
std::string DefaultStateFile();

// The sub-command `devices`, without DNS-SD browsing when no Avahi daemon runs.
int ListDevices(bool verbose);

}  // namespace vx3000
