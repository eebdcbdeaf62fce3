/*
 * Starts the printer application as a child process whose state, spool, log and domain socket live
 * in a private temporary folder, and waits until it answers on its loopback port and its socket
 * file exists. SocketPrinter runs the capture tool in the same way and learns its port from a file
 * the tool writes. Run executes other commands under a time limit and collects their output
 * through an unlinked temporary file. Each IPP helper opens its own connection with Connect,
 * builds its request with NewRequest, and closes the connection before it returns. Resource gives
 * both the printer-uri path and the HTTP resource, so the two always agree.
 */
#include "app_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace apptest {

namespace {

// mkdtemp replaces the six X's in place. On failure the path is empty, and the destructor then
// removes nothing.
std::string MakeFolder(const char *prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    return pattern;
}

// The pointers point into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The trailing nullptr ends the list, as execv requires.
std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A server that stops answering fails the test (after two minutes, well past
// any answer here) instead of hanging it.
constexpr double kAnswerTimeoutSeconds = 120.0;

http_t *Connect(int port)
{
    // Connects to localhost without encryption, in blocking mode, allowing 30000 ms to connect.
    http_t *http = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http)
        httpSetTimeout(http, kAnswerTimeoutSeconds, nullptr, nullptr);
    return http;
}

// For example, printer "vx" gives "/ipp/print/vx".
std::string Resource(const std::string &printer) { return "/ipp/print/" + printer; }

// Adds only printer-uri and requesting-user-name; callers add the rest. The request is handed to
// cupsDoRequest or cupsDoFileRequest, which free it.
ipp_t *NewRequest(ipp_op_t op, int port, const std::string &printer)
{
    ipp_t *request = ippNewRequest(op);
    const std::string uri = "ipp://localhost:" + std::to_string(port) + Resource(printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
    return request;
}

std::string AttrText(ipp_t *response, const char *name)
{
    // IPP_TAG_ZERO matches any value tag. A missing attribute gives "", and ippAttributeString
    // cuts longer text at the buffer's size.
    ipp_attribute_t *attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (!attr)
        return "";
    char text[8192];
    ippAttributeString(attr, text, sizeof text);
    return text;
}

}  // namespace

// VX_APP_UNDER_TEST runs the tests against another build of the program (the
// one a package installs).
std::string AppPath()
{
    const char *other = getenv("VX_APP_UNDER_TEST");
    // If the variable is unset or empty, the path of the build's own binary is used.
    return other && *other ? other : VX_APP_PATH;
}
std::string CapturePath() { return VX_CAPTURE_PATH; }
std::string SourcePath(const std::string &relative) { return std::string(VX_SOURCE_DIR) + "/" + relative; }

Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Run(const std::vector<std::string> &argv, std::string *output, const std::vector<std::string> &environment,
        int timeoutSeconds)
{
    // The file is unlinked at once, so it disappears when outFd closes. Child and parent share the
    // file offset, which is why the parent seeks back to 0 before reading.
    char pattern[] = "/tmp/vxapp-out-XXXXXX";
    const int outFd = mkstemp(pattern);
    unlink(pattern);
    const pid_t pid = fork();
    if (pid == 0) {
        // Kills the child if the test process dies first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // putenv keeps the pointer it is given, so each assignment gets its own strdup copy.
        for (const std::string &assignment : environment)
            putenv(strdup(assignment.c_str()));
        dup2(outFd, 1);
        dup2(outFd, 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::vector<std::string> args = argv;
        std::vector<char *> pointers = Pointers(args);
        // execvp searches PATH, so a bare name such as "ipptool" works.
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    bool done = false;
    // Polls every 50 ms; for example, 120 seconds gives 2400 polls.
    for (int i = 0; i < timeoutSeconds * 20 && !done; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            done = true;
        else
            usleep(50000);
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (output) {
        lseek(outFd, 0, SEEK_SET);
        std::string text;
        char chunk[4096];
        ssize_t got;
        while ((got = read(outFd, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        *output = text;
    }
    close(outFd);
    if (!done)
        return -2;
    // Returns -2 after a timeout kill, -1 when a signal ends the child, and 127 when exec failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// root_ is empty if mkdtemp failed.
AppServer::AppServer() : root_(MakeFolder("vxapp")) {}

// PAPPL puts the domain socket in TMPDIR, or for root in /run unless
// SNAP_COMMON names a folder: both point into the test's own folder.
std::vector<std::string> AppServer::Environment() const
{
    return {"TMPDIR=" + root_, "SNAP_COMMON=" + root_};
}

AppServer::~AppServer()
{
    Stop();
    // Setting VX_KEEP_APP keeps the folder so it can be inspected after the test.
    if (!root_.empty() && !getenv("VX_KEEP_APP"))
        fs::remove_all(root_);
}

bool AppServer::Start(const std::vector<std::string> &options)
{
    // A port found free may be taken by a parallel test before the server
    // binds it: a fresh server tries another. A restart keeps its port, so
    // that the printer's URI stays the same.
    const bool fresh = port_ == 0;
    // A fresh server gets up to three ports; a restart gets one attempt only.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (fresh)
            port_ = FreeLoopbackPort();
        if (StartOnce(options))
            return true;
        if (!fresh)
            break;
    }
    return false;
}

bool AppServer::StartOnce(const std::vector<std::string> &options)
{
    // app.log is written by the server itself, while its stdout and stderr are appended to
    // server.out across restarts.
    fs::create_directories(root_ + "/spool");
    std::vector<std::string> args = {AppPath(), "server",
                                     "-o", "server-port=" + std::to_string(port_),
                                     "-o", "log-file=" + root_ + "/app.log",
                                     "-o", "log-level=info",
                                     "-o", "spool-directory=" + root_ + "/spool",
                                     "-o", "state-file=" + StateFile()};
    for (const std::string &option : options) {
        args.push_back("-o");
        args.push_back(option);
    }
    const std::vector<std::string> environment = Environment();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
        for (const std::string &assignment : environment)
            putenv(strdup(assignment.c_str()));
        const int out = open((root_ + "/server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char *> pointers = Pointers(args);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // For root the socket name is fixed; other users get their uid in it, e.g. uid 1000 gives
    // vx3000-printer-app1000.sock.
    const std::string socketPath =
        root_ + (getuid() == 0 ? std::string("/vx3000-printer-app.sock")
                               : "/vx3000-printer-app" + std::to_string(getuid()) + ".sock");
    // Up to 200 polls of 50 ms, about 10 seconds. The server counts as ready only when the port
    // accepts connections and the socket exists. If the child has already exited, pid_ is reset so
    // that Start can try another port.
    for (int i = 0; i < 200; ++i) {
        struct stat info;
        if (Connects(port_) && stat(socketPath.c_str(), &info) == 0)
            return true;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        usleep(50000);
    }
    return false;
}

void AppServer::Stop()
{
    // After a Stop, pid_ is -1, so calling Stop again, as the destructor does, does nothing.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Waits up to 60 × 50 ms, about 3 seconds, for the server to exit on SIGTERM before it is
    // force-killed.
    for (int i = 0; i < 60 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
        usleep(50000);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Signal 0 only checks that the process exists. A zombie still passes that check, so the port must
// accept connections too.
bool AppServer::Running() const { return pid_ > 0 && kill(pid_, 0) == 0 && Connects(port_); }

std::string AppServer::Log() const
{
    std::ifstream in(root_ + "/app.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string AppServer::PrinterUri(const std::string &printer) const
{
    return "ipp://localhost:" + std::to_string(port_) + Resource(printer);
}

int AppServer::Command(const std::vector<std::string> &args, std::string *output) const
{
    std::vector<std::string> argv = {AppPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Environment() points the sub-command at this server's domain socket. The time limit is 120
    // seconds.
    return Run(argv, output, Environment(), 120);
}

SocketPrinter::SocketPrinter(const std::string &folder, long long dropAfter, int port) : folder_(folder)
{
    fs::create_directories(folder_);
    const std::string portFile = folder_ + "/port";
    // Removes any port file left by an earlier run so that a stale port is never read.
    fs::remove(portFile);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        std::vector<std::string> args = {CapturePath(), folder_, "--port-file", portFile, "--port",
                                         std::to_string(port)};
        if (dropAfter >= 0) {
            args.push_back("--drop-after");
            args.push_back(std::to_string(dropAfter));
        }
        std::vector<char *> pointers = Pointers(args);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // Waits up to 100 × 50 ms, about 5 seconds, for the file to hold an integer. A failed read
    // leaves port_ at 0, so the loop goes on, and port_ stays 0 if the tool never writes one.
    for (int i = 0; i < 100 && port_ == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port_))
            usleep(50000);
    }
}

SocketPrinter::~SocketPrinter() { Stop(); }

void SocketPrinter::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

Bytes SocketPrinter::WaitForJob(int n, int seconds) const
{
    // Polls every 50 ms, seconds × 20 times, and returns empty Bytes if the file never appears.
    for (int i = 0; i < seconds * 20; ++i) {
        if (fs::exists(JobPath(n)))
            return ReadFile(JobPath(n));
        usleep(50000);
    }
    return {};
}

int SocketPrinter::JobsReceived() const
{
    int n = 0;
    // Counts job-1, job-2 and so on, stopping at the first number with no file.
    while (fs::exists(JobPath(n + 1)))
        ++n;
    return n;
}

JobStatus PrintFile(int port, const std::string &printer, const std::string &file, const std::string &format,
                    const std::vector<Attr> &attrs, const std::string &jobName)
{
    // If the connection fails, status keeps its default of -1 and jobId stays 0.
    JobStatus result;
    http_t *http = Connect(port);
    if (!http)
        return result;
    // Bounded in time: busy answers are retried for two minutes at most.
    const time_t deadline = time(nullptr) + 120;
    while (time(nullptr) < deadline) {
        ipp_t *request = NewRequest(IPP_OP_PRINT_JOB, port, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     jobName.empty() ? "test" : jobName.c_str());
        // A media type travels in media-col, with the size when there is one.
        const Attr *mediaType = nullptr, *media = nullptr;
        // When a media-type is given, it and any media go inside media-col and are skipped in the
        // loop below. Media given alone is sent as a plain "media" keyword.
        for (const Attr &attr : attrs) {
            if (attr.name == "media-type")
                mediaType = &attr;
            else if (attr.name == "media")
                media = &attr;
        }
        if (mediaType) {
            ipp_t *col = ippNew();
            if (media)
                ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-size-name", nullptr, media->value.c_str());
            ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, mediaType->value.c_str());
            ippAddCollection(request, IPP_TAG_JOB, "media-col", col);
            // ippAddCollection stores a copy, so the local collection is freed here.
            ippDelete(col);
        }
        for (const Attr &attr : attrs) {
            if (mediaType && (&attr == mediaType || &attr == media))
                continue;
            // std::stoi throws if the value is not a number.
            if (attr.type == Attr::Integer)
                ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, attr.name.c_str(), std::stoi(attr.value));
            else
                ippAddString(request, IPP_TAG_JOB, attr.type == Attr::Name ? IPP_TAG_NAME : IPP_TAG_KEYWORD,
                             attr.name.c_str(), nullptr, attr.value.c_str());
        }
        ipp_t *response = cupsDoFileRequest(http, request, Resource(printer).c_str(), file.c_str());
        result.status = response ? ippGetStatusCode(response) : cupsLastError();
        if (response) {
            ipp_attribute_t *id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
            result.jobId = id ? ippGetInteger(id, 0) : 0;
            ippDelete(response);
        } else {
            // A busy printer may answer before reading the document and hang
            // up: connect again and resend.
            httpClose(http);
            http = Connect(port);
            if (!http)
                return result;
            // A lost connection is treated like a busy answer, so the loop sends the job again.
            result.status = IPP_STATUS_ERROR_BUSY;
        }
        // Only busy and service-unavailable answers are retried. At the deadline, the last busy
        // status is returned.
        if (result.status != IPP_STATUS_ERROR_BUSY && result.status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            break;
        usleep(100000);  // as an IPP client does: wait and send again
    }
    httpClose(http);
    return result;
}

JobStatus GetJob(int port, const std::string &printer, int jobId)
{
    JobStatus result;
    result.jobId = jobId;
    http_t *http = Connect(port);
    if (!http)
        return result;
    ipp_t *request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, port, printer);
    // jobId is set before connecting, so even a failed call reports which job it was about.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t *response = cupsDoRequest(http, request, Resource(printer).c_str());
    result.status = response ? ippGetStatusCode(response) : cupsLastError();
    if (response) {
        ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        // If job-state is missing, state stays 0, so WaitForJob keeps polling.
        result.state = state ? ippGetInteger(state, 0) : 0;
        result.reasons = AttrText(response, "job-state-reasons");
        result.message = AttrText(response, "job-state-message");
        ippDelete(response);
    }
    httpClose(http);
    return result;
}

JobStatus WaitForJob(int port, const std::string &printer, int jobId, int seconds)
{
    JobStatus status;
    // Polls every 100 ms, seconds × 10 times. It stops at canceled, aborted or completed, the enum
    // values from IPP_JSTATE_CANCELED upward. On timeout it returns the last status seen.
    for (int i = 0; i < seconds * 10; ++i) {
        status = GetJob(port, printer, jobId);
        if (status.state >= IPP_JSTATE_CANCELED)
            break;
        usleep(100000);
    }
    return status;
}

std::string PrinterAttribute(int port, const std::string &printer, const std::string &name)
{
    http_t *http = Connect(port);
    if (!http)
        return "";
    ipp_t *request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, port, printer);
    const char *requested = name.c_str();
    // requested-attributes limits the reply to the one attribute asked for.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, &requested);
    ipp_t *response = cupsDoRequest(http, request, Resource(printer).c_str());
    const std::string text = response ? AttrText(response, name.c_str()) : "";
    ippDelete(response);
    httpClose(http);
    return text;
}

bool SetPrinterDarkness(int port, const std::string &printer, int darkness)
{
    http_t *http = Connect(port);
    if (!http)
        return false;
    ipp_t *request = NewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, port, printer);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "printer-darkness-configured", darkness);
    ipp_t *response = cupsDoRequest(http, request, Resource(printer).c_str());
    // True only when the server answers with IPP_STATUS_OK; no response at all counts as failure.
    const bool set = response && ippGetStatusCode(response) == IPP_STATUS_OK;
    ippDelete(response);
    httpClose(http);
    return set;
}

}  // namespace apptest
