// Test support: the printer application started privately (a free loopback
// port, its state, spool, log and domain socket in a temporary folder), a
// network printer stand-in, and IPP requests to it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "private_cupsd.h"

namespace apptest {

using Bytes = std::vector<uint8_t>;

using cupsqueue::Connects;
using cupsqueue::FreeLoopbackPort;

// Runs a command (argv, no shell) with extra environment; returns its exit
// status and its standard output and error together.
int Run(const std::vector<std::string> &argv, std::string *output = nullptr,
        const std::vector<std::string> &environment = {}, int timeoutSeconds = 120);

class AppServer {
public:
    AppServer();  // a fresh folder; the server is not started
    ~AppServer();
    AppServer(const AppServer &) = delete;
    AppServer &operator=(const AppServer &) = delete;

    // Starts the server with these extra -o options; false if it does not
    // answer within a few seconds.
    bool Start(const std::vector<std::string> &options = {});
    // SIGTERM, a short wait, then SIGKILL: PAPPL 1.3.1 takes long to stop.
    void Stop();
    bool Running() const;
    pid_t Pid() const { return pid_; }

    const std::string &Folder() const { return root_; }
    int Port() const { return port_; }
    std::string Log() const;
    std::string StateFile() const { return root_ + "/app.state"; }
    std::string PrinterUri(const std::string &printer) const;

    // A sub-command of the app (add, submit, ...), reaching this server.
    int Command(const std::vector<std::string> &args, std::string *output = nullptr) const;
    // The environment that puts the server's domain socket in its folder.
    std::vector<std::string> Environment() const;

private:
    bool StartOnce(const std::vector<std::string> &options);

    std::string root_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The network printer stand-in (tools/vxsocketcapture) on a free port.
class SocketPrinter {
public:
    explicit SocketPrinter(const std::string &folder, long long dropAfter = -1, int port = 0);
    ~SocketPrinter();
    void Stop();
    int Port() const { return port_; }
    std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    std::string JobPath(int n) const { return folder_ + "/job-" + std::to_string(n) + ".vx"; }
    // Waits (bounded) for the n-th job stream and returns it ("" bytes on timeout).
    Bytes WaitForJob(int n, int seconds = 60) const;
    int JobsReceived() const;

private:
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// One job attribute for an IPP request.
struct Attr {
    enum Type { Keyword, Integer, Name };
    std::string name;
    Type type;
    std::string value;
};

struct JobStatus {
    int status = -1;        // IPP status of the request
    int jobId = 0;
    int state = 0;          // job-state
    std::string reasons;    // job-state-reasons, comma separated
    std::string message;    // job-state-message
};

// Print-Job with a file, retrying while the printer is busy (bounded).
JobStatus PrintFile(int port, const std::string &printer, const std::string &file, const std::string &format,
                    const std::vector<Attr> &attrs = {}, const std::string &jobName = "");
// The job's state now.
JobStatus GetJob(int port, const std::string &printer, int jobId);
// Waits (bounded) until the job is completed, canceled or aborted.
JobStatus WaitForJob(int port, const std::string &printer, int jobId, int seconds = 120);
// One printer attribute as text (ippAttributeString), "" when absent.
std::string PrinterAttribute(int port, const std::string &printer, const std::string &name);
// Set-Printer-Attributes of printer-darkness-configured; false unless accepted.
bool SetPrinterDarkness(int port, const std::string &printer, int darkness);

Bytes ReadFile(const std::string &path);
std::string AppPath();
std::string CapturePath();
std::string SourcePath(const std::string &relative);

}  // namespace apptest
