// vdb - look into and change record database files of both kinds: tagged
// files and the older keyed record files (legacy). A FILE is a path; writing
// keeps the file's kind, and a new file is made tagged (load writes the kind
// its dump or --format says).
//
// Exit status: 0 done, 1 no record of the key, 2 wrong use, 3 the file is
// missing or cannot be read, 4 the file is damaged, 5 the change could not
// be written (the file is then as it was), or the output could not be.
//
// The dump: a tagged file's header filler on a first line, then one line a
// record in file order; load writes FILE anew from that text:
//   header fill="\x67\xC6\x69\x73\x51\xFF\x4A\xEC"
//   L=6 K=3 key="ab" value="X"
// Between the quotes a byte stands for itself, except the backslash (\\),
// the double quote (\"), line feed, tab and carriage return (\n \t \r)
// and every other byte outside the printable ASCII range (\xHH): so a dump
// carries any key and value both ways, and plain text reads as it is. load
// takes the key and value as they are written and counts L and K itself (an
// edited value needs no new lengths); it also takes raw bytes between the
// quotes, and blank lines. A file rebuilt from the dump of a sound file equals it byte for
// byte: load writes the records in the dump's order as they stand (an
// earlier record of a key is kept, not replaced) and the header filler the
// dump shows. The kind written is --format's; without it a dump that begins
// with a header line makes a tagged file, any other a legacy one (an empty
// dump: an empty file, which is a new database).
//
// One lookup (get) or one listing (list) reads the file where it lies: it
// is mapped read-only and walked once, with the damage rules of db/dbt.h,
// without the copy into the pool and the lookup index that a handle
// builds for many lookups. The other commands go through a handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
    "  load FILE [--format tagged|legacy]\n"
    "                         FILE anew from a dump on standard input\n"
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

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of Escaped: the quoted text that begins at text[*pos] (on its
// opening '"') into *out; *pos then stands after the closing '"'. False,
// with *why set, for an unknown escape or a missing closing quote.
bool Unescaped(std::string_view text, size_t* pos, std::string* out, std::string* why) {
    size_t i = *pos + 1;
    out->clear();
    while (i < text.size() && text[i] != '"') {
        char c = text[i++];
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (i >= text.size()) break;
        switch (char e = text[i++]) {
            case '\\':
            case '"':
                *out += e;
                break;
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'r':
                *out += '\r';
                break;
            case 'x': {
                int hi = i < text.size() ? HexDigit(text[i]) : -1;
                int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    *why = "\\x needs two hexadecimal digits";
                    return false;
                }
                *out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                *why = "unknown escape (\\\\ \\\" \\n \\t \\r \\xHH are known)";
                return false;
        }
    }
    if (i >= text.size()) {
        *why = "a quoted text is not closed";
        return false;
    }
    *pos = i + 1;
    return true;
}

// Calls visit(record, key, value) for every record in file order, the key
// without its zero byte.
template <typename Visit>
void ForEachRecord(DbTHandle* h, Visit visit) {
    DbTRecord r;
    for (auto* p = DbTNextRecord(h, &r, 0); p; p = DbTNextRecord(h, &r, 1))
        visit(r, std::string_view(r.pKey, r.iKeyLen - 1), std::string_view(r.pValue, r.iValueLen));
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
    ForEachRecord(h, [&](const DbTRecord&, std::string_view, std::string_view) { ++records; });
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

// The header filler of a tagged image: the bytes after the count's zero
// byte, up to the end of the header.
std::string_view HeaderFill(const DbTHandle* h) {
    long end = std::min<long>(h->lImageLen, DBT_HEADER_LEN);
    for (long i = 6; i < end; ++i)
        if (h->pImage[i] == '\0') return std::string_view(h->pImage + i + 1, end - i - 1);
    return {};
}

int List(DbTHandle* h, bool dump) {
    if (dump && h->iKind == DBT_KIND_TAGGED && h->pImage)
        printf("header fill=\"%s\"\n", Escaped(HeaderFill(h)).c_str());
    ForEachRecord(h, [&](const DbTRecord& r, std::string_view key, std::string_view value) {
        if (dump)
            printf("L=%d K=%d key=\"%s\" value=\"%s\"\n", r.iRecLen, r.iKeyLen,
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

// ---- load ------------------------------------------------------------------

// What a dump holds: the header filler, when it has a header line, and the
// records in order.
struct Dump {
    bool header = false;
    std::string fill;
    struct Record {
        std::string key, value;
    };
    std::vector<Record> records;
};

// Skips blanks and tabs from *pos on; true when any were there.
bool SkipBlanks(std::string_view line, size_t* pos) {
    size_t start = *pos;
    while (*pos < line.size() && (line[*pos] == ' ' || line[*pos] == '\t')) ++*pos;
    return *pos > start;
}

// The field name= with its quoted text at *pos, into *out.
bool QuotedField(std::string_view line, size_t* pos, std::string_view name, std::string* out,
                 std::string* why) {
    const std::string opening = std::string(name) + "=\"";
    if (line.substr(*pos, opening.size()) != opening) {
        *why = opening + "...\" expected";
        return false;
    }
    *pos += name.size() + 1;
    return Unescaped(line, pos, out, why);
}

// An optional length field NAME=digits and the blanks after it.
void SkipLength(std::string_view line, size_t* pos, char name) {
    size_t i = *pos;
    if (i + 1 >= line.size() || line[i] != name || line[i + 1] != '=') return;
    i += 2;
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i > digits && SkipBlanks(line, &i)) *pos = i;
}

// One line of a dump into *dump; false with *why set when it is not one.
bool ParseLine(std::string_view line, bool first, Dump* dump, std::string* why) {
    size_t pos = 0;
    SkipBlanks(line, &pos);
    if (line.substr(pos, 6) == "header") {
        if (!first) {
            *why = "the header line must come first";
            return false;
        }
        pos += 6;
        if (!SkipBlanks(line, &pos)) {
            *why = "fill=\"...\" expected after header";
            return false;
        }
        if (!QuotedField(line, &pos, "fill", &dump->fill, why)) return false;
        dump->header = true;
    } else {
        SkipLength(line, &pos, 'L');
        SkipLength(line, &pos, 'K');
        Dump::Record r;
        if (!QuotedField(line, &pos, "key", &r.key, why)) return false;
        if (!SkipBlanks(line, &pos)) {
            *why = "value=\"...\" expected after the key";
            return false;
        }
        if (!QuotedField(line, &pos, "value", &r.value, why)) return false;
        dump->records.push_back(std::move(r));
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r'))
        ++pos;
    if (pos < line.size()) {
        *why = "text after the last field";
        return false;
    }
    return true;
}

// Reads the dump on standard input; a status other than kOk, said, when it
// cannot be read or is not a dump (the database is not touched then).
int ReadDump(Dump* dump) {
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
    if (ferror(stdin)) return Fail(kUsage, "cannot read the dump from standard input");
    std::string_view rest = text;
    bool first = true;
    for (long number = 1; !rest.empty(); ++number) {
        size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::string why;
        if (!ParseLine(line, first, dump, &why))
            return Fail(kUsage, "line " + std::to_string(number) + " of the dump: " + why);
        first = false;
    }
    return kOk;
}

// Writes FILE anew from the dump on standard input, as kind (or the dump's
// own kind when kind is empty).
int Load(const std::string& name, std::string_view kind) {
    Dump dump;
    if (int status = ReadDump(&dump); status != kOk) return status;
    const bool tagged = kind.empty() ? dump.header : kind == "tagged";
    const long maxBody = tagged ? long{DBT_MAX_BODY} : long{DBM_MAX_BODY};
    for (size_t i = 0; i < dump.records.size(); ++i) {
        const Dump::Record& r = dump.records[i];
        const std::string which = "record " + std::to_string(i + 1) + " of the dump: ";
        if (r.key.size() > static_cast<size_t>(DBT_MAX_KEY))
            return Fail(kUsage, which + "key too long (at most " + std::to_string(DBT_MAX_KEY) +
                                    " characters)");
        if (static_cast<long>(r.key.size() + r.value.size()) + 3 > maxBody)
            return Fail(kUsage, which + "record too long for a " +
                                    (tagged ? "tagged" : "legacy") + " file (a body of at most " +
                                    std::to_string(maxBody) + " bytes)");
    }
    Database db(DbTOpen(name.c_str(), DBT_NO_REFRESH | DBT_NO_ARCHIVE));
    DbTHandle* h = db.get();
    if (!h) return Fail(kNotWritten, "out of memory");
    DbTResetImage(h, tagged ? DBT_KIND_TAGGED : DBT_KIND_LEGACY, dump.fill.data(),
                  tagged && dump.header ? static_cast<int>(dump.fill.size()) : 0);
    for (const Dump::Record& r : dump.records)
        if (!DbmTAppendRecord(h, r.key.data(), static_cast<int>(r.key.size()), r.value.data(),
                              static_cast<int>(r.value.size())))
            return Fail(kNotWritten, "out of memory: not changed");
    if (DbmTArchiveDb(h) != 1) {
        fputc('\n', stderr);  // the library's write report has no line end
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
        {"load", 0, 2, true},
    };
    const Shape* shape = nullptr;
    for (const Shape& s : kCommands)
        if (s.name == command) shape = &s;
    if (!shape) return Usage(("unknown command '" + std::string(command) + "'").c_str());
    int extra = argc - 3;
    if (extra < shape->minArgs || extra > shape->maxArgs)
        return Usage(("wrong number of arguments for '" + std::string(command) + "'").c_str());

    std::string_view format;
    if (command == "load" && extra > 0) {
        if (extra != 2 || std::string_view(argv[3]) != "--format")
            return Usage("load takes only --format tagged|legacy");
        format = argv[4];
        if (format != "tagged" && format != "legacy")
            return Usage(("unknown format '" + std::string(format) + "'").c_str());
    }

    if (!*file) return Usage("FILE is empty");
    const std::string name = HandleName(file);
    if (name.size() > static_cast<size_t>(DBT_MAX_PATH))
        return Fail(kUsage,
                    "path too long (at most " + std::to_string(DBT_MAX_PATH - 2) + " characters)");
    // Asked here so that an unreadable file, or a FIFO or device in its
    // place, is reported at once, not after the library's ten tries. A
    // missing file is a new database for the commands that write.
    using Outcome = velko::UntrustedFile::Outcome;
    const velko::UntrustedFile f = velko::UntrustedFile::Open(file, velko::Links::kFollow);
    if (f.outcome() == Outcome::kNotRegular) return Fail(kNoFile, "not a regular file");
    if (!f && (f.outcome() != Outcome::kMissing || f.error() != ENOENT || !shape->writes ||
               command == "delete"))
        return Fail(kNoFile, strerror(f.error()));
    if (command == "get" || command == "list") return OneShot(command == "get", argv[3]);
    // The whole file is replaced: damage in it does not stop the load.
    if (command == "load") return Load(name, format);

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
