// vcat - makes, checks and reads translation catalogues.
//
//   vcat compile SOURCE OUTPUT.vdb   the source form (tools/catsource.h) into a
//                                    catalogue file, replaced whole or not at all
//   vcat check CATALOGUE REFERENCE   every message's printf conversions against
//                                    the same key of the reference (en_US)
//   vcat dump CATALOGUE              the source form on standard output
//
// A CATALOGUE or REFERENCE is a catalogue file when its name ends in ".vdb"
// or it begins with the tagged database's magic; anything else is a source.
// Catalogue files written by other programs in the record database's layout
// (tagged or legacy) are read the way the library reads them: the first
// record of a key counts.
//
// check reports, one line each with the key (and the source line): a text
// that must never be a format ("%n", unknown conversions), conversions that
// differ from the reference's, a message the reference lacks and one of the
// reference the catalogue lacks (but for the configuration set 999, the
// language table, which a catalogue may leave out). A catalogue named CoreString is also
// checked against the values with which the text menus and the help viewer
// format its messages, and must hold each of them.
//
// Exit status: 0 done (check: no fault), 1 check found faults or dump met a
// record it could not write exactly, 2 wrong use, 3 a file missing,
// unreadable, refused or not written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/dbt.h"
#include "nls/nlsformat.h"
#include "support/descriptors.h"
#include "support/untrusted.h"
#include "tools/catsource.h"

#ifndef VELKO_VERSION
#define VELKO_VERSION "unknown"
#endif

namespace {

enum Exit { kOk = 0, kFaults = 1, kUsage = 2, kFile = 3 };

constexpr int kConfigurationSet = 999;

constexpr char kUsageText[] =
    "usage: vcat compile SOURCE OUTPUT.vdb\n"
    "       vcat check CATALOGUE REFERENCE\n"
    "       vcat dump CATALOGUE\n"
    "       vcat --help | --version\n"
    "  compile  turn a catalogue source into a catalogue file\n"
    "  check    compare each message's printf conversions with the reference\n"
    "           catalogue's (normally en_US); report every difference\n"
    "  dump     write a catalogue (file or source) in source form\n"
    "A name ending in .vdb, or a file beginning with the database magic, is a\n"
    "catalogue file; anything else is a source:\n"
    "  $set N / N text / $quote C / $key NAME text / $ comment\n"
    "  escapes \\n \\t \\r \\b \\f \\v \\\\ \\\" \\ooo; a trailing backslash continues the line\n"
    "Character set: texts are bytes, stored and shown as the source holds them\n"
    "(no conversion); write a source in the character set its users' terminals\n"
    "use (the shipped catalogues are UTF-8, en_US plain ASCII)\n"
    "exit status: 0 done, 1 faults found, 2 wrong use, 3 file missing, refused or not written\n";

int Usage(const char* what) {
    fprintf(stderr, "vcat: %s\n%s", what, kUsageText);
    return kUsage;
}

int FileFault(const std::string& what) {
    fprintf(stderr, "vcat: %s\n", what.c_str());
    return kFile;
}

// Largest catalogue, source or compiled, that is read.
constexpr size_t kMaxCatalogue = 64u << 20;

// The whole file at path, opened as a file someone else could have put
// there (support/untrusted.h): a FIFO, device or directory is refused at
// once, and a file above kMaxCatalogue is refused instead of being read.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
    velko::UntrustedFile in = velko::UntrustedFile::Open(path.c_str(), velko::Links::kFollow);
    if (!in || !in.ReadAll(bytes, kMaxCatalogue)) {
        error = path + ": " + in.Reason();
        return false;
    }
    return true;
}

bool IsCompiled(const std::string& path, const std::string& bytes) {
    return (path.size() > 4 && path.compare(path.size() - 4, 4, ".vdb") == 0) ||
           bytes.compare(0, 5, "TVDBA") == 0;
}

// The handle name under which the database takes path as it stands.
std::string HandleName(const std::string& path) {
    return path[0] == '/' ? "/." + path : "./" + path;
}

// A loaded catalogue: its messages, and notes on records that the source
// form cannot hold exactly.
struct Catalogue {
    std::string file;
    std::vector<vcat::Message> messages;
    std::vector<std::string> inexact;
};

