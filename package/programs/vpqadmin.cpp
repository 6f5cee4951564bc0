// vpqadmin - the package's queue administration tool.
//
//   vpqadmin -upgrade        make the queue database {app}/db/que.vdb ready:
//                            create it, or convert one of the older generation
//                            (one queue name a line) to the current format
//   vpqadmin -clean          remove stale files: everything in the download
//                            directory {spool}/__vpa_download__ and the *.tmp
//                            files of the spool directory
//   vpqadmin -add QUEUE      add a queue (and its spool directory)
//   vpqadmin -remove QUEUE   remove a queue from the database
//   vpqadmin -list           print the queues, one a line
//
// The database is text: the line "# Velko vpzz queue database", the line
// "format=2", then one "queue=NAME" line per queue. Exit status: 0 done,
// 1 a file could not be read or written, 2 bad command line or queue name.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "vpzz.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "vpqadmin";

struct QueueDb {
    bool current = false;  // the file has the current format
    std::vector<std::string> queues;
};

fs::path DbPath() {
    return fs::path(vpzz::AppDir()) / "db" / "que.vdb";
}

// Reads the database; a missing file is an empty, current database.
bool ReadDb(QueueDb& db) {
    std::ifstream in(DbPath());
    if (!in) return !fs::exists(DbPath());
    std::string line;
    std::vector<std::string> old_names;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line == "format=2") {
            db.current = true;
        } else if (line.rfind("queue=", 0) == 0) {
            db.queues.push_back(line.substr(6));
        } else {
            old_names.push_back(line);
        }
    }
    if (!db.current) db.queues.insert(db.queues.end(), old_names.begin(), old_names.end());
    return !in.bad();
}

// Writes the database whole through a temporary file, so that a failed write
// leaves the old one in place.
bool WriteDb(const QueueDb& db) {
    std::error_code ec;
    fs::create_directories(DbPath().parent_path(), ec);
    fs::path tmp = DbPath();
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# Velko vpzz queue database\nformat=2\n";
        for (const std::string& queue : db.queues) out << "queue=" << queue << '\n';
        out.close();
        if (!out) {
            vpzz::Complain(kProgram, "cannot write " + tmp.string());
            return false;
        }
    }
    chmod(tmp.c_str(), 0644);
    fs::rename(tmp, DbPath(), ec);
    if (ec) vpzz::Complain(kProgram, "cannot replace " + DbPath().string() + ": " + ec.message());
    return !ec;
}

int Upgrade() {
    QueueDb db;
    bool existed = fs::exists(DbPath());
    if (!ReadDb(db)) {
        vpzz::Complain(kProgram, "cannot read " + DbPath().string());
        return 1;
    }
    if (!existed || !db.current) {
        if (!WriteDb(db)) return 1;
    }
    std::cout << kProgram << ": queue database " << DbPath().string()
              << (existed ? (db.current ? " is up to date" : " converted") : " created") << " ("
              << db.queues.size() << " queues)\n";
    return 0;
}

int Clean() {
    std::error_code ec;
    size_t removed = 0;
    fs::path spool(vpzz::kSpoolDir);
    fs::path download = spool / "__vpa_download__";
    if (fs::is_directory(download, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(download, ec)) {
            removed += static_cast<size_t>(fs::remove_all(entry.path(), ec));
            if (ec) vpzz::Complain(kProgram, "cannot remove " + entry.path().string());
        }
    }
    if (fs::is_directory(spool, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(spool, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".tmp" &&
                fs::remove(entry.path(), ec))
                ++removed;
        }
    }
    std::cout << kProgram << ": removed " << removed << " stale files\n";
    return 0;
}

int Change(const std::string& command, const std::string& queue) {
    if (!vpzz::ValidPrinterName(queue)) {
        vpzz::Complain(kProgram, "bad queue name '" + queue + "'");
        return 2;
    }
    QueueDb db;
    if (!ReadDb(db)) {
        vpzz::Complain(kProgram, "cannot read " + DbPath().string());
        return 1;
    }
    auto found = std::find(db.queues.begin(), db.queues.end(), queue);
    if (command == "-add") {
        if (found != db.queues.end()) {
            std::cout << kProgram << ": queue " << queue << " exists already\n";
            return 0;
        }
        std::error_code ec;
        fs::create_directories(fs::path(vpzz::kSpoolDir) / queue, ec);
        db.queues.push_back(queue);
    } else {
        if (found == db.queues.end()) {
            vpzz::Complain(kProgram, "no queue " + queue);
            return 1;
        }
        db.queues.erase(found);
    }
    if (!WriteDb(db)) return 1;
    std::cout << kProgram << ": queue " << queue << (command == "-add" ? " added\n" : " removed\n");
    return 0;
}

int List() {
    QueueDb db;
    if (!ReadDb(db)) {
        vpzz::Complain(kProgram, "cannot read " + DbPath().string());
        return 1;
    }
    for (const std::string& queue : db.queues) std::cout << queue << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && command == "-upgrade") return Upgrade();
    if (argc == 2 && command == "-clean") return Clean();
    if (argc == 2 && command == "-list") return List();
    if (argc == 3 && (command == "-add" || command == "-remove")) return Change(command, argv[2]);
    std::cerr << "usage: vpqadmin -upgrade | -clean | -list | -add QUEUE | -remove QUEUE\n";
    return 2;
}
