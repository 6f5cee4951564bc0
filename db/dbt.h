// dbt.h - the tagged record database: a database file held in memory as an
// image behind a handle, reloaded when another process replaces the file.
//
// Two things to know first
//   DbTOpen of a file that does not exist succeeds: it gives an empty handle
//   (kind 0, no records), and the first stored record creates the file. So
//   opening tells nothing about the file; a reader that needs the file to be
//   there checks the handle's kind (iKind != DBT_KIND_NEW) or the file.
//   A call that fails through a system call (no writable directory, a full
//   disk, a failed rename) gives 0 with errno as that call set it; a record
//   refused for its size or a key or handle of none says nothing through
//   errno.
//
// Calling sequence
//   DbTHandle* h = DbTOpen("mydb", 0);        // loads <tool dir>/db/mydb.vdb
//   DbmTPutRecord(h, "key", value, len);       // edits the image, writes file
//   int n = DbmTGetRecord(h, "key", buf);      // buf must hold the value
//   DbTClose(h);                               // releases, writes nothing
//   With DBT_NO_ARCHIVE changes stay in the image until DbmTArchiveDb(h).
//
// File of a handle
//   A name beginning with "/" is a path (".vdb" appended when the name holds no
//   "."); a name beginning with "." is a path as it stands; any other name is
//   "<tool dir>/db/<name>.vdb" (see db/dbm.h). Names and paths have at most
//   DBT_MAX_PATH characters. Archiving writes a replacement of its own,
//   "<path>_new.XXXXXX", completely, flushes it to disk and renames it over
//   "<path>"; for a plain name "./db" is made in the current directory first
//   when it is missing. The replacement keeps the permissions of the file it
//   replaces; a new file gets 0666 less the process's umask (644 under the
//   usual 022), by name or by path alike.
//
// Writers
//   A change (put, delete, archive) takes the writers' advisory lock of the
//   file's directory (db/dbfile.h) before its refresh and holds it to the
//   rename, so a handle that refreshes makes its change to the file as the
//   last writer left it: two processes storing at once lose nothing that
//   was reported stored. A handle with DBT_NO_REFRESH, or changes held back
//   with DBT_NO_ARCHIVE, write their image as it stands and can still undo
//   another writer's change, as before.
//
// Kinds and layouts
//   0 new: no file or an empty one; becomes 2 with the first stored record.
//   1 legacy: a file without the header, in the keyed-file layout of db/dbm.h
//     (machine byte order, the whole body one XOR chain); written back so.
//   2 tagged: header of 16 bytes, "TVDBAA", the record count in decimal and a
//     zero byte, pseudo-random filler up to offset 15; then records of
//     2 bytes L, 2 bytes K (both most significant byte first, K stored plain),
//     the key with its zero byte as one XOR chain, the value as a second one.
//     Example: key "ab", value 0x58 -> 00 06 00 03 03 62 00 58.
//   A file counts as tagged when its first five bytes are "TVDBA".
//
// Refresh
//   Unless the handle has DBT_NO_REFRESH, every operation first asks the
//   file's status (one stat) and reloads the image when the file was replaced
//   or changed since it was loaded (modification time, size or identity).
//   A handle whose file vanished keeps its image.
//
// Limits and damage
//   Keys have at most DBT_MAX_KEY characters, bodies at most DBT_MAX_BODY bytes
//   (DBM_MAX_BODY for a legacy handle); a record over a limit is refused with
//   0. A walk stops at the first record that does not fit the image or is
//   malformed (length past the image end, key beyond the body, key without its
//   zero byte): the image is cut back to the start of that record, so every
//   earlier record stays readable and the next write drops the damaged tail.
//
// Lookups
//   Lookups by key use an index over the image, built at the first lookup after
//   the image was loaded or changed; it gives the first record of a key in
//   image order, as a walk would, and honours the damage cut.
//
// Ownership
//   A handle belongs to its opener until DbTClose. Texts and DbmDbLink lists
//   returned are pool allocations owned by the caller (PutMem,
//   DbmFreeDbLinkList). DbmTGetRecordV may put a new pool buffer in the
//   caller's place, which the caller then owns. Destination buffers are the
//   caller's and must hold the value (DbmTGetRecordSize tells its length).
//   The DbTRecordInfo of a walk points into the handle's image or the
//   process-wide legacy scratch buffer: valid until the next walk step. The
//   key and value of a DbTRecord (DbTNextRecord) lie in process-wide buffers:
//   valid until the next operation on any handle.
//
// Single-threaded; readers take no lock. The record fields are
// public so that tools can report on a handle; change them only through the
// operations.
#ifndef VELKO_DB_DBT_H
#define VELKO_DB_DBT_H

#include "../memory/cdefs.h"

#include "dbm.h"

VELKO_BEGIN_DECLS

