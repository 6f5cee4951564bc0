// dbm.h - keyed record files: a database is one file of records, each a text
// key and a value of bytes, rewritten whole on every change.
//
// Files
//   database     "<tool dir>/db/<name>.vdb"       the records
//   replacement  "<tool dir>/db/<name>.vdb_new.XXXXXX"   the next version of
//                the database, a fresh file of each change's own, written
//                completely, flushed to disk, then renamed over the database
//                file (a reader sees the old or the new file, never a mix).
//   The tool directory is pToolPath (commands/fsutil.h; "." while it is none).
//   A new database file gets mode 0666 less the process's umask (644 under
//   the usual 022); a rewritten one keeps the mode it has.
//
// Failures
//   A call that fails because a system call failed (a write, a rename, a
//   directory that cannot be written) returns its failure result with errno
//   as that call set it; the messages printed on the way out do not change
//   it. A refusal that no system call made (a record over a limit, a name
//   of none) says nothing through errno.
//   A database name is a plain file name without extension; the file exists
//   from the first stored record on. An entry of that name that is no regular
//   file (a directory, a FIFO) holds no records: reads find nothing at once,
//   and a change takes its place where a rename can.
//
// Record layout (no file header; records follow one another to the end)
//   2 bytes  L, the body length, in the machine's byte order
//   L bytes  body, XOR-chained as a whole:
//              2 bytes K (key length with its zero byte, machine order),
//              K bytes key and zero byte, L - 2 - K bytes value.
//   XOR chain over b[0..n-1]: stored s[i] = b[i] ^ b[i+1], s[n-1] = b[n-1];
//   decoding runs from the end. Example: key "ab", value 0x58 -> the file
//   holds 06 00 03 61 03 62 58 58.
//
// Limits and damage
//   A record holds a key of at most DBM_MAX_KEY characters and a body of at
//   most DBM_MAX_BODY bytes; a record over either limit is refused (result 0),
//   never written truncated. The reader stops at the first record that does
//   not fit the file or is malformed (L over the limit, K beyond the body, a
//   key without its zero byte) exactly as at the end of the file: every
//   record before it stays readable, and the next rewrite keeps only those.
//
// Sound replacement
//   A change copies the database with the change applied into the replacement
//   file, flushes and fsyncs it, and only then renames it over the database.
//   A failed write ("ERROR: Can't write to <name>") leaves the database file
//   untouched and gives 0, and its replacement file is removed. A change
//   never opens an existing replacement name: a stale one (from a crash, a
//   link, another user's, a writer without the lock) is left alone and never
//   written through. A database file that is there
//   but cannot be opened (after the ten tries) is never replaced, since its
//   records would be lost: the change gives 0 after
//   "ERROR: can't read <name>: database left unchanged".
//
// Ownership
//   Texts and DbmDbLink lists returned here are pool allocations (memory/
//   pool.h) owned by the caller: texts go back with PutMem, link lists with
//   DbmFreeDbLinkList. Destination buffers are the caller's and must hold the
//   value (DbmGetRecordSize tells its length). Every operation opens and
//   closes its files within the call.
//
// Writers
//   Changes of the databases of one directory take turns between processes:
//   each holds an advisory lock on the directory from the read of the
//   database to the rename of its replacement (db/dbfile.h), so two
//   processes changing one database at once lose nothing that was reported
//   stored. Reads take no lock.
//
// State: one process-wide record counter for DbmGetNextRecord, starting at 0
// and never reset; the replacement OpenNewDataBase made, until
// RenameDataBase moves it. Single-threaded.
#ifndef VELKO_DB_DBM_H
#define VELKO_DB_DBM_H

#include "../memory/cdefs.h"

#include <stdio.h>

#include "../commands/fsutil.h"  // pToolPath, the tool directory

VELKO_BEGIN_DECLS

enum {
    // Largest record body (L) written or read.
    DBM_MAX_BODY = 65527,
    // Longest key, in characters (without its zero byte).
    DBM_MAX_KEY = 4095,
    // Size of the record work buffer: the length field followed by the body.
    DBM_RECORD_BUF = 65536
};

// One record of a list made by DbmGetDbLinkList or DbmTGetDbLinkList.
typedef struct DbmDbLink DbmDbLink;
struct DbmDbLink {
    DbmDbLink* pNext;  // next node, or none
    char* pKey;        // pool copy of the key and its zero byte, then the value
    char* pValue;      // position of the value inside pKey
    int iValueLen;     // value length, L - K - 2
};

