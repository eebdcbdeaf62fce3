// Prints a document through a private CUPS scheduler with a VX-3000 queue
// and saves the stream the printer would receive.
//   print_via_queue FILTER PPD BACKEND DOCUMENT OUTPUT [lp options...]
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "private_cupsd.h"

int main(int argc, char *argv[])
{
    if (argc < 6) {
        fprintf(stderr, "usage: print_via_queue FILTER PPD BACKEND DOCUMENT OUTPUT [lp options...]\n");
        return 2;
    }
    const std::string filter = argv[1], ppd = argv[2], backend = argv[3], document = argv[4], output = argv[5];
    std::string options;
    for (int i = 6; i < argc; ++i)
        options += std::string(" '") + argv[i] + "'";

    cupsqueue::PrivateCupsd cupsd(filter, backend);
    if (!cupsd.Running()) {
        fprintf(stderr, "print_via_queue: cupsd did not start:\n%s", cupsd.Log("error_log").c_str());
        return 1;
    }
    std::string said;
    if (cupsd.Client("lpadmin -p vx3000 -E -v vxcapture:" + cupsd.CaptureFolder() + " -P '" + ppd + "'", &said)) {
        fprintf(stderr, "print_via_queue: lpadmin failed: %s", said.c_str());
        return 1;
    }
    if (cupsd.Client("lp -d vx3000" + options + " '" + document + "'", &said)) {
        fprintf(stderr, "print_via_queue: lp failed: %s", said.c_str());
        return 1;
    }
    std::smatch id;
    if (!std::regex_search(said, id, std::regex("vx3000-([0-9]+)")))
        return 1;
    printf("%s", said.c_str());
    const std::string captured = cupsd.CaptureFolder() + "/job-" + id[1].str() + ".vx";
    struct stat info;
    for (int i = 0; i < 1200 && stat(captured.c_str(), &info) != 0; ++i)
        usleep(100000);
    if (stat(captured.c_str(), &info) != 0) {
        fprintf(stderr, "print_via_queue: the job did not finish; the scheduler's log:\n%s",
                cupsd.Log("error_log").c_str());
        return 1;
    }
    std::filesystem::copy_file(captured, output, std::filesystem::copy_options::overwrite_existing);
    cupsd.Client("lpstat -W completed -o vx3000", &said);
    printf("%s%s", said.c_str(), cupsd.Log("page_log").c_str());
    return 0;
}
