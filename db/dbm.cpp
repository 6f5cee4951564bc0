// dbm.cpp - keyed record files (see dbm.h).
//
// Every operation opens the database file, walks its records from the start
// through one 64 KiB work buffer and closes it again. A change copies the
// records into the replacement file, applies the change on the way and, only
// when every byte reached the disk, renames the replacement over the database.
#include "db/dbm.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/dbfile.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/messages.h"
#include "support/private.h"

using namespace velko_db;

namespace {

// Longest database path "<tool dir>/db/<name>.<ext>".
constexpr int kMaxPath = 270;
constexpr int kOpenTries = 10;

// Module state (single-threaded).
struct DbmState {
    std::array<char, DBM_RECORD_BUF> rec;   // record work buffer: length field, body
    std::array<char, DBM_RECORD_BUF> copy;  // value carried by DbmCopyRecord
    long nextRecord = 0;                    // position of DbmGetNextRecord's next record
    std::string pendingName;  // database whose replacement OpenNewDataBase made last
    std::string pendingPath;  // that replacement's own path, until renamed or discarded
};
DbmState g;

using PathBuf = std::array<char, kMaxPath + 1>;

uint16_t Load16(const char* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void Store16(char* p, uint16_t v) {
    memcpy(p, &v, 2);
}

// Accessors of a decoded record in the work buffer.
int RecLen(const char* rec) {
    return Load16(rec);
}
int RecKeyLen(const char* rec) {
    return Load16(rec + 2);
}
const char* RecKey(const char* rec) {
    return rec + 4;
}
const char* RecValue(const char* rec) {
    return rec + 4 + RecKeyLen(rec);
}
int RecValueLen(const char* rec) {
    return RecLen(rec) - RecKeyLen(rec) - 2;
}

bool DbPath(PathBuf& buf, const char* name, const char* ext) {
    int n = snprintf(buf.data(), buf.size(), "%s/db/%s.%s", ToolDir(), name, ext);
    return n > 0 && n <= kMaxPath;
}

// True when the database file is there, though it could not be opened (a
// dangling link, or an entry that is no file, holds no records and does not
// count).
bool IsThere(const char* name) {
    PathBuf path;
    struct stat st;
    if (!DbPath(path, name, "vdb")) return false;
    if (stat(path.data(), &st) == 0) return S_ISREG(st.st_mode);
    return errno != ENOENT;
}

// True when the record's key is exactly key (its zero byte included).
bool KeyEquals(const char* rec, const char* key) {
    size_t klen = strlen(key) + 1;
    return static_cast<size_t>(RecKeyLen(rec)) == klen && memcmp(RecKey(rec), key, klen) == 0;
}

// True when the record's key begins with the first n bytes of prefix.
bool KeyHasPrefix(const char* rec, const char* prefix, int n) {
    return RecKeyLen(rec) - 1 >= n && memcmp(RecKey(rec), prefix, n) == 0;
}

// Builds the record of key and value in the work buffer; false when it would
// exceed the format's limits.
bool BuildRecord(const char* key, const void* value, int len) {
    size_t klen = strlen(key) + 1;
    if (klen - 1 > static_cast<size_t>(DBM_MAX_KEY)) return false;
    long body = static_cast<long>(len) + static_cast<long>(klen) + 2;
    if (len <= 0 || body > DBM_MAX_BODY) return false;
    char* rec = g.rec.data();
    Store16(rec, static_cast<uint16_t>(body));
    Store16(rec + 2, static_cast<uint16_t>(klen));
    memcpy(rec + 4, key, klen);
    memcpy(rec + 4 + klen, value, len);
    return true;
}

// Copies the database into its replacement, dropping the records that match
// key (whole key for n = 0, prefix of n bytes otherwise) and appending the new
// record of value when one is given, then moves the replacement into place.
bool ReplaceDatabase(const char* name, const char* key, int n, const void* value, int len) {
    PathBuf dbPath;
    if (!DbPath(dbPath, name, "vdb")) return false;
    if (value) MakeParentDirs(dbPath.data());
    // From the read of the database to the rename of its replacement.
    WriterLock lock(dbPath.data());
    FILE* in = OpenDataBase(name, "vdb", "rb", ERRMSG_SILENT);
    if (!in && IsThere(name)) {
        // Its records are still in the file: a replacement made without
        // them would lose them.
        ReportUnreadable(name);
        return false;
    }
    if (!in && !value) return false;  // nothing to delete from
    FILE* out = OpenNewDataBase(name);
    if (!out) {
        if (in) fclose(in);
        return false;
    }
    bool ok = !in || PurgeRecord(name, in, out, key, n);
    bool reported = !ok;
    if (ok && value) {
        // The record was checked against the limits before anything was opened.
        (void)BuildRecord(key, value, len);
        ok = PutData(out, g.rec.data());
        if (!ok) {
            ReportWriteFailure(name);
            reported = true;
        }
    }
    if (in) fclose(in);
    if (!CloseNewDataBase(out) && ok) {
        ok = false;
        if (!reported) ReportWriteFailure(name);
        reported = true;
    }
    if (ok && !RenameDataBase(name, "vdb_new", "vdb")) {
        ok = false;
        if (!reported) ReportWriteFailure(name);
    }
    if (!ok && g.pendingName == name) {
        DiscardReplacement(g.pendingPath.c_str());
        g.pendingName.clear();
        g.pendingPath.clear();
    }
    return ok;
}

// Calls visit(rec) for each record of the database in file order until it
// returns false. False when the database could not be opened.
template <typename Visit>
bool WalkDatabase(const char* name, Visit visit) {
    FILE* fp = OpenDataBase(name, "vdb", "rb", ERRMSG_SILENT);
    if (!fp) return false;
    while (GetData(fp, g.rec.data()) && visit(g.rec.data())) {
    }
    fclose(fp);
    return true;
}

// Value length of the first record of key, its value copied to dest when
// dest is given; 0 when there is none.
int FindValue(const char* name, const char* key, void* dest) {
    int found = 0;
    WalkDatabase(name, [&](const char* rec) {
        if (!KeyEquals(rec, key)) return true;
        found = RecValueLen(rec);
        if (dest && found > 0) memcpy(dest, RecValue(rec), found);
        return false;
    });
    return found;
}

}  // namespace

FILE* OpenDataBase(const char* name, const char* ext, const char* mode, int type) {
    PathBuf path;
    if (!name || !ext || !mode || !DbPath(path, name, ext)) return nullptr;
    struct stat st;
    if (lstat(path.data(), &st) != 0) return nullptr;
    // An entry that is no file (a FIFO would block the open) holds no records.
    if (stat(path.data(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
    for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
        if (FILE* fp = OpenStreamAboveStd(path.data(), mode)) return fp;
        if (type == 1) fprintf(stderr, "ERROR: can't open file, %s\n", path.data());
        if (attempt < kOpenTries) sleep(1);
    }
    return nullptr;
}

FILE* OpenNewDataBase(const char* name) {
    PathBuf path;
    if (!name || !DbPath(path, name, "vdb")) return nullptr;
    MakeParentDirs(path.data());
    std::string made;
    FILE* fp = OpenReplacement(path.data(), ReplacementMode(path.data()), &made);
    if (fp) {
        g.pendingName = name;
        g.pendingPath = made;
    }
    return fp;
}

bool CloseNewDataBase(FILE* fp) {
    return FinishReplacement(fp, nullptr);
}

bool RenameDataBase(const char* name, const char* from, const char* to) {
    PathBuf fromPath, toPath;
    if (!name || !from || !to || !DbPath(toPath, name, to)) return false;
    // The replacement OpenNewDataBase made has a name of its own.
    if (strcmp(from, "vdb_new") == 0 && g.pendingName == name) {
        std::string made = g.pendingPath;
        g.pendingName.clear();
        g.pendingPath.clear();
        if (CommitReplacement(made.c_str(), toPath.data())) return true;
        DiscardReplacement(made.c_str());
        return false;
    }
    if (!DbPath(fromPath, name, from)) return false;
    return CommitReplacement(fromPath.data(), toPath.data());
}

bool GetData(FILE* fp, char* rec) {
    if (!fp || !rec || fread(rec, 1, 2, fp) != 2) return false;
    int len = RecLen(rec);
    // A body too long for the reader, or too short to hold a key, is damage.
    if (len > DBM_MAX_BODY || len < 3) return false;
    if (fread(rec + 2, 1, len, fp) != static_cast<size_t>(len)) return false;
    XorDecode(reinterpret_cast<unsigned char*>(rec + 2), len);
    int klen = RecKeyLen(rec);
    return klen >= 1 && klen + 2 <= len && rec[4 + klen - 1] == '\0';
}

bool PutData(FILE* fp, char* rec) {
    if (!fp || !rec) return false;
    int len = RecLen(rec);
    XorEncode(reinterpret_cast<unsigned char*>(rec + 2), len);
    return fwrite(rec, 1, len + 2, fp) == static_cast<size_t>(len) + 2;
}

bool PurgeRecord(const char* name, FILE* in, FILE* out, const char* key, int n) {
    if (!name || !in || !out || !key) return false;
    char* rec = g.rec.data();
    while (GetData(in, rec)) {
        bool match = n > 0 ? KeyHasPrefix(rec, key, n) : KeyEquals(rec, key);
        if (match) continue;
        if (!PutData(out, rec)) {
            ReportWriteFailure(name);
            return false;
        }
    }
    // A read error is not the end of the records: copying on would lose the rest.
    if (ferror(in)) {
        fprintf(stderr, "ERROR: Can't read %s\n", name);
        return false;
    }
    return true;
}

int DbmPutRecord(const char* name, const char* key, const void* value, int len) {
    if (!name || !key || !value || len <= 0) return 0;
    if (!BuildRecord(key, value, len)) return 0;  // over the format's limits: refused whole
    EnsureLocalDbDir();
    return ReplaceDatabase(name, key, 0, value, len) ? 1 : 0;
}

int DbmDeleteRecord(const char* name, const char* key) {
    if (!name || !key) return 0;
    return ReplaceDatabase(name, key, 0, nullptr, 0) ? 1 : 0;
}

int DbmDeleteRecords(const char* name, const char* prefix) {
    if (!name || !prefix || !*prefix) return 0;
    return ReplaceDatabase(name, prefix, static_cast<int>(strlen(prefix)), nullptr, 0) ? 1 : 0;
}

int DbmGetRecord(const char* name, const char* key, void* dest) {
    if (!name || !key || !dest) return 0;
    return FindValue(name, key, dest);
}

int DbmGetRecordSize(const char* name, const char* key) {
    if (!name || !key) return 0;
    return FindValue(name, key, nullptr);
}

int DbmGetNextRecord(const char* name, void* dest) {
    if (!name || !dest) return 0;
    long position = 0;
    int len = -1;
    WalkDatabase(name, [&](const char* rec) {
        if (position++ < g.nextRecord) return true;
        len = RecValueLen(rec);
        if (len > 0) memcpy(dest, RecValue(rec), len);
        return false;
    });
    if (len < 0) return 0;
    ++g.nextRecord;
    return len;
}

int DbmCopyRecord(const char* name, const char* from, const char* to) {
    if (!name || !from || !to) return 0;
    int len = DbmGetRecord(name, from, g.copy.data());
    if (len <= 0) return 0;
    return DbmPutRecord(name, to, g.copy.data(), len);
}

char* DbmGetRecordList(const char* name, const char* sep, const char* tail) {
    if (!name || !sep || !tail) return nullptr;
    std::string list;
    bool any = false;
    WalkDatabase(name, [&](const char* rec) {
        list += sep;
        list += RecKey(rec);
        any = true;
        return true;
    });
    if (!any) return nullptr;
    list += tail;
    return velko::PoolText(list);
}

DbmDbLink* DbmGetDbLinkList(const char* name, const char* pattern) {
    if (!name || !pattern) return nullptr;
    DbmDbLink* first = nullptr;
    DbmDbLink** next = &first;
    bool exhausted = false;
    WalkDatabase(name, [&](const char* rec) {
        if (!strstr(RecKey(rec), pattern)) return true;
        DbmDbLink* node = NewDbLink(RecKey(rec), RecKeyLen(rec), RecValue(rec), RecValueLen(rec));
        if (!node) {
            exhausted = true;
            return false;
        }
        *next = node;
        next = &node->pNext;
        return true;
    });
    if (exhausted) {
        // A list with records silently missing would look complete.
        DbmFreeDbLinkList(first);
        return nullptr;
    }
    return first;
}

void DbmFreeDbLinkList(DbmDbLink* first) {
    while (first) {
        DbmDbLink* next = first->pNext;
        PutMem(first->pKey);
        PutMem(first);
        first = next;
    }
}

char* DbmGetDbList(int flag) {
    // The directory is read here, entry by entry: a name with a blank stays
    // whole, and the program-wide token scanner is left alone.
    DIR* dir = OpenDirAboveStd("db");
    if (!dir) return nullptr;
    std::string names;
    while (const dirent* entry = readdir(dir)) {
        const char* dot = strchr(entry->d_name, '.');
        if (!dot || dot == entry->d_name || strcmp(dot, ".vdb") != 0) continue;
        if (flag != 0 || !names.empty()) names += flag != 0 ? ' ' : ',';
        names.append(entry->d_name, dot - entry->d_name);
    }
    closedir(dir);
    if (names.empty() && flag != 0) names.push_back(' ');
    return velko::PoolText(names);
}

void DumpDbm(const char* stem) {
    if (!stem) return;
    std::string path = std::string(stem) + ".db";
    FILE* fp = OpenStreamAboveStd(path.c_str(), "rb");
    if (!fp) {
        fprintf(stderr, "ERROR: can't open file, %s\n", path.c_str());
        return;
    }
    char* rec = g.rec.data();
    while (GetData(fp, rec)) {
        printf("%i %i ==>{", RecLen(rec), RecKeyLen(rec));
        for (int i = 0; i < RecLen(rec) - 2; ++i) {
            unsigned char c = static_cast<unsigned char>(rec[4 + i]);
            putchar(c >= 0x20 && c < 0x7f ? c : '.');  // printable in the C locale
        }
        printf("}\n");
    }
    fclose(fp);
}

void DbmCreate() {}
void DbmDelete() {}
