// queuedb.cpp - the package's queue database (see queuedb.h).
#include "queuedb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/dbt.h"
#include "memory/pool.h"
#include "vpzz.h"

namespace vpzz {
namespace {

// The leading '#' keeps this record apart from the queues: ListQueues skips such keys, FindQueue
// and RemoveQueue refuse them, and ValidQueueName admits no '#'.
constexpr const char* kFormatKey = "#format";
constexpr const char* kFormatValue = "vpzz queue database 3";

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool ValidPath(std::string_view path) {
    if (path.empty() || path.size() > 127 || path[0] != '/') return false;
    for (char c : path)
        if (!IsNameChar(c) && c != '/' && c != '.') return false;
    return true;
}

// IsNameChar lets '_' through because queue names and paths may hold it, so host names need the
// extra test at the end: "print-1.local" passes, "print_1" does not.
bool ValidHost(std::string_view host) {
    if (host.empty() || host.size() > 64) return false;
    for (char c : host)
        if (!IsNameChar(c) && c != '.') return false;
    return host.find('_') == std::string_view::npos;
}

// The text is copied because strtol needs an end mark, which a string_view does not promise. *end
// refuses trailing characters, as in "12x". The bounds keep the cast to int exact, and they also
// catch overflow, since strtol then gives the largest or smallest long.
bool ParseInt(std::string_view text, int& value) {
    std::string copy(text);
    char* end = nullptr;
    long v = std::strtol(copy.c_str(), &end, 10);
    if (copy.empty() || *end || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string QueueDbPath() {
    return AppDir() + "/db/que.vdb";
}

// Only the first five bytes decide. An empty file counts as missing, and a file of one to four
// bytes can only be text.
QueueDbFormat ProbeQueueDb() {
    std::ifstream in(QueueDbPath(), std::ios::binary);
    if (!in) return QueueDbFormat::kMissing;
    char head[5] = {};
    in.read(head, sizeof head);
    if (in.gcount() == 0) return QueueDbFormat::kMissing;
    if (in.gcount() == 5 && std::memcmp(head, "TVDBA", 5) == 0) return QueueDbFormat::kTagged;
    return QueueDbFormat::kText;
}

bool ValidQueueName(std::string_view name) {
    if (name.empty() || name.size() > kQueueNameMax || name == "all") return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

// Gives the first fault found. Only the values that the queue's type uses are checked, so a local
// queue may carry any port or host, and a network queue any device or speed.
std::string CheckQueue(const Queue& q) {
    if (!ValidQueueName(q.name))
        return "bad queue name '" + q.name + "' (1 to 14 letters, digits, '-' and '_'; not 'all')";
    if (q.type == kQueueLocal) {
        if (!ValidPath(q.device)) return "bad device path '" + q.device + "'";
        if (q.baud < 0 || q.baud > 3) return "bad speed";
    } else if (q.type == kQueueNetwork) {
        if (!ValidHost(q.host)) return "bad host name '" + q.host + "'";
        if (q.port < 1 || q.port > 65535) return "port " + std::to_string(q.port) + " is not between 1 and 65535";
        if (q.protocol < 0 || q.protocol > 1) return "bad protocol";
        if (q.timeout < 1 || q.timeout > 600) return "timeout " + std::to_string(q.timeout) + " is not between 1 and 600";
    } else {
        return "bad device type";
    }
    if (q.options < 1 || q.options > 7) return "bad options";
    if (q.copies < 1 || q.copies > 99) return "copies " + std::to_string(q.copies) + " is not between 1 and 99";
    // The negated form also refuses a NaN margin, for which both comparisons are false; testing
    // for "< 0 or > 2" would let it pass.
    if (!(q.margin >= 0 && q.margin <= 2)) return "the margin is not between 0 and 2 inches";
    return "";
}

// Every field is written whatever the type, so a queue switched from network to local and back
// keeps its host and port. The margin is rounded to three decimals: 0.25 is stored as "0.250".
std::string EncodeQueue(const Queue& q) {
    char margin[32];
    std::snprintf(margin, sizeof margin, "%.3f", static_cast<double>(q.margin));
    std::ostringstream out;
    out << "type=" << (q.type == kQueueNetwork ? "network" : "local") << "\n"
        << "device=" << q.device << "\n"
        << "host=" << q.host << "\n"
        << "port=" << q.port << "\n"
        << "options=" << q.options << "\n"
        << "copies=" << q.copies << "\n"
        << "margin=" << margin << "\n"
        << "baud=" << q.baud << "\n"
        << "protocol=" << q.protocol << "\n"
        << "timeout=" << q.timeout << "\n";
    return out.str();
}

// Starts from a default Queue, so a field absent from the record keeps its default, and an unknown
// field is passed over. Ranges are not checked here; that is CheckQueue's work. When the result is
// false, q may be partly filled.
bool DecodeQueue(std::string_view name, std::string_view value, Queue& q) {
    q = Queue();
    q.name = std::string(name);
    while (!value.empty()) {
        size_t end = value.find('\n');
        std::string_view line = value.substr(0, end);
        // A last line without '\n' is accepted too: end is then npos, line takes all that is left,
        // and the emptied value ends the loop.
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view field = line.substr(0, eq);
        std::string_view text = line.substr(eq + 1);
        bool ok = true;
        // Any type other than "network" is read as local, without an error.
        if (field == "type")
            q.type = text == "network" ? kQueueNetwork : kQueueLocal;
        else if (field == "device")
            q.device = std::string(text);
        else if (field == "host")
            q.host = std::string(text);
        else if (field == "port")
            ok = ParseInt(text, q.port);
        else if (field == "options")
            ok = ParseInt(text, q.options);
        else if (field == "copies")
            ok = ParseInt(text, q.copies);
        else if (field == "margin")
            q.margin = std::strtof(std::string(text).c_str(), nullptr);
        else if (field == "baud")
            ok = ParseInt(text, q.baud);
        else if (field == "protocol")
            ok = ParseInt(text, q.protocol);
        else if (field == "timeout")
            ok = ParseInt(text, q.timeout);
        if (!ok) return false;
    }
    return true;
}

// Call this only when ProbeQueueDb does not give kTagged: names are read from a text file alone,
// so a tagged database would be replaced by an empty one. count and skipped may be null; error
// must not be.
bool ConvertQueueDb(size_t* count, std::vector<std::string>* skipped, std::string* error) {
    namespace fs = std::filesystem;
    std::string path = QueueDbPath();
    std::vector<std::string> names;
    bool current = false;
    std::vector<std::string> oldNames;
    if (ProbeQueueDb() == QueueDbFormat::kText) {
        std::ifstream in(path);
        if (!in) {
            *error = "cannot read " + path;
            return false;
        }
        // The "format=2" generation names its queues in "queue=" lines; the
        // first generation has one name a line.
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            if (line == "format=2")
                current = true;
            else if (line.rfind("queue=", 0) == 0)
                names.push_back(line.substr(6));
            else
                oldNames.push_back(line);
        }
        // getline ends the loop on a read error as well as at the end of the file. Stopping here
        // keeps a half-read list from replacing the text file.
        if (in.bad()) {
            *error = "cannot read " + path;
            return false;
        }
        // Plain lines are held back until the whole file is read, since only a "format=2" line
        // tells the generation. Without it "lp1" and "lp2" become queues; with it they are dropped
        // and the "queue=" lines alone count.
        if (!current) names.insert(names.end(), oldNames.begin(), oldNames.end());
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string work = path + ".conv";
    unlink(work.c_str());
    unlink((work + "_new").c_str());
    DbTHandle* db = DbTOpen(work.c_str(), DBT_NO_ARCHIVE | DBT_NO_REFRESH);
    if (!db) {
        *error = "cannot make " + work;
        return false;
    }
    bool ok = DbmTPutRecord(db, kFormatKey, kFormatValue, static_cast<int>(std::strlen(kFormatValue)) + 1) == 1;
    size_t written = 0;
    for (const std::string& name : names) {
        // Every name a spool directory can have is kept, also one that the
        // stricter rules of new queues would not allow.
        if (!ValidPrinterName(name) || name.size() > 255) {
            if (skipped) skipped->push_back(name);
            continue;
        }
        Queue q;
        q.name = name;
        std::string value = EncodeQueue(q);
        // A name listed twice is stored and counted once: "lp1", "lp2", "lp1" gives written = 2.
        if (DbmTGetRecordSize(db, name.c_str()) > 0) continue;
        // After one failed write, ok stays false and the later writes are skipped, so the work
        // file is discarded below.
        ok = ok && DbmTPutRecord(db, name.c_str(), value.c_str(), static_cast<int>(value.size()) + 1) == 1;
        ++written;
    }
    ok = ok && DbmTArchiveDb(db) == 1;
    DbTClose(db);
    // The work file lies in the same directory as the database, so the rename replaces the old
    // file in one step. Until then the old file is untouched, whatever failed before.
    if (ok) ok = std::rename(work.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(work.c_str());
        *error = "cannot write " + path;
        return false;
    }
    chmod(path.c_str(), 0644);
    if (count) *count = written;
    return true;
}

DbTHandle* OpenQueueDb(std::string* error) {
    // The format is kept from before the conversion, because only a converted text file is
    // announced; a new empty database is made silently.
    QueueDbFormat format = ProbeQueueDb();
    if (format != QueueDbFormat::kTagged) {
        size_t count = 0;
        std::vector<std::string> skipped;
        if (!ConvertQueueDb(&count, &skipped, error)) return nullptr;
        if (format == QueueDbFormat::kText)
            std::printf("vpqadmin: queue database %s converted (%zu queues)\n", QueueDbPath().c_str(), count);
        for (const std::string& name : skipped)
            std::printf("vpqadmin: old entry '%s' names no queue and was left out\n", name.c_str());
    }
    DbTHandle* db = DbTOpen(QueueDbPath().c_str(), 0);
    if (!db) *error = "cannot open " + QueueDbPath();
    return db;
}

std::vector<Queue> ListQueues(DbTHandle* db) {
    std::vector<Queue> queues;
    char* keys = DbmTGetRecordList(db, "\n", "\n");
    if (!keys) return queues;
    std::string_view list(keys);
    while (!list.empty()) {
        size_t end = list.find('\n');
        std::string_view key = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (key.empty() || key[0] == '#') continue;
        Queue q;
        if (FindQueue(db, key, &q)) queues.push_back(q);
    }
    // The views list and key point into keys, so it can be released only after the loop.
    PutMem(keys);
    return queues;
}

bool FindQueue(DbTHandle* db, std::string_view name, Queue* queue) {
    std::string key(name);
    if (key.empty() || key[0] == '#') return false;
    int size = DbmTGetRecordSize(db, key.c_str());
    if (size <= 0) return false;
    std::string value(static_cast<size_t>(size), '\0');
    DbmTGetRecord(db, key.c_str(), value.data());
    // Records are stored with their end mark, so size counts one character more than the text.
    // Left in place, that '\0' would reach DecodeQueue as a last line without '=' and make every
    // record fail.
    value.resize(std::strlen(value.c_str()));
    return DecodeQueue(name, value, *queue);
}

// Stores the queue unchecked; a caller with new values has to run CheckQueue first.
bool StoreQueue(DbTHandle* db, const Queue& queue) {
    std::string value = EncodeQueue(queue);
    return DbmTPutRecord(db, queue.name.c_str(), value.c_str(), static_cast<int>(value.size()) + 1) == 1;
}

// The '#' test protects the format record from being deleted as if it were a queue.
bool RemoveQueue(DbTHandle* db, std::string_view name) {
    std::string key(name);
    return !key.empty() && key[0] != '#' && DbmTDeleteRecord(db, key.c_str()) == 1;
}

}  // namespace vpzz
