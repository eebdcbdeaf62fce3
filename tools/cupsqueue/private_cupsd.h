// A CUPS scheduler of our own: configuration, spool and logs in a
// temporary folder, listening on a free loopback port, stopped when the
// object goes (or when the process that made it dies).
#pragma once

#include <string>
#include <sys/types.h>

namespace cupsqueue {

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

    // Runs a CUPS client command against this server; returns its exit status
    // and, when given, its standard output.
    int Client(const std::string &command, std::string *output = nullptr) const;

private:
    std::string root_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool running_ = false;

    void WriteConfiguration(const std::string &filter, const std::string &backend);
    bool WaitForPort(int seconds) const;
};

}  // namespace cupsqueue
