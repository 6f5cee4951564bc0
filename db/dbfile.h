// dbfile.h - pieces shared by the keyed record files (dbm.cpp) and the tagged
// record database (dbt.cpp): the XOR chain, the file replacement and small
// pool helpers. Private to db/: not part of the library's interface.
//
// File replacement, the one way both formats change a database file:
//   FILE* fp = OpenReplacement(newPath, 0666); // fresh file of that mode
//   ... write ..., then FinishReplacement(fp, &st) (flush, fsync, close)
//   CommitReplacement(newPath, dbPath)         // rename, fsync the directory
//   on any failure: DiscardReplacement(newPath); the database is untouched.
#ifndef VELKO_DB_DBFILE_H
#define VELKO_DB_DBFILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "db/dbm.h"

namespace velko_db {

// XOR chain over n bytes in place: s[i] = b[i] ^ b[i+1], the last byte as is.
inline void XorEncode(unsigned char* p, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) p[i] ^= p[i + 1];
}
// Inverse of XorEncode, from the last byte backwards.
inline void XorDecode(unsigned char* p, size_t n) {
    for (size_t i = n; i-- > 1;) p[i - 1] ^= p[i];
}

// The tool directory, "." while pToolPath is none.
const char* ToolDir();

// Creates the replacement file path afresh (a stale file or link of that name
// is removed first, so it can never be written through; one that cannot be
// removed makes the try fail) with the given mode, whatever the umask, and
// opens it for writing. Tries up to 10 times one
// second apart; each failed try prints "ERROR: can't open file, <path>". None on failure.
FILE* OpenReplacement(const char* path, mode_t mode);
// Flushes, fsyncs and closes a replacement stream; st (when given) receives
// the file's status as written. False when any step failed.
bool FinishReplacement(FILE* fp, struct stat* st);
// Renames from over to and makes the rename durable (fsync of the directory).
bool CommitReplacement(const char* from, const char* to);
// Removes a replacement file that must not take the database's place.
void DiscardReplacement(const char* path);
// "ERROR: Can't write to <name>" on standard error (no line end).
void ReportWriteFailure(const char* name);
// "ERROR: can't read <name>: database left unchanged": a change refused
// because the database file is there but its records could not be read.
void ReportUnreadable(const char* name);
// Makes "db" in the current directory with mode 777 when it has no such
// entry; a failure is left to the database's own directory handling.
void EnsureLocalDbDir();
// Makes every missing directory of the directory part of path.
void MakeParentDirs(const char* path);

// A new DbmDbLink whose key copy holds the key (klen bytes with its zero byte)
// followed by the value; none when the pool is exhausted.
DbmDbLink* NewDbLink(const char* key, int klen, const char* value, int vlen);

}  // namespace velko_db

#endif