// Flags of DbTOpen.
enum {
    DBT_NO_REFRESH = 2,  // operations do not reload the file
    DBT_NO_ARCHIVE = 4   // changes stay in memory until DbmTArchiveDb
};

// Kinds of an image.
enum { DBT_KIND_NEW = 0, DBT_KIND_LEGACY = 1, DBT_KIND_TAGGED = 2 };

enum { DBT_HEADER_LEN = 16, DBT_MAX_BODY = 65535, DBT_MAX_KEY = 4095, DBT_MAX_PATH = 259 };

typedef struct DbTIndex DbTIndex;  // lookup index, private to the module

// One open database.
typedef struct DbTHandle DbTHandle;
struct DbTHandle {
    char* pName;           // copy of the name or path given to DbTOpen
    unsigned char flSwap;  // 2-byte lengths byte-reversed between image and machine
    int iFlags;            // DBT_NO_REFRESH, DBT_NO_ARCHIVE
    char* pImage;          // the whole file in memory (pool area), or none
    long lImageLen;        // bytes of the image in use
    long lFileTime;        // modification time (seconds) of the loaded file
    long lCursor;          // image position of the next encoded run
    long lWalkPos;         // image position of the next record of a walk
    long lRecCount;        // records of a tagged image, kept in the header
    int iKind;             // DBT_KIND_NEW, DBT_KIND_LEGACY, DBT_KIND_TAGGED
    // Identity of the loaded file, for change detection, and its size as
    // loaded (an image cut back by a walk is shorter: the file is damaged).
    long lFileNsec;
    long lFileSize;
    unsigned long ulFileDev;
    unsigned long ulFileIno;
    long lImageCap;              // bytes allocated for the image
    unsigned char flLoadFailed;  // the file exists but could not be read: never overwrite it
    DbTIndex* pIndex;            // lookup index, or none while it must be (re)built
    // Header filler given by DbTResetImage, written after the count's zero
    // byte in place of pseudo-random bytes until the image is reloaded (at
    // most 8 bytes follow the zero byte of a count of one digit).
    unsigned char flFillSet;
    unsigned char iFillLen;
    unsigned char abFill[8];
};

// One record, as a walk step describes it.
typedef struct DbTRecordInfo DbTRecordInfo;
struct DbTRecordInfo {
    int iRecLen;   // L: the bytes after the length field
    int iKeyLen;   // K: key length with its zero byte
    char* pKey;    // legacy only: decoded key in the legacy scratch buffer
    char* pValue;  // legacy only: decoded value in the legacy scratch buffer
    long lRecPos;  // image position of the record's length field
};

// One record of a decoded walk (DbTNextRecord): its key and value as they
// read, whatever the kind.
typedef struct DbTRecord DbTRecord;
struct DbTRecord {
    const char* pKey;    // the key and its zero byte, iKeyLen bytes (a key given
                         // to DbmTAppendRecord may hold zero bytes inside)
    const char* pValue;  // the value, iValueLen bytes (an empty value has 0)
    int iKeyLen;         // K: key length with its zero byte
    int iValueLen;       // L - K - 2
    int iRecLen;         // L: the bytes after the length field
    long lRecPos;        // image position of the record's length field
};

// Opens a database by name or path (see above); none only for a name of none
// or no memory. A missing file gives a handle of kind 0 without image.
VELKO_NODISCARD DbTHandle* DbTOpen(const char* name, int flags);
// Releases the handle and its image without writing.
void DbTClose(DbTHandle* h);
// Reloads the image when the file changed since it was loaded.
void DbTUpDate(DbTHandle* h);
// Sets the kind and with it the swap flag.
void DbTSetDbType(DbTHandle* h, int kind);

// Stores value (len >= 1 bytes) under key (not empty) as the last record,
// replacing a record of the key; writes the file unless DBT_NO_ARCHIVE. 1
// stored, 0 failed (a refused record leaves the image as it was; a failed
// write keeps the change in the image only).
VELKO_NODISCARD int DbmTPutRecord(DbTHandle* h, const char* key, const void* value, int len);
// 1 deleted (and written unless DBT_NO_ARCHIVE), 0 not found or failed.
VELKO_NODISCARD int DbmTDeleteRecord(DbTHandle* h, const char* key);
// Removes every record whose key begins with prefix; 1, or 0 when writing
// the file failed.
VELKO_NODISCARD int DbmTDeleteRecords(DbTHandle* h, const char* prefix);
// Copies the value of key to dest; its length, 0 when not found.
int DbmTGetRecord(DbTHandle* h, const char* key, void* dest);
// As DbmTGetRecord into *place, a buffer of size bytes; a longer value gets a
// new pool buffer of its length in *place first (the caller owns it; the old
// buffer is left to the caller).
int DbmTGetRecordV(DbTHandle* h, const char* key, char** place, int size);
// Value length of key, 0 when not found.
int DbmTGetRecordSize(DbTHandle* h, const char* key);
// Stores the value of from under to; 1 copied, 0 otherwise.
VELKO_NODISCARD int DbmTCopyRecord(DbTHandle* h, const char* from, const char* to);
// Every key in image order, each preceded by sep, then tail: new pool text, or
// none without records.
VELKO_NODISCARD char* DbmTGetRecordList(DbTHandle* h, const char* sep, const char* tail);
// As DbmTGetRecordList for the keys that begin with one of the comma-separated
// names.
VELKO_NODISCARD char* DbmTGetRecordListS(DbTHandle* h, const char* names, const char* sep,
                                         const char* tail);
