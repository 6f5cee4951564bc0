// htmlnav.cpp - moving between help pages and files: loading, links,
// anchors and the history of moves.
#include <langinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "help/help.h"
#include "help/helpint.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "nls/nls.h"
#include "support/strings.h"

HtmlHistory History[HTML_MAX_HISTORY];
int HistoryI;
int TargetPos;
int flBuildingFile;

namespace {

HtmlPage* FirstPage(HtmlFile* file) {
    return file ? static_cast<HtmlPage*>(ListFindItemN(file->pPages, 1)) : nullptr;
}

HtmlFile* CurrentHtmlFile() {
    return CurrentFile >= 0 && CurrentFile < FileIndex ? aFile[CurrentFile] : nullptr;
}

// Sets and clears flBuildingFile around a load or a move.
class Building {
  public:
    Building() { flBuildingFile = 1; }
    ~Building() { flBuildingFile = 0; }
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
};

bool NamesUtf8(const char* name) {
    return name && (strcasestr(name, "UTF-8") || strcasestr(name, "utf8"));
}

// Whether output goes to a UTF-8 terminal: the locale's character set, or,
// when the program runs in the C locale (it set none, or the one the
// environment names is not installed), the environment's locale name.
bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    if (NamesUtf8(codeset)) return true;
    if (codeset && strcmp(codeset, "ANSI_X3.4-1968") != 0) return false;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (value && *value) return NamesUtf8(value);
    }
    return false;
}

}  // namespace

bool HtmlIsRemote(const char* reference) {
    return reference &&
           (strncasecmp(reference, "http://", 7) == 0 || strncasecmp(reference, "https://", 8) == 0);
}

int HtmlHelp(const char* reference, char* text) {
    if (!reference) return 0;
    HistoryI = 0;
    HtmlFile* file;
    {
        Building building;
        const int loaded = FileIndex;
        file = ParseHtmlFile(reference, text);
        // A file loaded before comes back at its first page; opened with an
        // anchor (the help of one menu of a program), it goes there as it
        // did the first time.
        const char* hash = strchr(reference, '#');
        if (file && FileIndex == loaded && hash && hash[1]) GoToTarget(hash + 1);
    }
    if (file) return 1;
    if (text)
        printf("Error reading HTML buffer\n");
    else
        printf("Error in reading HTML file %s\n", reference);
    return 0;
}

void SetHistory(void) {
    if (HistoryI >= HTML_MAX_HISTORY) return;
    History[HistoryI++] = HtmlHistory{CurrentFile, pCurrentPage, TargetPos};
}

void GoToTarget(const char* name) {
    if (!name) return;
    if (*name == '#') ++name;
    HtmlFile* file = CurrentHtmlFile();
    if (!file) return;
    // The lists are read node by node: following a target never disturbs a
    // walk of them that is in progress.
    for (ListNode* p = file->pPages->first; p; p = p->next) {
        auto* page = static_cast<HtmlPage*>(p->item);
        if (page->pName && strcmp(page->pName, name) == 0) {
            TargetPos = 0;
            SetHistory();
            pCurrentPage = page;
            return;
        }
        for (ListNode* l = page->pLinks->first; l; l = l->next) {
            HtmlLink* link = *static_cast<HtmlLink**>(l->item);
            if (link->iKind == HTML_LINK_NAME && link->pTarget && strcmp(link->pTarget, name) == 0) {
                SetHistory();
                pCurrentPage = page;
                TargetPos = link->iStart;
                return;
            }
        }
    }
}

