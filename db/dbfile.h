// dbfile.h - pieces shared by the keyed record files (dbm.cpp) and the tagged
// record database (dbt.cpp): the XOR chain, the file replacement and small
// pool helpers. Private to db/: not part of the library's interface.
//
// File replacement, the one way both formats change a database file:
//   WriterLock lock(dbPath);                   // before the database is read
//   ... read the database as it now stands ...
//   std::string newPath;
//   FILE* fp = OpenReplacement(dbPath, ReplacementMode(dbPath), &newPath);
//   ... write ..., then FinishReplacement(fp, &st) (flush, fsync, close)
//   CommitReplacement(newPath, dbPath)         // rename, fsync the directory
//   on any failure: DiscardReplacement(newPath); the database is untouched.
//   The lock is released when it goes out of scope, after the rename.
//
// Writers and readers
//   Writers of the databases of one directory take turns: WriterLock holds
//   an advisory lock (flock) on the directory from the moment the writer
//   reads the database to the rename of its replacement, so every change is
//   made to the file as the previous writer left it and none is lost.
//   Each writer writes a replacement of its own, "<database>_new.XXXXXX"
//   (a fresh name, made exclusively), so even a writer that takes no lock
//   can never write into another's replacement. Readers take no lock: the
//   rename shows them the old or the new file whole. Locks nest within the
//   process (the same directory is locked once, counted). A directory that
//   cannot be locked (a file system without flock) is written unlocked, as
//   before locking existed.
#ifndef VELKO_DB_DBFILE_H
#define VELKO_DB_DBFILE_H

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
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

// Serialises the writers of the databases in the directory of dbPath (see
// Writers and readers); the lock lasts as long as the object.
class WriterLock {
  public:
    explicit WriterLock(const char* dbPath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

  private:
    int slot_;  // the process-wide lock entry this holds, -1 for none
};

// Keeps errno as it stands over its scope: the reports and clean-ups after
// a failed call must not overwrite what that call set.
class KeepErrno {
  public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

  private:
    int saved_;
};

// The mode of a replacement of dbPath: that of the file there (its
// permission bits), or for a new database 0666 less the process's umask,
// as a file made by open(..., 0666) gets.
mode_t ReplacementMode(const char* dbPath);

// Creates a replacement of dbPath's own, "<dbPath>_new.XXXXXX" (a new name,
// made exclusively: never an existing file or link), with the given mode
// (ReplacementMode), opens it for writing and puts its path in *newPath.
// On failure prints "ERROR: can't open file, <dbPath>_new" and gives none,
// errno as the failing call set it. The functions below leave errno, on a
// failure, as their failing call set it too.
FILE* OpenReplacement(const char* dbPath, mode_t mode, std::string* newPath);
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
