// queuedb.h - the package's queue database: one record per print queue in
// the tagged record database {app}/db/que.vdb (db/dbt.h; `vdb` reads it).
//
// Records
//   Key: the queue name. Value: lines "NAME=VALUE\n" (type, device, host,
//   port, options, copies, margin, baud, protocol, timeout), as EncodeQueue
//   writes them. The record "#format" marks the database's generation; keys
//   that begin with "#" are no queues.
//
// Older generations
//   Before the tagged database the file was text: one queue name a line, or
//   the lines "# Velko vpzz queue database", "format=2" and "queue=NAME".
//   ConvertQueueDb reads either and writes the tagged database through a new
//   file renamed over the old one, so an interrupted conversion leaves the
//   text file as it was. OpenQueueDb converts on the way (and says so).
//
// Queue names
//   1 to 14 letters, digits, "-" and "_", and not a reserved name ("all",
//   which commands take for every queue). The spool's download directory
//   "__vpa_download__" is longer than a queue name can be.
#ifndef VELKO_PACKAGE_QUEUEDB_H
#define VELKO_PACKAGE_QUEUEDB_H

#include <string>
#include <string_view>
#include <vector>

struct DbTHandle;

namespace vpzz {

inline constexpr int kQueueLocal = 0;
inline constexpr int kQueueNetwork = 1;
inline constexpr size_t kQueueNameMax = 14;

struct Queue {
    std::string name;
    int type = kQueueLocal;        // kQueueLocal or kQueueNetwork
    std::string device = "/dev/lp0";  // local queues
    std::string host;              // network queues
    int port = 9100;
    int options = 1;               // bit n: option n+1 (banner, form feed, duplex)
    int copies = 1;                // 1..99
    float margin = 0;              // inches, 0..2
    int baud = 0;                  // local: index of 9600, 19200, 38400, 115200
    int protocol = 0;              // network: 0 raw, 1 lpd
    int timeout = 30;              // network: seconds, 1..600
};

// What the file at QueueDbPath holds.
enum class QueueDbFormat { kMissing, kTagged, kText };

std::string QueueDbPath();
QueueDbFormat ProbeQueueDb();

// True for a name that the rules above allow.
bool ValidQueueName(std::string_view name);
// "" for a queue whose values are all allowed, else what is wrong.
std::string CheckQueue(const Queue& queue);

std::string EncodeQueue(const Queue& queue);
// False for a value that is not a record of this format.
bool DecodeQueue(std::string_view name, std::string_view value, Queue& queue);

// Writes the tagged database from the text file (or an empty one when there
// is none). *count: queues written; *skipped: lines that name no queue.
bool ConvertQueueDb(size_t* count, std::vector<std::string>* skipped, std::string* error);

// Opens the database, creating or converting it first; none (with *error)
// when that fails. The caller closes it with DbTClose.
DbTHandle* OpenQueueDb(std::string* error);

std::vector<Queue> ListQueues(DbTHandle* db);
bool FindQueue(DbTHandle* db, std::string_view name, Queue* queue);
bool StoreQueue(DbTHandle* db, const Queue& queue);
bool RemoveQueue(DbTHandle* db, std::string_view name);

}  // namespace vpzz

#endif
