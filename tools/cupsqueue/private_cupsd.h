// A CUPS scheduler of our own: configuration, spool and logs in a
// temporary folder, listening on a free loopback port, stopped when the
// object goes (or when the process that made it dies).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace cupsqueue {

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort();
// Whether something accepts connections on that port of 127.0.0.1.
bool Connects(int port);

class PrivateCupsd {
public:
    // filter: the built rastertovxlaser; backend: the capture backend script.
    PrivateCupsd(const std::string &filter, const std::string &backend);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd &) = delete;
    PrivateCupsd &operator=(const PrivateCupsd &) = delete;

    bool Running() const { return running_; }
    const std::string &Folder() const { return root_; }
    std::string CaptureFolder() const { return root_ + "/captured"; }
    std::string Log(const std::string &name) const;  // error_log, page_log, ...

    // Runs a CUPS client program against this server, started with an
    // argument vector (no shell); returns its exit status (-1 when it could
    // not run or died) and, when given, its standard output and error.
    int Client(const std::vector<std::string> &argv, std::string *output = nullptr) const;

    // Prints a document on the queue with lp and the given lp options; the
    // job id, or 0 (lp's words in *said).
    int Submit(const std::string &queue, const std::string &document, const std::vector<std::string> &options,
               std::string *said = nullptr) const;

    // How a job ended, as the scheduler tells it.
    struct JobEnd {
        bool ended = false;        // stopped (its filters failed), canceled, aborted or completed
        int state = 0;             // IPP job-state, 0 when unknown
        std::string stateName;     // "completed", "aborted", ...
        std::string reasons;       // job-state-reasons, comma-separated
        std::string message;       // the printer's state message for the job
    };
    // Waits (at most `seconds`) for the job to end.
    JobEnd WaitForJobEnd(int job, int seconds) const;

private:
    std::string root_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool running_ = false;

    void WriteConfiguration(const std::string &filter, const std::string &backend);
    bool WaitForPort(int seconds) const;
};

}  // namespace cupsqueue
