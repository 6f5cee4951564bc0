// transconf.cpp - the language of the run: the language table "trans.conf"
// (or message 999/1 of the English core catalogue), "LANG", and the
// catalogue files of the language (see nls.h).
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

namespace {

constexpr char kTransFile[] = "trans.conf";
constexpr char kLangNotSet[] = "___LANG_NOT_SET___";
constexpr char kFallbackLang[] = "en_US";
constexpr char kFallbackCatalogue[] = "en_US/CoreString";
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
    ErrorMsg(1, 0, "language table %s/%s: '%s' is no language name and is skipped", ToolDir(),
             kTransFile, lang.c_str());
    return false;
}

}  // namespace

char* ParseTransFile(const char* name) {
    if (!name) return nullptr;
    // Read as a file someone else could have put there: never blocking on
    // a FIFO, refusing anything but a regular file, and bounded.
    char* content = GetUntrustedFileContent(ToolDir(), name, kMaxTableFile, 1);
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
        ErrorMsg(1, 0, "language table %s/%s is longer than %d characters: the rest is ignored",
                 ToolDir(), name, NLS_TABLE_MAX);
    return SaveStr_(out.c_str());
}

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
    }
    std::string lang;
    if (!ts.table) {
        if (!pDrvCoreDB) pDrvCoreDB = ts.fallback = DbTOpen(kFallbackCatalogue, 0);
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
    // A relative tool directory is made "./..." so that the database takes
    // the path as it stands rather than as a name below the tool directory.
    std::string path = ToolDir();
    if (path[0] != '/' && path[0] != '.') path.insert(0, "./");
    path += "/db/";
    path += lang;
    path += '/';
    path += name;
    path += ".vdb";
    DbTHandle* h = DbTOpen(path.c_str(), flags);
    if (h && h->iKind == DBT_KIND_NEW && std::strncmp(lang, kFallbackLang, 5) == 0) {
        DbTClose(h);
        return nullptr;
    }
    return h;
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