bool LoadCompiled(const std::string& path, Catalogue& cat, std::string& error) {
    DbTHandle* h = DbTOpen(HandleName(path).c_str(), DBT_NO_REFRESH);
    if (!h) {
        error = path + ": out of memory";
        return false;
    }
    if (h->flLoadFailed) {
        DbTClose(h);
        error = path + ": cannot be read";
        return false;
    }
    std::map<std::string, bool> seen;
    DbmDbLink* first = DbmTGetDbLinkList(h, "");
    for (DbmDbLink* l = first; l; l = l->pNext) {
        std::string key = l->pKey;
        std::string_view value(l->pValue, static_cast<size_t>(l->iValueLen));
        if (!seen.emplace(key, true).second) {
            cat.inexact.push_back(key + ": a later record of the same key is not read");
            continue;
        }
        size_t end = value.find('\0');
        if (end == std::string_view::npos)
            cat.inexact.push_back(key + ": the value has no end mark");
        else if (end + 1 != value.size())
            cat.inexact.push_back(key + ": bytes after the end mark are left out");
        cat.messages.push_back(vcat::Message{key, std::string(value.substr(0, end)), 0});
    }
    DbmFreeDbLinkList(first);
    bool damaged = h->pImage && h->lImageLen < h->lFileSize;
    DbTClose(h);
    if (damaged) cat.inexact.push_back("the file is damaged after its last sound record");
    return true;
}

bool Load(const std::string& path, Catalogue& cat, std::string& error) {
    cat.file = path;
    std::string bytes;
    if (!ReadWhole(path, bytes, error)) return false;
    if (IsCompiled(path, bytes)) return LoadCompiled(path, cat, error);
    return vcat::ReadCatalogueSource(bytes, path, cat.messages, error);
}

// Writes bytes as path: a new file beside it, renamed over it when complete.
bool WriteReplacing(const std::string& path, const std::string& bytes, std::string& error) {
    std::string tmp = path + ".vcat-new";
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": not written: " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    int saved = errno;
    bool ok = done == bytes.size() && fsync(fd) == 0;
    if (!ok && done == bytes.size()) saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        error = path + ": not written: " + std::strerror(saved);
    }
    return ok;
}

int Compile(const std::string& source, const std::string& output) {
    std::string bytes, error, image;
    std::vector<vcat::Message> messages;
    if (!ReadWhole(source, bytes, error)) return FileFault(error);
    if (!vcat::ReadCatalogueSource(bytes, source, messages, error)) return FileFault(error);
    if (!vcat::CatalogueImage(messages, image, error)) return FileFault(source + ": " + error);
    if (!WriteReplacing(output, image, error)) return FileFault(error);
    return kOk;
}

int Dump(const std::string& path) {
    Catalogue cat;
    std::string error;
    if (!Load(path, cat, error)) return FileFault(error);
    std::string text = vcat::WriteCatalogueSource(cat.messages);
    if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
        return FileFault("cannot write the output");
    for (const std::string& note : cat.inexact)
        fprintf(stderr, "vcat: %s: %s\n", path.c_str(), note.c_str());
    return cat.inexact.empty() ? kOk : kFaults;
}

// "25/1003" for a message key, the key in quotes otherwise.
std::string KeyName(const std::string& key) {
    int set, number;
    if (vcat::SplitMessageKey(key, set, number))
        return std::to_string(set) + "/" + std::to_string(number);
    return "\"" + key + "\"";
}

// A signature in words: "(int, string)".
std::string Describe(const std::string& sig) {
    std::string out = "(";
    for (size_t i = 0; i < sig.size(); ++i) {
        if (i) out += ", ";
        switch (sig[i]) {
            case 'i': out += "int"; break;
            case 'l': out += "long"; break;
            case 'q': out += "long long"; break;
            case 'j': out += "intmax_t"; break;
            case 'z': out += "size_t"; break;
            case 't': out += "ptrdiff_t"; break;
            case 'd': out += "double"; break;
            case 'D': out += "long double"; break;
            case 's': out += "string"; break;
            case 'p': out += "pointer"; break;
            case 'C': out += "wide character"; break;
            case 'S': out += "wide string"; break;
            default: out += sig[i];
        }
    }
    return out + ")";
}

