// vpadmin - shows the state of the package: version, directory, the print
// subsystem the interface scripts serve (the last recognised word of
// {app}/.vp_cfg, V5 when there is none), the queues and the waiting jobs.
//
//   vpadmin [-status]
//
// Exit status 0, or 2 for a bad command line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "db/dbt.h"
#include "queuedb.h"
#include "vpzz.h"

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    if (argc > 2 || (argc == 2 && std::string(argv[1]) != "-status")) {
        fprintf(stderr, "usage: vpadmin [-status]\n");
        return 2;
    }
    std::string app = vpzz::AppDir();
    std::string subsystem = "V5";
    std::ifstream flags(app + "/.vp_cfg");
    for (std::string word; flags >> word;)
        if (word == "LPRng" || word == "V5" || word == "AIX" || word == "BSD" || word == "CUPS")
            subsystem = word;
    std::string queues;
    if (vpzz::ProbeQueueDb() == vpzz::QueueDbFormat::kTagged) {
        DbTHandle* db = DbTOpen(vpzz::QueueDbPath().c_str(), 0);
        for (const vpzz::Queue& q : vpzz::ListQueues(db)) queues += " " + q.name;
        DbTClose(db);
    }
    printf("Velko vpzz %.*s\n", static_cast<int>(vpzz::kVersion.size()), vpzz::kVersion.data());
    printf("application directory: %s\n", app.c_str());
    printf("print subsystem: %s\n", subsystem.c_str());
    printf("queues:%s\n", queues.empty() ? " none" : queues.c_str());
    printf("jobs waiting: %zu\n", vpzz::ListJobs("").size());
    return 0;
}
