/*
 * Starts and tears down a throwaway CUPS scheduler for tests. The constructor makes a temporary
 * root and writes both configuration files there with a free loopback port. It then forks cupsd in
 * the foreground, waits until the port answers and points CUPS_SERVER at it. Client runs programs
 * such as lpadmin and lp without a shell and collects their output; Submit uses it to queue a
 * document and read back the job id, and WaitForJobEnd polls that job over IPP. The destructor
 * stops cupsd and deletes the root.
 */
#include "private_cupsd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cupsqueue {

int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The address was zeroed, so port 0 asks the kernel for any free port, which getsockname then
    // reads back. The function returns 0 when either call fails.
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Connects(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Only a completed connect counts; WaitForPort polls this to learn when cupsd is listening.
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

namespace {

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

}  // namespace

PrivateCupsd::PrivateCupsd(const std::string &filter, const std::string &backend)
{
    char pattern[] = "/tmp/vxcupsd-XXXXXX";
    // On failure root_ stays empty and running_ stays false, so Running reports it and the
    // destructor has nothing to stop or remove.
    if (!mkdtemp(pattern))
        return;
    root_ = pattern;
    chmod(root_.c_str(), 0755);  // filters run as lp
    WriteConfiguration(filter, backend);
    port_ = FreeLoopbackPort();
    WriteText(root_ + "/conf/cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(port_) +
                  "\nBrowsing No\nLogLevel debug\nDefaultAuthType None\nWebInterface No\n"
                  "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
        const std::string conf = root_ + "/conf/cupsd.conf", files = root_ + "/conf/cups-files.conf";
        freopen((root_ + "/log/cupsd.out").c_str(), "w", stdout);
        dup2(fileno(stdout), 2);
        // -f keeps cupsd in the foreground, so this child becomes cupsd itself and pid_ is the
        // process the destructor signals. Its stdout and stderr go to log/cupsd.out. The child
        // exits with 127 when execl fails, which WaitForPort notices.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Running needs both a child and a listening port within 15 seconds.
    running_ = pid_ > 0 && WaitForPort(15);
    // Set even when cupsd is not running; lp and lpadmin started by Client inherit it through
    // environ.
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
}

void PrivateCupsd::WriteConfiguration(const std::string &filter, const std::string &backend)
{
    for (const char *dir : {"conf", "spool/tmp", "log", "cache", "state", "serverbin/filter", "serverbin/backend",
                            "captured"})
        fs::create_directories(root_ + "/" + dir);
    // Sticky and world-writable because the filter and backend run as another user and must create
    // files here.
    chmod((root_ + "/spool/tmp").c_str(), 01777);
    chmod((root_ + "/captured").c_str(), 01777);

    // CUPS's own filters and helpers, with our filter and backend copied in:
    // the scheduler runs only root-owned programs it may trust.
    for (const auto &entry : fs::directory_iterator("/usr/lib/cups")) {
        const std::string name = entry.path().filename();
        // filter and backend become real folders so their contents can be assembled one by one;
        // every other entry of /usr/lib/cups is linked as it is.
        if (name != "filter" && name != "backend")
            fs::create_symlink(entry.path(), root_ + "/serverbin/" + name);
    }
    // An installed rastertovxlaser (the Debian package) gives way to the one under test.
    for (const auto &entry : fs::directory_iterator("/usr/lib/cups/filter"))
        if (entry.path().filename() != "rastertovxlaser")
            fs::create_symlink(entry.path(), root_ + "/serverbin/filter/" + entry.path().filename().string());
    // copy_file throws if the target exists, which is why the installed rastertovxlaser was
    // skipped above.
    fs::copy_file(filter, root_ + "/serverbin/filter/rastertovxlaser");
    fs::copy_file(backend, root_ + "/serverbin/backend/vxcapture");
    chmod((root_ + "/serverbin/filter/rastertovxlaser").c_str(), 0755);
    chmod((root_ + "/serverbin/backend/vxcapture").c_str(), 0755);

    std::ostringstream files;
    // Every writable path is under root_, while data files come from the system installation.
    files << "ServerRoot " << root_ << "/conf\nServerBin " << root_ << "/serverbin\n"
          << "DataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
          << "RequestRoot " << root_ << "/spool\nTempDir " << root_ << "/spool/tmp\n"
          << "CacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\n"
          << "AccessLog " << root_ << "/log/access_log\nErrorLog " << root_ << "/log/error_log\n"
          << "PageLog " << root_ << "/log/page_log\nFileDevice No\n";
    WriteText(root_ + "/conf/cups-files.conf", files.str());
}

bool PrivateCupsd::WaitForPort(int seconds) const
{
    // 20 tries per second at 50 ms each, so 15 seconds gives 300 tries.
    for (int i = 0; i < seconds * 20; ++i) {
        if (Connects(port_))
            return true;
        // A reaped child means cupsd exited, for example on a bad configuration or a failed exec,
        // so waiting longer would not help.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return false;  // the scheduler gave up
        usleep(50000);
    }
    return false;
}

PrivateCupsd::~PrivateCupsd()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Allows up to 100 polls of 50 ms, about 5 seconds, for a clean exit before SIGKILL; the
        // blocking waitpid then reaps the child.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
            usleep(50000);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unsetenv("CUPS_SERVER");
    // Setting VX_KEEP_CUPSD keeps the folder, logs included, for inspection.
    if (!root_.empty() && !getenv("VX_KEEP_CUPSD"))
        fs::remove_all(root_);
}

std::string PrivateCupsd::Log(const std::string &name) const
{
    std::ifstream in(root_ + "/log/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int PrivateCupsd::Client(const std::vector<std::string> &argv, std::string *output) const
{
    if (argv.empty())
        return -1;
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except as the stdout and stderr that dup2
    // installs there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the program up on PATH and returns an error number instead of setting
    // errno.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading; otherwise read never sees end of file
    // after the child exits.
    close(pipeFds[1]);
    std::string text;
    if (spawned == 0) {
        char chunk[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                text.append(chunk, static_cast<size_t>(got));
    } else {
        text = argv[0] + ": " + strerror(spawned) + "\n";
    }
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    if (output)
        *output = text;
    // A child killed by a signal gives -1, the same as one that could not be started.
    return spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PrivateCupsd::Submit(const std::string &queue, const std::string &document,
                         const std::vector<std::string> &options, std::string *said) const
{
    std::vector<std::string> argv = {"lp", "-d", queue};
    argv.insert(argv.end(), options.begin(), options.end());
    // A full path: a document named like an option stays a document.
    argv.push_back(fs::absolute(document).string());
    std::string output;
    const int status = Client(argv, &output);
    if (said)
        *said = output;
    std::smatch id;
    const std::regex jobId(queue + "-([0-9]+)");
    // lp prints for instance "request id is vx3000-12 (1 file(s))", and the regex takes 12. A
    // nonzero exit or no match gives 0.
    if (status != 0 || !std::regex_search(output, id, jobId))
        return 0;
    return std::stoi(id[1].str());
}

namespace {

const char *JobStateName(int state)
{
    static const char *const kNames[] = {"pending", "held", "processing", "stopped", "canceled", "aborted",
                                         "completed"};
    // IPP job states run from pending (3) to completed (9): 9 maps to index 6, "completed", and 0
    // maps to "unknown".
    return state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_COMPLETED ? kNames[state - IPP_JSTATE_PENDING]
                                                                        : "unknown";
}

}  // namespace

PrivateCupsd::JobEnd PrivateCupsd::WaitForJobEnd(int job, int seconds) const
{
    JobEnd end;
    // Up to ten tries per second, each on a fresh connection, and a failed connection still uses
    // up a try. The first try does not sleep.
    for (int tries = 0; tries < seconds * 10 && !end.ended; ++tries) {
        if (tries)
            usleep(100000);
        http_t *http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        if (!http)
            continue;
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        static const char *const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
        ipp_t *response = cupsDoRequest(http, request, "/");
        if (response) {
            if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                end.state = ippGetInteger(state, 0);
            end.stateName = JobStateName(end.state);
            // The reasons are rebuilt from each response, joined with ", ".
            end.reasons.clear();
            if (ipp_attribute_t *reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
                for (int i = 0; i < ippGetCount(reasons); ++i)
                    end.reasons += std::string(i ? ", " : "") + ippGetString(reasons, i, nullptr);
            }
            if (ipp_attribute_t *message = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                end.message = ippGetString(message, 0, nullptr);
            // A job whose filters failed is stopped and stays so.
            end.ended = end.state >= IPP_JSTATE_STOPPED;
            ippDelete(response);
        }
        httpClose(http);
    }
    // After a timeout, the last state seen is returned with ended still false.
    return end;
}

}  // namespace cupsqueue