// Records whose key contains pattern, in image order (DbmFreeDbLinkList).
VELKO_NODISCARD DbmDbLink* DbmTGetDbLinkList(DbTHandle* h, const char* pattern);
// Writes the image as the database file (see File of a handle); 1 written, 0
// failed (the file then stays as it was).
VELKO_NODISCARD int DbmTArchiveDb(DbTHandle* h);

// Walk step that decodes: as WalkDbTRecords (step 0 starts at the first
// record, any other continues; the same records, the same cut of a damaged
// tail), rec then describing the record with its key and value decoded.
// Returns rec, or none at the end. Steps of either function continue one
// walk; a lookup or change between steps moves or ends it.
//   DbTRecord r;
//   for (DbTRecord* p = DbTNextRecord(h, &r, 0); p; p = DbTNextRecord(h, &r, 1))
//       use(r.pKey, r.iKeyLen, r.pValue, r.iValueLen);
// The key and value lie in process-wide buffers of the module: valid until
// the next operation of this header on any handle.
DbTRecord* DbTNextRecord(DbTHandle* h, DbTRecord* rec, int step);

// Rebuilding a file as a walk found it (what vdb load does with a dump).
//   DbTHandle* h = DbTOpen(path, DBT_NO_REFRESH | DBT_NO_ARCHIVE);
//   DbTResetImage(h, DBT_KIND_TAGGED, fill, n);  // no records left
//   DbmTAppendRecord(h, key, klen, value, len);  // once a record, in order
//   DbmTArchiveDb(h);                            // locked, fsynced, renamed
// The result is the file whose walk gives those records in that order: the
// bytes of a tagged file's header filler and of every record are the ones
// given, so a file rebuilt from what a walk of it showed equals it byte for
// byte (its header count being its number of records, as in every file
// these operations write).

// Empties the image, which no longer stands for the file (a change refused
// because the file could not be read is allowed again): kind DBT_KIND_LEGACY
// gives an image of no bytes, any other kind a tagged one that is a header
// with count 0. For a tagged image fill (none for n = 0) gives the header's
// filler after the count's zero byte, as many of its n bytes as fit;
// pseudo-random bytes fill the rest, as UpdateHeader makes them. That
// filler stays until the image is reloaded. Nothing is written.
void DbTResetImage(DbTHandle* h, int kind, const void* fill, int n);
// Appends a record after the last one, as it stands: an earlier record of
// the same key stays, the key (klen bytes, without the zero byte that ends
// it in the file) may hold zero bytes and the value (len bytes) may be
// empty. A new image becomes tagged. The change stays in the image until
// DbmTArchiveDb. 1 appended; 0 for a key over DBT_MAX_KEY, a body over the
// kind's limit (DBT_MAX_BODY, DBM_MAX_BODY for a legacy image) or no memory,
// the image then as it was.
VELKO_NODISCARD int DbmTAppendRecord(DbTHandle* h, const void* key, int klen, const void* value,
                                     int len);

// Internal operations.

// Writes "TVDBAA", the record count and filler into the image's first 16
// bytes: pseudo-random bytes, or those DbTResetImage was given.
void UpdateHeader(DbTHandle* h);
// XOR-chains n bytes into the image at the cursor; the cursor advances by n.
void DbmTPutData(DbTHandle* h, const void* bytes, int n);
// Decodes n bytes at the cursor into dest; the cursor advances by n.
void DbmTGetData(DbTHandle* h, void* dest, int n);
// Walk step: step 0 starts at the first record, any other continues. Fills
// info and returns it, or none at the end (or at a damaged record, which cuts
// the image there).
DbTRecordInfo* WalkDbTRecords(DbTHandle* h, DbTRecordInfo* info, int step);
// First record of key: true with info describing it (for a tagged image the
// cursor then stands on the encoded value), false when there is none.
bool FindTRecord(DbTHandle* h, const char* key, DbTRecordInfo* info);
// Removes the records of key (n = 0) or with its first n bytes as prefix from
// the image; 1 when a record was removed, else 0.
int PurgeTRecord(DbTHandle* h, const char* key, int n);
// True when key begins with one of the comma-separated names. A token scan
// the caller has in progress (support/tokens.h) is left as it stood.
bool TestKeyName(const char* key, const char* names);

VELKO_END_DECLS

#endif
