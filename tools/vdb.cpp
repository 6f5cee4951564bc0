// vdb - look into and change record database files of both kinds: tagged
// files and the older keyed record files (legacy). A FILE is a path; writing
// keeps the file's kind, and a new file is made tagged.
//
// Exit status: 0 done, 1 no record of the key, 2 wrong use, 3 the file is
// missing or cannot be read, 4 the file is damaged, 5 the change could not
// be written (the file is then as it was), or the output could not be.
//
// One lookup (get) or one listing (list) reads the file where it lies: it
// is mapped read-only and walked once, with the damage rules of db/dbt.h,
// without the copy into the pool and the lookup index that a handle
// builds for many lookups. The other commands go through a handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "db/dbscan.h"
#include "db/dbt.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/untrusted.h"

namespace {

enum Exit { kOk = 0, kNoKey = 1, kUsage = 2, kNoFile = 3, kDamaged = 4, kNotWritten = 5 };

constexpr char kUsageText[] =
    "usage: vdb COMMAND FILE [ARGUMENTS]\n"
    "       vdb --help | --version\n"
    "  list FILE              the keys, one a line\n"
    "  get FILE KEY           the value's bytes on standard output\n"
    "  put FILE KEY [VALUE]   store VALUE (or standard input) under KEY\n"
    "  delete FILE KEY        remove the record of KEY\n"
    "  dump FILE              every record with its lengths, key and value\n"
    "  info FILE              kind, record count, size and damage\n"
    "exit status: 0 done, 1 no such key, 2 wrong use, 3 file missing or unreadable,\n"
    "             4 file damaged, 5 change not written\n";

const char* file = "";  // the FILE argument, for messages

int Fail(int status, const std::string& what) {
    fprintf(stderr, "vdb: %s: %s\n", file, what.c_str());
    return status;
}

int Usage(const char* what) {
    fprintf(stderr, "vdb: %s\n%s", what, kUsageText);
    return kUsage;
}

// Owns an open handle.
class Database {
  public:
    explicit Database(DbTHandle* h) : h_(h) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { DbTClose(h_); }
    DbTHandle* get() const { return h_; }

  private:
    DbTHandle* h_;
};

// The handle name under which the library takes path as it stands: a name
// beginning with "." is a path unchanged, and so is one beginning with "/"
// that holds a "." ("/./" names the root itself).
std::string HandleName(const char* path) {
    if (path[0] == '/') return std::string("/.") + path;
    return std::string("./") + path;
}

// Walks every record, so that a damaged tail is found and cut; the damaged
// bytes are those of the file beyond the image.
long DamagedBytes(DbTHandle* h) {
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
    }
    if (h->iKind == DBT_KIND_TAGGED && h->lFileSize < DBT_HEADER_LEN) return h->lFileSize;
    // An empty file is a new database: its image is a header of its own.
    if (h->iKind == DBT_KIND_NEW) return 0;
    return h->pImage ? h->lFileSize - h->lImageLen : 0;
}

int ReportDamageAt(bool headerCut, long offset, long damaged) {
    if (headerCut) return Fail(kDamaged, "damaged: the header is cut short");
    return Fail(kDamaged, "damaged record at offset " + std::to_string(offset) + " (" +
                              std::to_string(damaged) + " bytes after it ignored)");
}

int ReportDamage(DbTHandle* h, long damaged) {
    return ReportDamageAt(h->iKind == DBT_KIND_TAGGED && h->lFileSize < DBT_HEADER_LEN,
                          h->lImageLen, damaged);
}

// ---- one lookup, one listing ---------------------------------------------

// get or list on the file read in place (db/dbscan.h); the output and the
// statuses are those of the handle's commands.
int OneShot(bool get, const char* key) {
    struct Seen {
        bool found = false;
        bool listing;
    } seen;
    seen.listing = !get;
    DbScanInfo info;
    int err = DbScanFile(
        file, key,
        [](const DbScanRecord* r, void* ctx) {
            auto* s = static_cast<Seen*>(ctx);
            if (s->listing) {
                fwrite(r->key, 1, r->klen - 1, stdout);
                putchar('\n');
                return 1;
            }
            fwrite(r->value, 1, r->vlen, stdout);
            s->found = true;
            return 0;  // the first record of the key; the walk goes on for damage
        },
        &seen, &info);
    if (err != 0) return Fail(kNoFile, strerror(err));
    const long damaged = info.headerCut ? info.size : info.size - info.end;
    if (get && !seen.found) {
        const std::string missing = "no record of key '" + std::string(key) + "'";
        if (damaged == 0) return Fail(kNoKey, missing);
        Fail(kDamaged, missing);
        return ReportDamageAt(info.headerCut, info.end, damaged);
    }
    if (get) {
        if (damaged > 0) ReportDamageAt(info.headerCut, info.end, damaged);
        return fflush(stdout) == 0 ? kOk : Fail(kNotWritten, "cannot write the value");
    }
    if (fflush(stdout) != 0) return Fail(kNotWritten, "cannot write the output");
    return damaged > 0 ? ReportDamageAt(info.headerCut, info.end, damaged) : kOk;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    char hex[5];
                    snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                }
        }
    }
    return out;
}

