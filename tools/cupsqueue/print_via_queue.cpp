// Prints a document through a private CUPS scheduler with a VX-3000 queue
// and saves the stream the printer would receive.
//   print_via_queue FILTER PPD BACKEND DOCUMENT OUTPUT [lp options...]
// Every program is started with an argument vector: names and options reach
// lpadmin and lp as they are, never through a shell. Exit status 0 only when
// the job completed; otherwise the job's state and the scheduler's reasons
// are reported and nothing is written to OUTPUT.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <cups/ipp.h>

#include "private_cupsd.h"

namespace {

// The scheduler's log lines about one job at error or warning level.
std::string JobLogLines(const std::string &log, int job)
{
    const std::string tag = "[Job " + std::to_string(job) + "]";
    std::istringstream in(log);
    std::string line, lines;
    while (std::getline(in, line))
        if ((line.rfind("E ", 0) == 0 || line.rfind("W ", 0) == 0) && line.find(tag) != std::string::npos)
            lines += "  " + line + "\n";
    return lines;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 6) {
        fprintf(stderr, "usage: print_via_queue FILTER PPD BACKEND DOCUMENT OUTPUT [lp options...]\n");
        return 2;
    }
    const std::string filter = argv[1], ppd = argv[2], backend = argv[3], document = argv[4], output = argv[5];
    const std::vector<std::string> options(argv + 6, argv + argc);

    cupsqueue::PrivateCupsd cupsd(filter, backend);
    if (!cupsd.Running()) {
        fprintf(stderr, "print_via_queue: cupsd did not start:\n%s", cupsd.Log("error_log").c_str());
        return 1;
    }
    std::string said;
    // A failing job is aborted (not left waiting on a stopped queue).
    if (cupsd.Client({"lpadmin", "-p", "vx3000", "-E", "-v", "vxcapture:" + cupsd.CaptureFolder(), "-P", ppd, "-o",
                      "printer-error-policy=abort-job"},
                     &said)) {
        fprintf(stderr, "print_via_queue: lpadmin failed: %s", said.c_str());
        return 1;
    }
    const int job = cupsd.Submit("vx3000", document, options, &said);
    if (!job) {
        fprintf(stderr, "print_via_queue: lp failed: %s", said.c_str());
        return 1;
    }
    printf("%s", said.c_str());

    const cupsqueue::PrivateCupsd::JobEnd end = cupsd.WaitForJobEnd(job, 120);
    const std::string reasons = end.reasons.empty() ? "" : " (" + end.reasons + ")";
    const std::string message = end.message.empty() ? "" : ": " + end.message;
    if (!end.ended) {
        fprintf(stderr, "print_via_queue: job vx3000-%d did not end in 120 s; it is %s%s%s\n", job,
                end.stateName.empty() ? "unknown" : end.stateName.c_str(), reasons.c_str(), message.c_str());
        return 1;
    }
    if (end.state != IPP_JSTATE_COMPLETED) {
        fprintf(stderr, "print_via_queue: job vx3000-%d %s%s%s\n%s", job, end.stateName.c_str(), reasons.c_str(),
                message.c_str(), JobLogLines(cupsd.Log("error_log"), job).c_str());
        return 1;
    }
    const std::string captured = cupsd.CaptureFolder() + "/job-" + std::to_string(job) + ".vx";
    std::error_code error;
    std::filesystem::copy_file(captured, output, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        fprintf(stderr, "print_via_queue: job vx3000-%d completed but its stream cannot be saved as %s: %s\n", job,
                output.c_str(), error.message().c_str());
        return 1;
    }
    printf("job vx3000-%d: %s%s%s\n%s", job, end.stateName.c_str(), reasons.c_str(), message.c_str(),
           cupsd.Log("page_log").c_str());
    return 0;
}