// Stores value (len bytes, len >= 1) under key, replacing a record of the same
// key; the record moves to the end of the file. 1 stored, 0 otherwise.
VELKO_NODISCARD int DbmPutRecord(const char* name, const char* key, const void* value, int len);
// Rewrites the database without the record of key. 1 when it was rewritten
// (also when no record matched), 0 otherwise.
VELKO_NODISCARD int DbmDeleteRecord(const char* name, const char* key);
// Removes every record whose key begins with prefix (non-empty). 1 when the
// database was rewritten, 0 otherwise (the database is then unchanged).
VELKO_NODISCARD int DbmDeleteRecords(const char* name, const char* prefix);
// Copies the value of the first record of key to dest; its length, 0 when
// not found.
int DbmGetRecord(const char* name, const char* key, void* dest);
// Value length of the first record of key, 0 when not found.
int DbmGetRecordSize(const char* name, const char* key);
// Copies the value of the next record in file order (process-wide counter)
// to dest; its length, 0 at the end (the counter then stays).
int DbmGetNextRecord(const char* name, void* dest);
// Stores the value of key from under key to. 1 copied, 0 otherwise.
VELKO_NODISCARD int DbmCopyRecord(const char* name, const char* from, const char* to);
// Every key in file order, each preceded by sep, then tail: a new pool text,
// or none for a missing or empty database.
VELKO_NODISCARD char* DbmGetRecordList(const char* name, const char* sep, const char* tail);
// Records whose key contains pattern, in file order; none when none matches.
VELKO_NODISCARD DbmDbLink* DbmGetDbLinkList(const char* name, const char* pattern);
// Releases each node's key copy and the node, following pNext.
void DbmFreeDbLinkList(DbmDbLink* first);
// Names of the databases in the directory "db" of the current directory: with
// flag 0 separated by "," ("alpha,beta"), otherwise each preceded by a blank
// (" alpha beta"). New pool text; none when "db" cannot be read.
VELKO_NODISCARD char* DbmGetDbList(int flag);
// Prints every record of the file "<stem>.db" as "L K ==>{key.value}".
void DumpDbm(const char* stem);
// No effect.
void DbmCreate(void);
void DbmDelete(void);

// Internal operations, shared with the tagged record database (db/dbt.h).

// Opens "<tool dir>/db/<name>.<ext>" with mode; none at once when there is no
// such entry, else up to 10 tries one second apart (report type 1 prints
// "ERROR: can't open file, <path>" per failed try, 0 is silent).
VELKO_NODISCARD FILE* OpenDataBase(const char* name, const char* ext, const char* mode, int type);
// Creates "<tool dir>/db" when missing and an empty replacement file of this
// change's own, "<name>.vdb_new.XXXXXX", in it with the database's mode (a
// new database: 0666 less the umask); opens it "wb".
// None on failure. RenameDataBase(name, "vdb_new", to) moves that file.
VELKO_NODISCARD FILE* OpenNewDataBase(const char* name);
// Flushes the replacement stream to disk (fflush, fsync) and closes it; false
// when any of that failed. A caller of OpenNewDataBase closes its stream
// through here, and calls RenameDataBase only when it gave true, so that the
// replacement is on the disk before it takes the database's place.
VELKO_NODISCARD bool CloseNewDataBase(FILE* fp);
// Renames "<name>.<from>" to "<name>.<to>" in "<tool dir>/db", replacing the
// target. True when renamed; false (the target untouched) otherwise.
VELKO_NODISCARD bool RenameDataBase(const char* name, const char* from, const char* to);
// Reads one record (length field and decoded body) into rec (DBM_RECORD_BUF
// bytes). False at the end of the file or at a damaged record.
bool GetData(FILE* fp, char* rec);
// Encodes the body of rec in place and writes length field and body; true when
// written.
VELKO_NODISCARD bool PutData(FILE* fp, char* rec);
// Copies the records of in to out, dropping those matching key: with n = 0 the
// whole key, with n > 0 its first n bytes as a prefix. True when in was copied
// to its end, false (after "ERROR: Can't write to <name>") on a failed write.
VELKO_NODISCARD bool PurgeRecord(const char* name, FILE* in, FILE* out, const char* key, int n);

VELKO_END_DECLS

#endif
