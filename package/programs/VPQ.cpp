// VPQ - lists the jobs waiting in the package's spool directory.
//
//   VPQ [-dPRINTER]
//
// One line per job, ordered by printer and job number: the request id, the
// size of its data in bytes and the program that stored it; "no jobs" when
// there are none. Exit status 0, or 2 for a bad command line.
#include <cstdio>
#include <string>

#include "vpzz.h"

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    std::string printer;
    if (argc == 2 && argv[1][0] == '-' && argv[1][1] == 'd' && argv[1][2] != '\0') {
        printer = argv[1] + 2;
    } else if (argc == 3 && std::string(argv[1]) == "-d") {
        printer = argv[2];
    } else if (argc != 1) {
        fprintf(stderr, "usage: VPQ [-dPRINTER]\n");
        return 2;
    }
    if (!printer.empty() && !vpzz::ValidPrinterName(printer)) {
        vpzz::Complain("VPQ", "bad printer name '" + printer + "'");
        return 2;
    }
    auto jobs = vpzz::ListJobs(printer);
    for (const vpzz::JobInfo& job : jobs)
        printf("%s-%ld\t%lld bytes\t%s\n", job.printer.c_str(), job.number, job.size,
               job.program.c_str());
    if (jobs.empty()) printf("no jobs\n");
    return 0;
}
