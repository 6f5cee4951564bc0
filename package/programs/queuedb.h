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
//
// Queue fields
//   kQueueFields states each value of a queue once: how the queue tool's
//   menus ask for it (item text, kind, prompt) and the rule it must keep.
//   The rule is written in the menus' own language (menus/textmenu.h): an
//   entry pattern for a text or a number ("A(1,14)+-+_&!(all)", "d(1,99)",
//   "f(0,2)"; a number's range is read back from its pattern), the state
//   list for a choice (a single choice is 0 .. states - 1, a multiple one a
//   bit set of at least one state). The menus build their items from these
//   rows, and ValidQueueName and CheckQueue check a name or a whole queue
//   against the same rows (texts with ValidateEntryQuiet), so a value the
//   menus refuse is refused in a settings file or on the command line too.
//   CheckQueue goes through the rows in table order and tells the first
//   fault; a row of one device type is checked for queues of that type only.
#ifndef VELKO_PACKAGE_QUEUEDB_H
#define VELKO_PACKAGE_QUEUEDB_H

#include <string>
#include <string_view>
#include <vector>

#include "menus/menutypes.h"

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

// The rows of kQueueFields, in the order CheckQueue checks them.
enum QueueFieldId {
    kFieldName, kFieldType, kFieldDevice, kFieldBaud, kFieldHost, kFieldPort, kFieldProtocol,
    kFieldTimeout, kFieldOptions, kFieldCopies, kFieldMargin, kFieldCount
};

// The longest state list of a choice row, without its terminating zero.
inline constexpr size_t kQueueStatesMax = 47;

struct QueueField {
    const char* label;   // the menu item's text
    int kind;            // TMK_NAME, TMK_TEXT, TMK_INTEGER, TMK_DECIMAL, TMK_CHOICE or TMK_MULTI
    const char* prompt;  // an entry's prompt; none for a choice
    const char* rule;    // an entry's pattern, or a choice's state list
    int type;            // the device type whose queues have the field; -1 for every queue
    // What CheckQueue says of a value that breaks the rule; "{value}",
    // "{min}" and "{max}" stand for the value and a number's range.
    const char* refusal;
    // The queue's member that holds the value: text, number (integer entries
    // and choices) or decimal, by kind.
    std::string Queue::* text;
    int Queue::* number;
    float Queue::* decimal;
};

extern const QueueField kQueueFields[kFieldCount];

// The range of a number row, read from its pattern (its state list for a
// choice). False for a text row, or a pattern with no range.
[[nodiscard]] bool QueueFieldRange(const QueueField& field, double* min, double* max);

// What the file at QueueDbPath holds.
enum class QueueDbFormat { kMissing, kTagged, kText };

std::string QueueDbPath();
QueueDbFormat ProbeQueueDb();

// True for a name that the rule of the name row allows.
bool ValidQueueName(std::string_view name);
// "" for a queue whose values all keep the rules of kQueueFields, else the
// refusal of the first row it breaks.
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
