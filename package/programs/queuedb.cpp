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
#include <string>

#include "db/dbt.h"
#include "memory/pool.h"
#include "menus/textmenu.h"
#include "vpzz.h"

namespace vpzz {
namespace {

// Rows of kQueueFields by kind.
constexpr QueueField TextRow(const char* label, int kind, const char* prompt, const char* pattern, int type,
                             const char* refusal, std::string Queue::* text) {
    return {label, kind, prompt, pattern, type, refusal, text, nullptr, nullptr};
}
// No minimum or maximum is passed on its own: QueueFieldRange reads both out of the pattern, so
// the menus, the check and the refusal text share one place for the bounds.
constexpr QueueField NumberRow(const char* label, const char* prompt, const char* pattern, int type,
                               const char* refusal, int Queue::* number) {
    return {label, TMK_INTEGER, prompt, pattern, type, refusal, nullptr, number, nullptr};
}
constexpr QueueField DecimalRow(const char* label, const char* prompt, const char* pattern, int type,
                                const char* refusal, float Queue::* decimal) {
    return {label, TMK_DECIMAL, prompt, pattern, type, refusal, nullptr, nullptr, decimal};
}
// A choice is kept as a number and has no prompt; its comma-separated state list takes the place
// of the pattern.
constexpr QueueField ChoiceRow(const char* label, int kind, const char* states, int type, const char* refusal,
                               int Queue::* number) {
    return {label, kind, nullptr, states, type, refusal, nullptr, number, nullptr};
}

}  // namespace

// ValidQueueName indexes this table with kFieldName, so the rows must stay in the order of the
// field constants. A type of -1 makes a row apply to every queue, another value only to queues of
// that type. A TMK_CHOICE value is the index of its state, so speed 0 is _9600 and 3 is _115200.
// EncodeQueue writes that index to the database: putting a new state anywhere but at the end
// changes the meaning of queues already stored.
constexpr QueueField kQueueFields[kFieldCount] = {
    TextRow("Queue name", TMK_NAME, "Queue name", "A(1,14)+-+_&!(all)", -1,
            "bad queue name '{value}' (1 to 14 letters, digits, '-' and '_'; not 'all')", &Queue::name),
    ChoiceRow("Device type", TMK_CHOICE, "_local,_network", -1, "bad device type", &Queue::type),
    TextRow("Device path", TMK_TEXT, "Device path", "/A(1,126)+/+-+_+.", kQueueLocal, "bad device path '{value}'",
            &Queue::device),
    ChoiceRow("Speed (baud)", TMK_CHOICE, "_9600,_19200,_38400,_115200", kQueueLocal, "bad speed", &Queue::baud),
    TextRow("Host", TMK_TEXT, "Host name", "A(1,64)+.+-", kQueueNetwork, "bad host name '{value}'", &Queue::host),
    NumberRow("Port", "Port", "d(1,65535)", kQueueNetwork, "port {value} is not between {min} and {max}",
              &Queue::port),
    ChoiceRow("Protocol", TMK_CHOICE, "_raw,_lpd", kQueueNetwork, "bad protocol", &Queue::protocol),
    NumberRow("Timeout (seconds)", "Timeout in seconds", "d(1,600)", kQueueNetwork,
              "timeout {value} is not between {min} and {max}", &Queue::timeout),
    ChoiceRow("Options", TMK_MULTI, "_banner page,_form feed,_duplex", -1, "bad options", &Queue::options),
    NumberRow("Copies", "Copies", "d(1,99)", -1, "copies {value} is not between {min} and {max}", &Queue::copies),
    DecimalRow("Margin (inches)", "Margin in inches", "f(0,2)", -1, "the margin is not between {min} and {max} inches",
               &Queue::margin),
};

namespace {

// Evaluated by the static_assert below, so a list that is too long stops the build. Only choice
// rows are measured; a length of exactly kQueueStatesMax still passes.
constexpr bool StatesFit() {
    for (const QueueField& row : kQueueFields)
        if ((row.kind == TMK_CHOICE || row.kind == TMK_MULTI) && std::char_traits<char>::length(row.rule) > kQueueStatesMax)
            return false;
    return true;
}
static_assert(StatesFit(), "a state list of kQueueFields is longer than kQueueStatesMax");

// FindQueue, ListQueues and RemoveQueue treat a key starting with '#' as no queue, which keeps
// this record out of listings and safe from deletion by name.
constexpr const char* kFormatKey = "#format";
constexpr const char* kFormatValue = "vpzz queue database 3";

// A text for a number in a refusal: "65535", "0.25".
std::string NumberText(double number) {
    char text[64];
    // %g drops trailing zeros and the point of a whole number, so a bound read as the double 65535
    // prints without decimals.
    std::snprintf(text, sizeof text, "%.15g", number);
    return text;
}

// The refusal of a row for the value of a queue.
std::string Refusal(const QueueField& row, const Queue& q) {
    double min = 0, max = 0;
    // The result can be ignored because min and max stay 0 when the rule has no range. Text rows
    // have no bounds at all.
    if (!row.text) (void)QueueFieldRange(row, &min, &max);
    const std::string value = row.text      ? q.*row.text
                              : row.number ? std::to_string(q.*row.number)
                                           : NumberText(static_cast<double>(q.*row.decimal));
    std::string told;
    // The template is read once from left to right and the inserted value is not scanned again, so
    // a typed name that contains "{min}" is shown as it is. With port 70000 the text becomes "port
    // 70000 is not between 1 and 65535".
    for (const char* c = row.refusal; *c;) {
        if (std::strncmp(c, "{value}", 7) == 0) {
            told += value;
            c += 7;
        } else if (std::strncmp(c, "{min}", 5) == 0) {
            told += NumberText(min);
            c += 5;
        } else if (std::strncmp(c, "{max}", 5) == 0) {
            told += NumberText(max);
            c += 5;
        } else {
            told += *c++;
        }
    }
    return told;
}

// True for a text that the pattern of its row allows; a zero byte in it
// could not be typed and is refused.
bool TextKeepsRule(const QueueField& row, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    // A string_view need not end in a zero byte, so the pattern check gets a copy that does.
    return ValidateEntryQuiet(std::string(text).c_str(), row.rule, nullptr, 0) == TME_VALID;
}

// Both bounds are allowed values. A margin that is not a number (NaN) fails both comparisons and
// is refused.
bool KeepsRule(const QueueField& row, const Queue& q) {
    if (row.text) return TextKeepsRule(row, q.*row.text);
    // A number row without a range takes no value.
    double min = 0, max = 0;
    if (!QueueFieldRange(row, &min, &max)) return false;
    const double value = row.number ? q.*row.number : static_cast<double>(q.*row.decimal);
    // For the margin row "f(0,2)" this accepts 0 and 2 and refuses 2.5.
    return value >= min && value <= max;
}

bool ParseInt(std::string_view text, int& value) {
    std::string copy(text);
    char* end = nullptr;
    long v = std::strtol(copy.c_str(), &end, 10);
    // The empty text needs its own test, since strtol then stops at the end mark just as after a
    // good number. The limits keep the cast to int exact and also catch overflow, where strtol
    // returns the largest or smallest long. They are no field rule: port 70000 parses here and is
    // refused later by CheckQueue.
    if (copy.empty() || *end || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string QueueDbPath() {
    return AppDir() + "/db/que.vdb";
}

QueueDbFormat ProbeQueueDb() {
    std::ifstream in(QueueDbPath(), std::ios::binary);
    if (!in) return QueueDbFormat::kMissing;
    char head[5] = {};
    in.read(head, sizeof head);
    // An empty file counts as missing, so there is nothing to convert. A file of one to four bytes
    // is too short for the tag and is taken as text.
    if (in.gcount() == 0) return QueueDbFormat::kMissing;
    if (in.gcount() == 5 && std::memcmp(head, "TVDBA", 5) == 0) return QueueDbFormat::kTagged;
    return QueueDbFormat::kText;
}

// Gives the inclusive bounds of a number or choice row; false for a text row or a pattern without
// two bounds.
bool QueueFieldRange(const QueueField& field, double* min, double* max) {
    if (field.text) return false;
    if (field.kind == TMK_CHOICE || field.kind == TMK_MULTI) {
        // One state more than there are commas. The four speeds give 0 to 3; the three options
        // give 1 to 7, that is (1 << 3) - 1.
        int states = 1;
        for (const char* c = field.rule; *c; ++c)
            if (*c == ',') ++states;
        // A multiple choice holds a bit for each state, at least one set.
        *min = field.kind == TMK_MULTI ? 1 : 0;
        *max = field.kind == TMK_MULTI ? (1 << states) - 1 : states - 1;
        return true;
    }
    // "d(MIN,MAX)" or "f(MIN,MAX)", as the menus read the bounds.
    return std::sscanf(field.rule, "%*c(%lf,%lf)", min, max) == 2;
}

bool ValidQueueName(std::string_view name) {
    return TextKeepsRule(kQueueFields[kFieldName], name);
}

// Returns the refusal of the first row that fails, in table order, or an empty string when the
// queue is good. Rows of the other device type are skipped, so a local queue may hold any host or
// port.
std::string CheckQueue(const Queue& q) {
    for (const QueueField& row : kQueueFields) {
        if (row.type >= 0 && row.type != q.type) continue;
        if (!KeepsRule(row, q)) return Refusal(row, q);
    }
    return "";
}

// The name is not part of the text, because it is the key of the record. Fields of both device
// types are written whatever the type is, and the margin is rounded to three decimals: 0.25 is
// stored as 0.250.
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

bool DecodeQueue(std::string_view name, std::string_view value, Queue& q) {
    // Starting from a default queue means that a field absent from the record keeps its default.
    q = Queue();
    q.name = std::string(name);
    while (!value.empty()) {
        size_t end = value.find('\n');
        std::string_view line = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        // The split is at the first '=', so a value may itself contain one. A line without '=',
        // even an empty one, makes the whole record unreadable.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view field = line.substr(0, eq);
        std::string_view text = line.substr(eq + 1);
        bool ok = true;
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
        // Only a number that does not parse ends the decoding; a field name not listed above is
        // passed over. On false, q is already partly filled and must not be used.
        if (!ok) return false;
    }
    return true;
}

// Builds the new database in a work file and renames it over the old one as the last step, so a
// failure leaves the old file as it was. A missing database takes the same path with no names and
// becomes one holding just the format record. count and skipped may be null; error must not be,
// since each failure writes to it.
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
        // getline ends the loop alike at the end of the file and on a read error. Without this
        // test a list cut short by an error would replace the full one.
        if (in.bad()) {
            *error = "cannot read " + path;
            return false;
        }
        // The generation is known only after the whole file is read, which is why the two kinds of
        // line are collected apart. Once "format=2" is seen, lines without "queue=" are dropped.
        if (!current) names.insert(names.end(), oldNames.begin(), oldNames.end());
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The work file lies beside the database, so the rename stays within one file system.
    std::string work = path + ".conv";
    // Remains of a run that stopped before its rename must not mix with the records written now.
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
        // A name listed twice is stored and counted once: "lp" on two lines gives one queue. The
        // old files hold names only, so every other field gets its default.
        if (DbmTGetRecordSize(db, name.c_str()) > 0) continue;
        // The length includes the zero end mark, which FindQueue cuts off again. After one failed
        // write, ok stays false and no further record is written.
        ok = ok && DbmTPutRecord(db, name.c_str(), value.c_str(), static_cast<int>(value.size()) + 1) == 1;
        ++written;
    }
    ok = ok && DbmTArchiveDb(db) == 1;
    DbTClose(db);
    // The handle is closed before the rename, so nothing has the work file open when it takes the
    // final name.
    if (ok) ok = std::rename(work.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(work.c_str());
        *error = "cannot write " + path;
        return false;
    }
    // Sets the mode whatever the umask was, so that every user can read the queues.
    chmod(path.c_str(), 0644);
    if (count) *count = written;
    return true;
}

// Converts first when the database is missing or still text, then opens it. Null means failure,
// with the reason in error; otherwise the handle belongs to the caller.
DbTHandle* OpenQueueDb(std::string* error) {
    QueueDbFormat format = ProbeQueueDb();
    if (format != QueueDbFormat::kTagged) {
        size_t count = 0;
        std::vector<std::string> skipped;
        if (!ConvertQueueDb(&count, &skipped, error)) return nullptr;
        // A database made from nothing is not reported, only a conversion of an old one.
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
        // A record that cannot be decoded is left out of the list without a message.
        if (FindQueue(db, key, &q)) queues.push_back(q);
    }
    // list and key are views into this buffer, so it may be released only after the loop.
    PutMem(keys);
    return queues;
}

// Says only that a record exists and can be decoded. The values are not held against the field
// rules; that is the work of CheckQueue.
bool FindQueue(DbTHandle* db, std::string_view name, Queue* queue) {
    std::string key(name);
    if (key.empty() || key[0] == '#') return false;
    int size = DbmTGetRecordSize(db, key.c_str());
    if (size <= 0) return false;
    std::string value(static_cast<size_t>(size), '\0');
    DbmTGetRecord(db, key.c_str(), value.data());
    // The stored size counts the end mark, which would otherwise reach DecodeQueue as a last line
    // without '='.
    value.resize(std::strlen(value.c_str()));
    return DecodeQueue(name, value, *queue);
}

// Stores the queue as given, so call CheckQueue first.
bool StoreQueue(DbTHandle* db, const Queue& queue) {
    std::string value = EncodeQueue(queue);
    return DbmTPutRecord(db, queue.name.c_str(), value.c_str(), static_cast<int>(value.size()) + 1) == 1;
}

bool RemoveQueue(DbTHandle* db, std::string_view name) {
    std::string key(name);
    return !key.empty() && key[0] != '#' && DbmTDeleteRecord(db, key.c_str()) == 1;
}

}  // namespace vpzz
