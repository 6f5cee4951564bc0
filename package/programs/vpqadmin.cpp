// vpqadmin - the package's queue administration tool.
//
//   vpqadmin [-menu]         the menus: list, add, change and remove queues,
//                            's' stores the settings of the add menu in a file
//   vpqadmin -settings FILE  batch: reads a settings file (as 's' writes it)
//                            and adds the queue it describes, showing nothing;
//                            a bad file changes nothing
//   vpqadmin -list           the queue names, one a line
//   vpqadmin -add QUEUE      adds a local queue with the default values
//   vpqadmin -remove QUEUE   removes a queue from the database, and its
//                            spool directory when it holds no job (it stays,
//                            and the tool says so, while it holds one)
//   vpqadmin -upgrade        makes the database ready: creates it, or converts
//                            an older text generation without losing a queue
//   vpqadmin -clean          removes stale files: everything in the download
//                            directory {spool}/__vpa_download__ and the *.tmp
//                            files of the spool directory
//   vpqadmin --help | --version
//
// The queues live in {app}/db/que.vdb (queuedb.h). Adding a queue makes its
// spool directory {spool}/QUEUE, mode 775, with the group the print subsystem
// runs its filters as: "daemon" for LPRng (the flags file {app}/.vp_cfg says
// so), else "lp" when that group exists, else "daemon".
//
// -upgrade and -clean are the installer's clean-up steps, which it runs after
// its progress dots: their message starts on a line of its own.
//
// The parts of the tool and what they share: vpqadmin.h. This file holds
// main and the command-line operations.
//
// Exit status: 0 done, 1 a file could not be read or written or a settings
// file was refused, 2 bad command line or queue name.
#include <cstdio>
#include <string>
#include <vector>

#include "db/dbt.h"
#include "queuedb.h"
#include "support/messages.h"
#include "support/private.h"
#include "vpqadmin.h"
#include "vpzz.h"

namespace vpqadmin {
namespace {

int Upgrade() {
    vpzz::QueueDbFormat format = vpzz::ProbeQueueDb();
    std::string path = vpzz::QueueDbPath();
    size_t count = 0;
    std::vector<std::string> skipped;
    std::string error;
    if (format == vpzz::QueueDbFormat::kTagged) {
        DbTHandle* db = DbTOpen(path.c_str(), 0);
        count = db ? vpzz::ListQueues(db).size() : 0;
        DbTClose(db);
    } else if (!vpzz::ConvertQueueDb(&count, &skipped, &error)) {
        std::printf("\n");
        vpzz::Complain(kProgram, error);
        return 1;
    }
    const char* what = format == vpzz::QueueDbFormat::kTagged ? " is up to date"
                       : format == vpzz::QueueDbFormat::kText ? " converted"
                                                               : " created";
    std::printf("\n%s: queue database %s%s (%zu queues)\n", kProgram, path.c_str(), what, count);
    for (const std::string& name : skipped)
        std::printf("%s: old entry '%s' names no queue and was left out\n", kProgram, name.c_str());
    return 0;
}

int Change(const std::string& command, const std::string& name) {
    if (!vpzz::ValidQueueName(name)) {
        vpzz::Complain(kProgram, "bad queue name '" + name + "'");
        return 2;
    }
    std::string error;
    DbTHandle* db = vpzz::OpenQueueDb(&error);
    if (!db) {
        vpzz::Complain(kProgram, error);
        return 1;
    }
    vpzz::Queue q;
    bool exists = vpzz::FindQueue(db, name, &q);
    int status = 0;
    if (command == "-add") {
        if (exists) {
            std::printf("%s: queue %s exists already\n", kProgram, name.c_str());
        } else {
            q = vpzz::Queue();
            q.name = name;
            if (!vpzz::StoreQueue(db, q)) {
                vpzz::Complain(kProgram, "cannot write " + vpzz::QueueDbPath());
                status = 1;
            } else {
                MakeSpoolDir(name);
                std::printf("%s: queue %s added\n", kProgram, name.c_str());
            }
        }
    } else if (!exists) {
        vpzz::Complain(kProgram, "no queue " + name);
        status = 1;
    } else if (!vpzz::RemoveQueue(db, name)) {
        vpzz::Complain(kProgram, "cannot write " + vpzz::QueueDbPath());
        status = 1;
    } else {
        std::printf("%s: queue %s removed\n", kProgram, name.c_str());
        const std::string spool = RemoveSpoolDir(name);
        if (!spool.empty()) std::printf("%s: %s", kProgram, spool.c_str());
    }
    DbTClose(db);
    return status;
}

int List() {
    std::string error;
    DbTHandle* db = vpzz::OpenQueueDb(&error);
    if (!db) {
        vpzz::Complain(kProgram, error);
        return 1;
    }
    for (const vpzz::Queue& q : vpzz::ListQueues(db)) std::printf("%s\n", q.name.c_str());
    DbTClose(db);
    return 0;
}

const char kUsage[] =
    "usage: vpqadmin [-menu] | -settings FILE | -list | -add QUEUE | -remove QUEUE | -upgrade | -clean\n"
    "       vpqadmin --help | --version\n";

}  // namespace
}  // namespace vpqadmin

int main(int argc, char** argv) {
    using namespace vpqadmin;
    velko::KeepStandardDescriptorsOpen();
    vpzz::LogRun(argc, argv);
    my_name = kProgram;
    std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && command == "--version") {
        std::printf("%s (velko) %.*s\n", kProgram, static_cast<int>(vpzz::kVersion.size()), vpzz::kVersion.data());
        return 0;
    }
    if (argc == 1 || (argc == 2 && command == "-menu")) {
        if (!StartMenus()) return 1;
        RunMainMenu();
        return 0;
    }
    if (argc == 3 && command == "-settings") return Batch(argv[2]);
    if (argc == 2 && command == "-upgrade") return Upgrade();
    if (argc == 2 && command == "-clean") return Clean();
    if (argc == 2 && command == "-list") return List();
    if (argc == 3 && (command == "-add" || command == "-remove")) return Change(command, argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
