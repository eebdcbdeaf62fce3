// A network printer stand-in for tests: listens on a loopback port (as a
// printer's port 9100) and saves every connection's bytes as one job stream.
//   vxsocketcapture FOLDER [--port-file FILE] [--drop-after BYTES]
// Each connection is received into FOLDER/job-N.vx.part and renamed to
// FOLDER/job-N.vx when the sender closes; connections that send nothing are
// not kept. --drop-after closes each connection after that many bytes, as a
// printer that goes away mid-job. The port is printed (and written to FILE).
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Listen(int &port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, 8) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return s;
}

// Receives one connection into a file; false when nothing arrived.
bool Receive(int connection, const std::string &part, long long dropAfter)
{
    FILE *out = fopen(part.c_str(), "wb");
    if (!out)
        return false;
    char buffer[65536];
    long long total = 0;
    for (;;) {
        size_t want = sizeof buffer;
        if (dropAfter >= 0 && static_cast<long long>(want) > dropAfter - total)
            want = static_cast<size_t>(dropAfter - total);
        if (want == 0)
            break;
        const ssize_t got = recv(connection, buffer, want, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        fwrite(buffer, 1, static_cast<size_t>(got), out);
        fflush(out);
        total += got;
    }
    fclose(out);
    return total > 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: vxsocketcapture FOLDER [--port N] [--port-file FILE] [--drop-after BYTES]\n");
        return 1;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test that started it
    signal(SIGPIPE, SIG_IGN);
    const std::string folder = argv[1];
    std::string portFile;
    long long dropAfter = -1;
    int port = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--port-file"))
            portFile = argv[i + 1];
        else if (!strcmp(argv[i], "--drop-after"))
            dropAfter = atoll(argv[i + 1]);
        else if (!strcmp(argv[i], "--port"))
            port = atoi(argv[i + 1]);
    }
    const int listener = Listen(port);
    if (listener < 0) {
        perror("vxsocketcapture");
        return 1;
    }
    printf("%d\n", port);
    fflush(stdout);
    if (!portFile.empty()) {
        const std::string temporary = portFile + ".new";
        if (FILE *f = fopen(temporary.c_str(), "w")) {
            fprintf(f, "%d\n", port);
            fclose(f);
            rename(temporary.c_str(), portFile.c_str());
        }
    }
    for (int job = 1;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        const std::string name = folder + "/job-" + std::to_string(job) + ".vx";
        const bool kept = Receive(connection, name + ".part", dropAfter);
        close(connection);
        if (kept) {
            rename((name + ".part").c_str(), name.c_str());
            ++job;
        } else {
            unlink((name + ".part").c_str());
        }
    }
}
