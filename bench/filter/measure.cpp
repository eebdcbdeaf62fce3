// Runs a command several times with its output thrown away and prints the
// median wall time, the median CPU time (user + system) and the peak
// resident memory, as: wall_ms cpu_ms peak_kib
//   measure RUNS command [args...]
// The environment passes through (PPD for filters).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: measure RUNS command [args...]\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    std::vector<double> wall, cpu;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
            fprintf(stderr, "measure: %s failed\n", argv[2]);
            return 1;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
                      usage.ru_stime.tv_usec / 1e3);
        peak = std::max(peak, usage.ru_maxrss);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    printf("%.1f %.1f %ld\n", wall[wall.size() / 2], cpu[cpu.size() / 2], peak);
    return 0;
}
