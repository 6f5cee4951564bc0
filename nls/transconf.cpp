// transconf.cpp - the language of the run: the language table "trans.conf"
// (or message 999/1 of the English core catalogue), "LANG", and the
// catalogue files of the language (see nls.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "memory/pool.h"
#include "nls/nls.h"
#include "nls/nlsstate.h"
#include "commands/fsutil.h"
#include "support/strings.h"
#include "support/messages.h"
#include "support/textfile.h"

char* pNLSLang = nullptr;

#ifndef VELKO_DATADIR
#define VELKO_DATADIR ""
#endif
const char* pNlsDataDir = VELKO_DATADIR[0] ? VELKO_DATADIR : nullptr;

namespace {

constexpr char kTransFile[] = "trans.conf";
constexpr char kLangNotSet[] = "___LANG_NOT_SET___";
constexpr char kFallbackLang[] = "en_US";
constexpr char kCoreName[] = "CoreString";
constexpr int kTableSet = 999;
constexpr int kTableNumber = 1;
// Longest word taken from the table as a language name (as the token
// scanner would give it).
constexpr size_t kMaxLangName = 127;
// Largest language table file read: far more than the normalised table
// (NLS_TABLE_MAX) can hold, comments included.
constexpr long kMaxTableFile = 1L << 20;

// The language table, read at most once for the run.
struct TableState {
    char* table = nullptr;         // normalised text (pool), or none
    bool read = false;             // ParseTransFile has been asked
    DbTHandle* fallback = nullptr; // the core catalogue opened for message 999/1
};
TableState ts;

const char* ToolDir() { return pToolPath && *pToolPath ? pToolPath : "."; }

// The library's data directory when it is set and is not the tool
// directory itself (which is searched first anyway), else none.
const char* SecondDir() {
    const char* data = pNlsDataDir;
    if (!data || !*data) return nullptr;
    struct stat a, b;
    if (stat(data, &a) != 0) return nullptr;
    if (stat(ToolDir(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return nullptr;
    return data;
}

// "<dir>/db/<lang>/<name>.vdb", a relative dir made "./..." so that the
// database takes the path as it stands rather than as a name below the
// tool directory.
std::string CataloguePath(const char* dir, const char* lang, const char* name) {
    std::string path = dir;
    if (path[0] != '/' && path[0] != '.') path.insert(0, "./");
    path += "/db/";
    path += lang;
    path += '/';
    path += name;
    path += ".vdb";
    return path;
}

// Catalogue name of language lang: the tool directory's file when it holds
// records, else the data directory's, else the tool directory's handle
// (kind 0, which picks up the file once it is made there).
DbTHandle* OpenSearched(const char* lang, const char* name, int flags) {
    DbTHandle* h = DbTOpen(CataloguePath(ToolDir(), lang, name).c_str(), flags);
    if (!h || h->iKind != DBT_KIND_NEW) return h;
    if (const char* data = SecondDir()) {
        DbTHandle* other = DbTOpen(CataloguePath(data, lang, name).c_str(), flags);
        if (other && other->iKind != DBT_KIND_NEW) {
            DbTClose(h);
            return other;
        }
        DbTClose(other);
    }
    return h;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The word at text, up to the next character of delimiters, at most
// kMaxLangName characters; leading delimiters are skipped.
std::string WordAt(const char* text, const char* delimiters) {
    while (*text && std::strchr(delimiters, *text)) ++text;
    size_t n = std::strcspn(text, delimiters);
    return std::string(text, n < kMaxLangName ? n : kMaxLangName);
}

// The default language named by a 'Default' line, or "" when there is none.
std::string DefaultLanguage(const char* table) {
    const char* p = std::strstr(table, "Default");
    if (!p) return "";
    p += sizeof "Default" - 1;
    if (*p == '\n') return "";
    p = std::strchr(p, ' ');
    if (!p) return "";
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\n' || *p == '\r') return "";
    return WordAt(p, " \t\r\n");
}

// The language the table maps search to; "" for no match, kFallbackLang
// for a match with no "=" before it.
std::string MatchLanguage(const char* table, const std::string& search) {
    const char* match = std::strstr(table, search.c_str());
    if (!match) return "";
    const char* eq = match;
    while (eq > table && *eq != '=') --eq;
    if (*eq != '=') return kFallbackLang;
    const char* line = eq;
    while (line > table && line[-1] != '\n') --line;
    std::string lang = WordAt(line, " =");
    return lang.empty() ? kFallbackLang : lang;
}

// A language name becomes a directory below db/ of the tool directory: a
// word with a "/", or "." or "..", would lead elsewhere and is no language.
// Such a word is skipped with a warning naming it; true for a usable word.
bool UsableLanguage(const std::string& lang) {
    if (lang.find('/') == std::string::npos && lang != "." && lang != "..") return true;
    ErrorMsg(ERRMSG_WARNING, 0, "language table %s/%s: '%s' is no language name and is skipped",
             ToolDir(), kTransFile, lang.c_str());
    return false;
}

}  // namespace

namespace {

// The normalised language table of dir/name (see ParseTransFile).
char* ParseTransFileIn(const char* dir, const char* name) {
    if (!name) return nullptr;
    // Read as a file someone else could have put there: never blocking on
    // a FIFO, refusing anything but a regular file, and bounded.
    char* content = GetUntrustedFileContent(dir, name, kMaxTableFile, ERRMSG_WARNING);
    if (!content) return nullptr;
    std::string out;
    const char* p = content;
    bool afterDefault = false;
    bool cut = false;
    while (*p && !cut) {
        if (IsSpace(*p)) {
            ++p;
        } else if (*p == '#') {
            p += std::strcspn(p, "\r\n");
        } else if (*p == '=') {
            if (out.size() + 2 > NLS_TABLE_MAX) {
                cut = true;
                break;
            }
            out += "= ";
            ++p;
            afterDefault = false;
        } else {
            const char* start = p;
            while (*p && !IsSpace(*p)) ++p;
            std::string_view word(start, static_cast<size_t>(p - start));
            const char* tail = (*p == '\n' || afterDefault) ? " \n" : " ";
            size_t tailLen = std::strlen(tail);
            if (out.size() + word.size() + tailLen > NLS_TABLE_MAX) {
                cut = true;
                break;
            }
            out += word;
            out += tail;
            afterDefault = word == "Default";
        }
    }
    PutMem(content);
    if (cut)
        ErrorMsg(ERRMSG_WARNING, 0,
                 "language table %s/%s is longer than %d characters: the rest is ignored", dir,
                 name, NLS_TABLE_MAX);
    return SaveStr_(out.c_str());
}

}  // namespace

char* ParseTransFile(const char* name) { return ParseTransFileIn(ToolDir(), name); }

char* GetDesiredNLSLang(void) {
    if (pNLSLang) return pNLSLang;
    const char* value = getenv("LANG");
    std::string search = " ";
    search += value ? value : kLangNotSet;
    search += ' ';
    size_t dot = search.find('.');
    if (dot != std::string::npos) search.resize(dot);

    if (!ts.read) {
        ts.read = true;
        ts.table = ParseTransFile(kTransFile);
        // An application without a table of its own takes the library's.
        if (!ts.table)
            if (const char* data = SecondDir()) ts.table = ParseTransFileIn(data, kTransFile);
    }
    std::string lang;
    if (!ts.table) {
        if (!pDrvCoreDB) pDrvCoreDB = ts.fallback = OpenSearched(kFallbackLang, kCoreName, 0);
        char* text = nullptr;
        if (pDrvCoreDB)
            text = NlsFetchString(pDrvCoreDB, nullptr, NLS_BY_NUMBER, kTableSet, kTableNumber);
        if (!text || text == NlsErrorText() || std::strcmp(text, "999_1") == 0) {
            lang = kFallbackLang;
        } else {
            ts.table = text;
        }
    }
    if (lang.empty()) {
        lang = MatchLanguage(ts.table, search);
        if (!lang.empty() && !UsableLanguage(lang)) lang.clear();
        if (lang.empty()) lang = DefaultLanguage(ts.table);
        if (!lang.empty() && !UsableLanguage(lang)) lang.clear();
        if (lang.empty()) lang = kFallbackLang;
    }
    pNLSLang = SaveStr_(lang.c_str());
    return pNLSLang;
}

DbTHandle* NlsOpenDB(const char* name, int flags) {
    if (!name) return nullptr;
    const char* lang = GetDesiredNLSLang();
    DbTHandle* h = OpenSearched(lang, name, flags);
    if (h && h->iKind == DBT_KIND_NEW && std::strncmp(lang, kFallbackLang, 5) == 0) {
        DbTClose(h);
        return nullptr;
    }
    return h;
}

DbTHandle* NlsOpenDBPath(const char* path, int flags) {
    if (!path || !*path) return nullptr;
    std::string file = path;
    if (file[0] != '/' && file[0] != '.') file.insert(0, "./");
    DbTHandle* h = DbTOpen(file.c_str(), flags);
    if (h && h->iKind == DBT_KIND_NEW) {
        DbTClose(h);
        return nullptr;
    }
    return h;
}

const char* NlsUseDataDirOf(const char* programDir) {
    std::string dir;
    if (programDir && *programDir) {
        dir = programDir;
    } else {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return pNlsDataDir;
        dir.assign(exe, static_cast<size_t>(n));
        dir.resize(dir.rfind('/') == 0 ? 1 : dir.rfind('/'));
    }
    dir += "/../share/velko";
    struct stat st;
    if (stat((dir + "/db").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        static std::string kept;  // one data directory for the run
        kept = dir;
        pNlsDataDir = kept.c_str();
    }
    return pNlsDataDir;
}

void NlsForgetLanguage() {
    if (ts.fallback) {
        if (pDrvCoreDB == ts.fallback) pDrvCoreDB = nullptr;
        DbTClose(ts.fallback);
    }
    PutMem(ts.table);
    ts = TableState();
    PutMem(pNLSLang);
    pNLSLang = nullptr;
}

void NlsReset(void) {
    NlsForgetLanguage();
    NlsCloseReferences();
}