// Calls visit(key, value) for every record in file order.
template <typename Visit>
void ForEachRecord(DbTHandle* h, Visit visit) {
    static char key[65536], value[65536];
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
        int vlen = info.iRecLen - info.iKeyLen - 2;
        if (h->iKind == DBT_KIND_LEGACY) {
            memcpy(key, info.pKey, info.iKeyLen);
            memcpy(value, info.pValue, vlen);
        } else {
            DbmTGetData(h, key, info.iKeyLen);
            DbmTGetData(h, value, vlen);
        }
        visit(info, std::string_view(key, info.iKeyLen - 1), std::string_view(value, vlen));
    }
}

const char* KindName(int kind) {
    switch (kind) {
        case DBT_KIND_LEGACY:
            return "legacy (keyed record file)";
        case DBT_KIND_TAGGED:
            return "tagged";
        default:
            return "empty";
    }
}

int Info(DbTHandle* h, long damaged) {
    long records = 0;
    ForEachRecord(h, [&](const DbTRecordInfo&, std::string_view, std::string_view) { ++records; });
    printf("file: %s\nkind: %s\nrecords: %ld\nsize: %ld bytes\n", file, KindName(h->iKind), records,
           h->lFileSize);
    if (h->iKind == DBT_KIND_TAGGED) printf("header count: %ld\n", h->lRecCount);
    if (damaged > 0) {
        printf("damaged: at offset %ld, %ld bytes ignored\n", h->lImageLen, damaged);
        return ReportDamage(h, damaged);
    }
    printf("damaged: no\n");
    return kOk;
}

int List(DbTHandle* h, bool dump) {
    ForEachRecord(h, [&](const DbTRecordInfo& info, std::string_view key, std::string_view value) {
        if (dump)
            printf("L=%d K=%d key=\"%s\" value=\"%s\"\n", info.iRecLen, info.iKeyLen,
                   Escaped(key).c_str(), Escaped(value).c_str());
        else
            printf("%.*s\n", static_cast<int>(key.size()), key.data());
    });
    return kOk;
}

int Get(DbTHandle* h, const char* key, long damaged) {
    char* value = nullptr;
    DbTRecordInfo info;
    if (!FindTRecord(h, key, &info)) {
        const std::string missing = "no record of key '" + std::string(key) + "'";
        if (damaged == 0) return Fail(kNoKey, missing);
        Fail(kDamaged, missing);
        return ReportDamage(h, damaged);  // it may have been among the damaged bytes
    }
    int len = DbmTGetRecordV(h, key, &value, 0);
    fwrite(value, 1, len, stdout);
    PutMem(value);
    if (damaged > 0) ReportDamage(h, damaged);  // what was found stands before the damage
    return fflush(stdout) == 0 ? kOk : Fail(kNotWritten, "cannot write the value");
}

// Largest value that fits one record of key in this kind of file.
long MaxValue(const DbTHandle* h, const char* key) {
    long body = h->iKind == DBT_KIND_LEGACY ? long{DBM_MAX_BODY} : long{DBT_MAX_BODY};
    return body - 2 - static_cast<long>(strlen(key) + 1);
}

