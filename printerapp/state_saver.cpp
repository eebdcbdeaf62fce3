#include "state_saver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx3000 {

namespace {

using Clock = std::chrono::steady_clock;

// A save takes milliseconds; a child still at work after this met a lock
// that was held when it was made, and will never finish.
constexpr auto kSaveDeadline = std::chrono::seconds(2);
// At the server's end: how many times the last save is tried.
constexpr int kFinalAttempts = 3;

StateFiles gFiles;

// The background save: only the server's main loop touches these.
pid_t gSaveChild = -1;
Clock::time_point gSaveDeadline;
bool gSavePending = false;  // changes not yet handed to a child

std::string NewFile(const std::string &path) { return path + ".new"; }

// PAPPL 1.3.1 leaves a configured darkness of 0 out of its state file, so the
// printer would come back with the driver's default. The side file keeps every
// printer's configured darkness and puts it back after loading.
void WriteDarknessLine(pappl_printer_t *printer, void *data)
{
    pappl_pr_driver_data_t driver;
    papplPrinterGetDriverData(printer, &driver);
    fprintf(static_cast<FILE *>(data), "%d %d\n", papplPrinterGetID(printer), driver.darkness_configured);
}

bool WriteDarknessFile(pappl_system_t *system, const std::string &path)
{
    FILE *out = fopen(path.c_str(), "w");
    if (!out)
        return false;
    papplSystemIteratePrinters(system, WriteDarknessLine, out);
    const bool written = !ferror(out);
    return fclose(out) == 0 && written;
}

void RestoreDarkness(pappl_system_t *system)
{
    std::ifstream in(gFiles.darkness);
    int id = 0, darkness = 0;
    while (in >> id >> darkness) {
        pappl_printer_t *printer = papplSystemFindPrinter(system, nullptr, id, nullptr);
        if (!printer || darkness < 0 || darkness > 100)
            continue;
        pappl_pr_driver_data_t driver;
        papplPrinterGetDriverData(printer, &driver);
        if (driver.darkness_configured == darkness)
            continue;
        driver.darkness_configured = darkness;
        papplPrinterSetDriverDefaults(printer, &driver, 0, nullptr);
    }
}

// The child holds a copy of every descriptor of the server's: a printer's
// connection or a client's would stay open while the child lives (a network
// printer waits for the end of the job until then). Each is pointed at
// /dev/null instead of being closed, so that no file the child opens takes the
// number of one PAPPL still writes to (its log).
void ReleaseServerDescriptors()
{
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    DIR *folder = opendir("/proc/self/fd");
    if (devnull < 0 || !folder)
        _exit(1);
    std::vector<int> inherited;
    while (const dirent *entry = readdir(folder)) {
        const int fd = atoi(entry->d_name);
        if (fd > 2 && fd != devnull && fd != dirfd(folder))
            inherited.push_back(fd);
    }
    closedir(folder);
    for (const int fd : inherited)
        dup2(devnull, fd);
    close(devnull);
}

// The child: writes both files beside the real ones and ends. Nothing of the
// server's (exit handlers, buffered output) runs in it.
[[noreturn]] void WriteSnapshot(pappl_system_t *system)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ReleaseServerDescriptors();
    const bool saved = papplSystemSaveState(system, NewFile(gFiles.state).c_str()) &&
                       WriteDarknessFile(system, NewFile(gFiles.darkness));
    _exit(saved ? 0 : 1);
}

void StartSave(pappl_system_t *system)
{
    const pid_t child = fork();
    if (child == 0)
        WriteSnapshot(system);
    if (child < 0) {
        papplLog(system, PAPPL_LOGLEVEL_WARN, "Unable to save the printers' state now: %s", strerror(errno));
        gSavePending = true;
        return;
    }
    gSaveChild = child;
    gSaveDeadline = Clock::now() + kSaveDeadline;
    gSavePending = false;
}

enum class SaveEnd { Running, Saved, Failed };

// Stops the child at work and reaps it; its copy will not be used.
void StopSaveChild()
{
    kill(gSaveChild, SIGKILL);
    while (waitpid(gSaveChild, nullptr, 0) < 0 && errno == EINTR) {
    }
    gSaveChild = -1;
}

// Puts a finished child's files in place of the old ones, each in one step.
SaveEnd Install(pappl_system_t *system)
{
    if (rename(NewFile(gFiles.state).c_str(), gFiles.state.c_str()) != 0 ||
        rename(NewFile(gFiles.darkness).c_str(), gFiles.darkness.c_str()) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to keep the printers' state in \"%s\": %s",
                 gFiles.state.c_str(), strerror(errno));
        return SaveEnd::Failed;
    }
    return SaveEnd::Saved;
}

// How the background save stands; a child past its deadline is stopped.
SaveEnd CheckSave(pappl_system_t *system)
{
    if (gSaveChild < 0)
        return SaveEnd::Saved;
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(gSaveChild, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == 0) {
        if (Clock::now() < gSaveDeadline)
            return SaveEnd::Running;
        StopSaveChild();
        papplLog(system, PAPPL_LOGLEVEL_DEBUG, "The state save met a lock held when it began; saving again.");
        gSavePending = true;
        return SaveEnd::Failed;
    }
    gSaveChild = -1;
    if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the printers' state in \"%s\".", gFiles.state.c_str());
        gSavePending = true;
        return SaveEnd::Failed;
    }
    return Install(system);
}

SaveEnd WaitForSave(pappl_system_t *system)
{
    SaveEnd end;
    while ((end = CheckSave(system)) == SaveEnd::Running)
        usleep(5000);
    return end;
}

// The server is ending: the last changes must be on disk before it does. A
// child still at work has an older copy: it is not waited for.
bool SaveBeforeExit(pappl_system_t *system)
{
    if (gSaveChild > 0)
        StopSaveChild();
    for (int attempt = 0; attempt < kFinalAttempts; ++attempt) {
        StartSave(system);
        if (gSaveChild > 0 && WaitForSave(system) == SaveEnd::Saved)  // no child: the fork failed
            return true;
    }
    return false;
}

}  // namespace

void UseStateFiles(pappl_system_t *system, const StateFiles &files)
{
    gFiles = files;
    papplSystemLoadState(system, gFiles.state.c_str());
    RestoreDarkness(system);
    papplSystemSetSaveCallback(system, SaveStateCallback, nullptr);
}

bool SaveStateCallback(pappl_system_t *system, void *)
{
    if (!papplSystemIsRunning(system))
        return SaveBeforeExit(system);
    if (CheckSave(system) == SaveEnd::Running)
        gSavePending = true;  // the running child's copy is older than these changes
    else
        StartSave(system);
    return true;
}

void TendStateSave(pappl_system_t *system)
{
    if (CheckSave(system) != SaveEnd::Running && gSavePending)
        StartSave(system);
}

}  // namespace vx3000