void ProcessLink(HtmlLink* link) {
    if (!link || !link->pTarget) return;
    Building building;
    const char* target = link->pTarget;
    if (*target == '#') {
        GoToTarget(target);
        return;
    }
    HtmlFile* current = CurrentHtmlFile();
    const char* hash = strrchr(target, '#');
    if (hash && current) {
        const char* base = StripPath(current->pName);
        size_t n = static_cast<size_t>(hash - target);
        if (strncmp(base, target, n) == 0) {
            GoToTarget(hash);
            return;
        }
    }
    // "$$NAME.redirect" leads to the help text NAME of the help catalogue,
    // loaded the first time under that name.
    char* redirected = HtmlRedirectText(target);
    char name[NLS_TMPKEY_SIZE];
    char* resolved = nullptr;
    if (redirected) {
        snprintf(name, sizeof name, "%s", TmpKey);
        target = name;
    } else if ((resolved = HtmlResolveLink(current ? current->pName : nullptr, target))) {
        target = resolved;
    }
    // The change of file is a move like any other: back returns from it.
    const int before = HistoryI;
    const int fileBefore = CurrentFile;
    HtmlPage* pageBefore = pCurrentPage;
    SetHistory();
    HtmlFile* loaded = FindHtmlFile(target);
    if (loaded && loaded->pPages->count > 0) {
        pCurrentPage = FirstPage(loaded);
        PutMem(redirected);
        PutMem(resolved);
        return;
    }
    HtmlFile* file = ParseHtmlFile(target, redirected);
    PutMem(resolved);
    if (!file) {
        PutMem(redirected);
        CurrentFile = fileBefore;
        pCurrentPage = pageBefore;
        HistoryI = before;
        printf("Error in reading file %s\n", link->pTarget);
        return;
    }
    // The anchor of the new file is reached in the same move: one back
    // returns to where the link was.
    if (HistoryI > before + 1) HistoryI = before + 1;
}

char* HtmlResolveLink(const char* from, const char* target) {
    if (!target || !*target || *target == '/' || *target == '#' || HtmlIsRemote(target)) return nullptr;
    if (strncasecmp(target, "file://", 7) == 0) {
        if (target[7] == '/') return nullptr;
        target += 7;
    }
    if (strstr(target, "://")) return nullptr;
    const char* slash = from ? strrchr(from, '/') : nullptr;
    if (!slash) return nullptr;
    // "dir/sub/../x.html" and "dir/x.html" are one file, loaded once.
    const std::string joined = std::string(from, static_cast<size_t>(slash - from)) + "/" + target;
    return SaveStr("%s", std::filesystem::path(joined).lexically_normal().string().c_str());
}

void HtmlProcessLink(int offset) {
    if (flBuildingFile || FileIndex == 0 || !pCurrentPage || pCurrentPage->pLinks->count == 0) return;
    for (ListNode* l = pCurrentPage->pLinks->first; l; l = l->next) {
        HtmlLink* link = *static_cast<HtmlLink**>(l->item);
        if (link->iKind == HTML_LINK_HREF && link->iStart <= offset && offset < link->iEnd) {
            TargetPos = offset;
            ProcessLink(link);
            return;
        }
    }
}

int HtmlSetHistory(int how) {
    if (HistoryI == 0) return 0;
    if (how == 0) {
        HistoryI = 0;
        CurrentFile = 0;
        pCurrentPage = FirstPage(aFile[0]);
    } else if (how == -1) {
        const HtmlHistory& last = History[--HistoryI];
        CurrentFile = last.iFile;
        pCurrentPage = last.pPage;
    }
    return 1;
}

char* HtmlRedirectText(const char* text) {
    if (!text || !strstr(text, "$$")) return nullptr;
    size_t length = strlen(text);
    auto* buffer = static_cast<char*>(GetMem(std::max<size_t>(length, NLS_VALUE_SIZE)));
    if (!buffer) return nullptr;
    memcpy(buffer, text, length);
    if (!CheckForRedirect(buffer)) {
        PutMem(buffer);
        return nullptr;
    }
    return buffer;
}

char* HtmlTextForLocale(const char* text, int length) {
    if (!text || length < 0) return nullptr;
    const bool utf8 = LocaleIsUtf8();
    size_t wide = 0;
    if (utf8)
        for (int i = 0; i < length; ++i) wide += static_cast<unsigned char>(text[i]) >= 0x80;
    auto* out = static_cast<char*>(GetMem(static_cast<size_t>(length) + wide + 1));
    if (!out) return nullptr;
    char* o = out;
    for (int i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (utf8 && c >= 0x80) {
            // ISO 8859-1 is the first 256 code points of Unicode.
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(c);
        }
    }
    *o = '\0';
    return out;
}