// Messages of the configuration set 999 (the language table) need no
// translation; the shipped catalogues all hold the same table, but a
// catalogue may leave it out.
bool IsConfiguration(const std::string& key) {
    int set, number;
    return vcat::SplitMessageKey(key, set, number) && set == kConfigurationSet;
}

bool IsCoreFile(const std::string& path) {
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    return base.compare(0, 10, "CoreString") == 0 && (base.size() == 10 || base[10] == '.');
}

class Checker {
  public:
    explicit Checker(const Catalogue& cat) : cat_(cat) {}
    void Fault(const vcat::Message* m, const std::string& key, const std::string& what) {
        std::string where = cat_.file;
        if (m && m->line) where += ":" + std::to_string(m->line);
        fprintf(stderr, "vcat: %s: %s: %s\n", where.c_str(), KeyName(key).c_str(), what.c_str());
        ++faults_;
    }
    int faults() const { return faults_; }

  private:
    const Catalogue& cat_;
    int faults_ = 0;
};

int Check(const std::string& catalogue, const std::string& reference) {
    Catalogue cat, ref;
    std::string error;
    if (!Load(catalogue, cat, error) || !Load(reference, ref, error)) return FileFault(error);
    std::map<std::string, const vcat::Message*> inRef, inCat;
    for (const vcat::Message& m : ref.messages) inRef.emplace(m.key, &m);
    for (const vcat::Message& m : cat.messages) inCat.emplace(m.key, &m);
    std::map<std::string, std::string> core;
    if (IsCoreFile(catalogue))
        for (const NlsCoreMessage& m : NlsCoreMessages())
            core.emplace(std::to_string(m.set) + "_" + std::to_string(m.number), m.values);

    Checker check(cat);
    for (const vcat::Message& m : cat.messages) {
        std::string sig, why;
        if (!NlsFormatSignature(m.text, sig, &why)) {
            check.Fault(&m, m.key, "never usable as a format: " + why);
            continue;
        }
        auto c = core.find(m.key);
        if (c != core.end()) {
            std::string want;
            (void)NlsFormatSignature(c->second, want);
            if (sig != want)
                check.Fault(&m, m.key, "conversions " + Describe(sig) +
                                           " do not match the values the program passes " +
                                           Describe(want));
        }
        auto r = inRef.find(m.key);
        if (r == inRef.end()) {
            check.Fault(&m, m.key, "not in the reference " + reference);
            continue;
        }
        std::string refSig;
        if (!NlsFormatSignature(r->second->text, refSig, &why)) {
            check.Fault(&m, m.key, "the reference's text is never usable as a format: " + why);
            continue;
        }
        if (sig != refSig)
            check.Fault(&m, m.key, "conversions " + Describe(sig) + " do not match the reference's " +
                                       Describe(refSig));
    }
    for (const vcat::Message& m : ref.messages)
        if (!inCat.count(m.key) && !IsConfiguration(m.key))
            check.Fault(nullptr, m.key, "missing (the reference has it)");
    for (const auto& [key, values] : core)
        if (!inCat.count(key) && !inRef.count(key) && !IsConfiguration(key))
            check.Fault(nullptr, key, "missing (the program fetches it)");
    for (const std::string& note : cat.inexact)
        fprintf(stderr, "vcat: %s: %s\n", catalogue.c_str(), note.c_str());
    return check.faults() ? kFaults : kOk;
}

}  // namespace

int main(int argc, char** argv) {
    EnsureStdStreams();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        fputs(kUsageText, stdout);
        return kOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        printf("vcat (velko) %s\n", VELKO_VERSION);
        return kOk;
    }
    if (argc < 2) return Usage("a command is needed");
    std::string_view command = argv[1];
    for (int i = 2; i < argc; ++i)
        if (!*argv[i]) return Usage("an empty file name");
    if (command == "compile") {
        if (argc != 4) return Usage("compile takes SOURCE and OUTPUT");
        return Compile(argv[2], argv[3]);
    }
    if (command == "check") {
        if (argc != 4) return Usage("check takes CATALOGUE and REFERENCE");
        return Check(argv[2], argv[3]);
    }
    if (command == "dump") {
        if (argc != 3) return Usage("dump takes CATALOGUE");
        return Dump(argv[2]);
    }
    return Usage(("unknown command " + std::string(command)).c_str());
}