int Put(DbTHandle* h, const char* key, const char* arg) {
    if (!*key) return Fail(kUsage, "an empty key cannot be stored");
    if (strlen(key) > static_cast<size_t>(DBT_MAX_KEY))
        return Fail(kUsage,
                    "key too long (at most " + std::to_string(DBT_MAX_KEY) + " characters)");
    long max = MaxValue(h, key);
    std::string value;
    if (arg) {
        value = arg;
    } else {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, stdin)) > 0 &&
               value.size() <= static_cast<size_t>(max))
            value.append(buf, n);
        if (ferror(stdin)) return Fail(kUsage, "cannot read the value from standard input");
    }
    if (value.empty()) return Fail(kUsage, "an empty value cannot be stored");
    if (static_cast<long>(value.size()) > max)
        return Fail(kUsage,
                    "value too long (at most " + std::to_string(max) + " bytes with this key)");
    if (DbmTPutRecord(h, key, value.data(), static_cast<int>(value.size())) != 1) {
        fputc('\n', stderr);  // the library's write report has no line end
        return Fail(kNotWritten, "not changed");
    }
    return kOk;
}

int Delete(DbTHandle* h, const char* key) {
    DbTRecordInfo info;
    if (!FindTRecord(h, key, &info))
        return Fail(kNoKey, "no record of key '" + std::string(key) + "'");
    if (DbmTDeleteRecord(h, key) != 1) {
        fputc('\n', stderr);
        return Fail(kNotWritten, "not changed");
    }
    return kOk;
}

int Run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        fputs(kUsageText, stdout);
        return fflush(stdout) == 0 ? kOk : kNotWritten;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        printf("vdb (velko) %s\n", VELKO_PACKAGE_VERSION);
        return fflush(stdout) == 0 ? kOk : kNotWritten;
    }
    if (argc < 3) return Usage(argc < 2 ? "a command and a FILE are needed" : "a FILE is needed");
    const std::string_view command = argv[1];
    file = argv[2];
    struct Shape {
        std::string_view name;
        int minArgs, maxArgs;
        bool writes;
    };
    static constexpr Shape kCommands[] = {
        {"list", 0, 0, false},  {"get", 1, 1, false},  {"put", 1, 2, true},
        {"delete", 1, 1, true}, {"dump", 0, 0, false}, {"info", 0, 0, false},
    };
    const Shape* shape = nullptr;
    for (const Shape& s : kCommands)
        if (s.name == command) shape = &s;
    if (!shape) return Usage(("unknown command '" + std::string(command) + "'").c_str());
    int extra = argc - 3;
    if (extra < shape->minArgs || extra > shape->maxArgs)
        return Usage(("wrong number of arguments for '" + std::string(command) + "'").c_str());

    if (!*file) return Usage("FILE is empty");
    const std::string name = HandleName(file);
    if (name.size() > static_cast<size_t>(DBT_MAX_PATH))
        return Fail(kUsage,
                    "path too long (at most " + std::to_string(DBT_MAX_PATH - 2) + " characters)");
    // Asked here so that an unreadable file, or a FIFO or device in its
    // place, is reported at once, not after the library's ten tries.
    using Outcome = velko::UntrustedFile::Outcome;
    const velko::UntrustedFile f = velko::UntrustedFile::Open(file, velko::Links::kFollow);
    if (f.outcome() == Outcome::kNotRegular) return Fail(kNoFile, "not a regular file");
    if (!f && (f.outcome() != Outcome::kMissing || f.error() != ENOENT || command != "put"))
        return Fail(kNoFile, strerror(f.error()));
    if (command == "get" || command == "list") return OneShot(command == "get", argv[3]);

    // A change reloads the file under the writers' lock when another writer
    // replaced it since it was opened here.
    Database db(DbTOpen(name.c_str(), shape->writes ? 0 : DBT_NO_REFRESH));
    DbTHandle* h = db.get();
    if (!h) return Fail(kNoFile, "out of memory");
    const long damaged = DamagedBytes(h);
    const char* key = extra >= 1 ? argv[3] : nullptr;

    if (shape->writes && damaged > 0) {
        ReportDamage(h, damaged);
        return Fail(kDamaged, "not changed: writing would drop the damaged records");
    }
    int status;
    if (command == "info") {
        int shown = Info(h, damaged);
        if (fflush(stdout) != 0) return Fail(kNotWritten, "cannot write the output");
        return shown;
    }
    if (command == "get") return Get(h, key, damaged);
    if (command == "put") return Put(h, key, extra == 2 ? argv[4] : nullptr);
    if (command == "delete") return Delete(h, key);
    status = List(h, command == "dump");
    if (fflush(stdout) != 0) return Fail(kNotWritten, "cannot write the output");
    return damaged > 0 ? ReportDamage(h, damaged) : status;
}

}  // namespace

int main(int argc, char** argv) {
    EnsureStdStreams();
    return Run(argc, argv);
}
