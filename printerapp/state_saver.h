// Where printers and their settings are kept, and how they are saved without
// stalling the server.
//
// PAPPL 1.3.1 saves its state holding the system's lock and then waits for each
// printer's; a raster Print-Job that it turns away as busy holds its printer's
// lock and waits for the system's. When both met, the whole server stopped.
// So the state is written by a short-lived child process from a copy of the
// server's memory: the server never waits for it. A lock that some thread held
// at that instant stays held in the copy; the child is then stopped after a
// deadline and the save is made again.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace vx3000 {

struct StateFiles {
    std::string state;     // PAPPL's state file
    std::string darkness;  // each printer's configured darkness (PAPPL 1.3.1 drops 0)
};

// Loads the printers and settings kept in files, and saves into them from now on.
void UseStateFiles(pappl_system_t *system, const StateFiles &files);

// PAPPL's save callback: in the background while the server runs; at its end,
// before returning.
bool SaveStateCallback(pappl_system_t *system, void *);

// Called every second from the server's loop: finishes a background save, or
// makes it again. Takes no lock of PAPPL's.
void TendStateSave(pappl_system_t *system);

}  // namespace vx3000
