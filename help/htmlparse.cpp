// htmlparse.cpp - help files read into the viewer's model: the file table,
// pages, head and body node lists, links; entities decoded in place.
#include <cstdio>
#include <cstring>
#include <optional>

#include "help/help.h"
#include "help/helpint.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"

HtmlFile* aFile[HTML_MAX_FILES];
int FileIndex;
int CurrentFile;
HtmlPage* pCurrentPage;

const char HTMLKeys[] =
    ",nbsp;,iexcl;,cent;,pound;,curren;,yen;,brvbar;,sect;,uml;,copy;,ordf;,laquo;,not;,shy;,"
    "reg;,macr;,deg;,plusmn;,sup2;,sup3;,acute;,micro;,para;,middot;,cedil;,sup1;,ordm;,raquo;,"
    "frac14;,frac12;,frac34;,iquest;,Agrave;,Aacute;,Acirc;,Atilde;,Auml;,Aring;,AElig;,Ccedil;,"
    "Egrave;,Eacute;,Ecirc;,Euml;,Igrave;,Iacute;,Icirc;,Iuml;,ETH;,Ntilde;,Ograve;,Oacute;,"
    "Ocirc;,Otilde;,Ouml;,times;,Oslash;,Ugrave;,Uacute;,Ucirc;,Uuml;,Yacute;,THORN;,szlig;,"
    "agrave;,aacute;,acirc;,atilde;,auml;,aring;,aelig;,ccedil;,egrave;,eacute;,ecirc;,euml;,"
    "igrave;,iacute;,icirc;,iuml;,eth;,ntilde;,ograve;,oacute;,ocirc;,otilde;,ouml;,divide;,"
    "oslash;,ugrave;,uacute;,ucirc;,uuml;,yacute;,thorn;,yuml;,";

// Name lengths with their ";", in the order of HTMLKeys.
const unsigned char HTMLKeySizes[96] = {
    5, 6, 5, 6, 7, 4, 7, 5, 4, 5, 5, 6, 4, 4, 4, 5, 4, 7, 5, 5, 6, 6, 5, 7,
    6, 5, 5, 6, 7, 7, 7, 7, 7, 7, 6, 7, 5, 6, 6, 7, 7, 7, 6, 5, 7, 7, 6, 5,
    4, 7, 7, 7, 6, 7, 5, 6, 7, 7, 7, 6, 5, 7, 6, 6, 7, 7, 6, 7, 5, 6, 6, 7,
    7, 7, 6, 5, 7, 7, 6, 5, 4, 7, 7, 7, 6, 7, 5, 7, 7, 7, 7, 6, 5, 7, 6, 5};

const unsigned char HTMLChars[96] = {
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

namespace {

// Sections ParseHtmlFile acts on, in the order of kFileTags.
constexpr char kFileTags[] = ",html,head,body,/html,";
enum FileTag { kTagHtml = 1, kTagHead = 2, kTagBody = 3 };

constexpr char kLinkAttributes[] = ",name,href,";
enum LinkAttribute { kAttrName = 1, kAttrHref = 2 };

constexpr char kPageMarker[] = "page=\"";
constexpr char kSkipPage[] = "SkipPage";
// Longest entity name with its ";" that is looked up: the ";" must come
// within this many characters of the "&".
constexpr int kEntityReach = 15;

bool IsSpace(char c) {
    return velko::IsAsciiSpace(static_cast<unsigned char>(c));
}

// Tags that sit inside a line of text: a blank written between them and the
// text beside them is part of the text.
bool IsInlineTag(const char* name) {
    return HtmlTagIs(name, "b") || HtmlTagIs(name, "/b") || HtmlTagIs(name, "font") ||
           HtmlTagIs(name, "/font") || HtmlTagIs(name, "a") || HtmlTagIs(name, "/a");
}

// Splits tag text into its name and attribute text: leading white space is
// skipped, the white space after the name becomes an end mark.
void SplitTag(char* tag, char** name, char** attributes) {
    while (IsSpace(*tag)) ++tag;
    *name = tag;
    while (*tag && !IsSpace(*tag)) ++tag;
    if (*tag) *tag++ = '\0';
    *attributes = tag;
}

// The entity at p ("&..."): its character in *out and the text after it in
// *next; false when p is no entity here.
bool DecodeEntity(char* p, unsigned char* out, char** next) {
    if (p[1] == '#' && p[2] >= '0' && p[2] <= '9') {
        unsigned value = 0;
        char* q = p + 2;
        for (; *q >= '0' && *q <= '9'; ++q) value = (value * 10 + static_cast<unsigned>(*q - '0')) & 0xFF;
        // The ";" that closes the entity is skipped with what stands before it,
        // as long as it belongs to the same word: a missing ";" must not take
        // the rest of the file with it.
        char* end = q;
        while (*end && *end != ';' && *end != '<' && *end != '&' && !IsSpace(*end)) ++end;
        *next = *end == ';' ? end + 1 : q;
        *out = static_cast<unsigned char>(value);
        return true;
    }
    if (strncasecmp(p + 1, "quot;", 5) == 0) {
        *out = '"';
        *next = p + 6;
        return true;
    }
    int semicolon = 0;
    for (int i = 1; i <= kEntityReach && p[i]; ++i) {
        if (p[i] == ';') {
            semicolon = i;
            break;
        }
    }
    if (semicolon < 2) return false;
    char name[kEntityReach + 2];
    memcpy(name, p + 1, static_cast<size_t>(semicolon));
    name[semicolon] = '\0';
    if (strchr(name, ',')) return false;
    int k = FindToken(name, HTMLKeys);
    if (k < 1) return false;
    *out = HTMLChars[k - 1];
    *next = p + 1 + semicolon;
    return true;
}

// Releases what of list is not in store: its nodes with their items, and its
// head.
void DropList(ListHead* list, const HtmlStore* store) {
    if (!list) return;
    for (ListNode* n = list->first; n;) {
        ListNode* next = n->next;
        if (!HtmlStoreHolds(store, n)) {
            PutMem(n->item);
            PutMem(n);
        }
        n = next;
    }
    if (!HtmlStoreHolds(store, list)) PutMem(list);
}

// Releases a node list with the links and tables its nodes hold.
void DropNodes(ListHead* list, const HtmlStore* store) {
    if (!list) return;
    for (ListNode* n = list->first; n; n = n->next) {
        auto* node = static_cast<HtmlNode*>(n->item);
        if (HtmlTagIs(node->pName, "a")) {
            if (!HtmlStoreHolds(store, node->pLink)) PutMem(node->pLink);
        } else if (HtmlTagIs(node->pName, "fitab") && node->iLength == HTML_NODE_MEASURED) {
            for (void* record : {static_cast<void*>(node->pTable->pRowHeights),
                                 static_cast<void*>(node->pTable->pColWidths), static_cast<void*>(node->pTable)})
                if (!HtmlStoreHolds(store, record)) PutMem(record);
        }
    }
    DropList(list, store);
}

// Releases a file and all it holds, its store included; its text only when
// the file owns it.
void DropFile(HtmlFile* file, bool ownText, HtmlStore* store) {
    for (ListNode* n = file->pPages->first; n; n = n->next) {
        auto* page = static_cast<HtmlPage*>(n->item);
        DropNodes(page->pHead, store);
        DropNodes(page->pBody, store);
        DropList(page->pLinks, store);
        if (!HtmlStoreHolds(store, page->pText)) PutMem(page->pText);
    }
    DropList(file->pPages, store);
    if (ownText) PutMem(file->pContent);
    PutMem(file->pName);
    PutMem(file);
    HtmlStoreRelease(store);
}

// Files whose text the file record owns (read from disk), by slot.
bool ownsText[HTML_MAX_FILES];
// The store of each file, by slot; the next free slot's while a file loads.
HtmlStore stores[HTML_MAX_FILES];

// Makes pHtmlStore a file's store while the file is loaded.
class Loading {
  public:
    explicit Loading(HtmlStore* store) : saved_(pHtmlStore) { pHtmlStore = store; }
    ~Loading() { pHtmlStore = saved_; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

  private:
    HtmlStore* saved_;
};

HtmlPage* AddPage(HtmlFile* file, char* name) {
    HtmlPage page{};
    page.pName = name;
    page.pHead = HtmlNewList();
    page.pBody = HtmlNewList();
    page.pLinks = HtmlNewList();
    auto* added = page.pHead && page.pBody && page.pLinks
                      ? static_cast<HtmlPage*>(HtmlPushItem(file->pPages, &page, sizeof page))
                      : nullptr;
    if (!added) {
        DropList(page.pHead, pHtmlStore);
        DropList(page.pBody, pHtmlStore);
        DropList(page.pLinks, pHtmlStore);
    }
    return added;
}

// An html tag: a skipped section, a new page, or the current page going on.
void OpenHtmlSection(HtmlFile* file, char* attributes, HtmlPage** current) {
    if (StrStr(attributes, kSkipPage)) {
        char* end = StrCaseStr(file->pCursor, "/HTML");
        char* close = end ? strchr(end, '>') : nullptr;
        // A skipped section without its end tag runs to the end of the file.
        file->pCursor = close ? close + 1 : file->pCursor + strlen(file->pCursor);
        return;
    }
    char* marker = StrCaseStr(attributes, kPageMarker);
    if (!marker && *current) return;
    char* name = nullptr;
    if (marker) {
        name = marker + sizeof kPageMarker - 1;
        char* quote = strchr(name, '"');
        if (quote) *quote = '\0';
    }
    if (HtmlPage* page = AddPage(file, name)) *current = page;
}

// The file's html sections into its pages: head and body sections parsed,
// everything else skipped.
void ReadSections(HtmlFile* file) {
    HtmlPage* current = nullptr;
    for (char* tag = GetKeyWord(file); tag; tag = GetKeyWord(file)) {
        char* tagName;
        char* attributes;
        SplitTag(tag, &tagName, &attributes);
        switch (FindTokenC(strchr(tagName, ',') ? "" : tagName, kFileTags)) {
            case kTagHtml:
                OpenHtmlSection(file, attributes, &current);
                break;
            case kTagHead:
                if (current && current->pHead->count == 0) ParseHtml(file, current->pHead, "head");
                break;
            case kTagBody:
                if (current) ParseHtml(file, current->pBody, "body");
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool HtmlTagIs(const char* name, const char* tag) {
    return name && strcasecmp(name, tag) == 0;
}

char* GetKeyWord(HtmlFile* file) {
    if (!file || !file->pCursor) return nullptr;
    char* open = strchr(file->pCursor, '<');
    if (!open) return nullptr;
    *open = '\0';
    char* close = strchr(open + 1, '>');
    if (!close) {
        file->pCursor = open + 1 + strlen(open + 1);
        return nullptr;
    }
    *close = '\0';
    file->pCursor = close + 1;
    return open + 1;
}

void AddAtribute(ListHead* list, char* name, char* text) {
    if (!list) return;
    HtmlNode node{};
    node.pName = name;
    node.pText = text;
    node.iLength = text ? static_cast<int>(strlen(text)) : 0;
    auto* added = static_cast<HtmlNode*>(HtmlPushItem(list, &node, sizeof node));
    if (!added || !HtmlTagIs(name, "a")) return;

    auto* link = static_cast<HtmlLink*>(HtmlTake(sizeof(HtmlLink)));
    if (!link) {
        // The tag stays without its link; the layout treats it as ignored.
        added->pName = nullptr;
        added->pText = nullptr;
        added->iLength = 0;
        return;
    }
    const char* delimiters = " \t\n\r";
    for (char* word = GetTokenParse(text, delimiters); word; word = GetTokenParse(nullptr, delimiters)) {
        char* equals = strchr(word, '=');
        if (!equals) continue;
        *equals = '\0';
        char* value = equals + 1;
        if (*value == '"') ++value;
        if (char* quote = strchr(value, '"')) *quote = '\0';
        switch (FindTokenC(word, kLinkAttributes)) {
            case kAttrName:
                link->pTarget = value;
                link->iKind = HTML_LINK_NAME;
                break;
            case kAttrHref:
                link->pTarget = value;
                link->iKind = HTML_LINK_HREF;
                break;
            default:
                break;
        }
    }
    added->pLink = link;
}

void ParseHtml(HtmlFile* file, ListHead* list, const char* section) {
    if (!file || !file->pCursor) return;
    char* p = file->pCursor;
    char* run = nullptr;    // start of the open text run
    char* out = nullptr;    // where the run's next character goes
    bool inBlank = false;   // the run's last character is white space
    // White space seen after an inline tag, before any text: it becomes one
    // blank in front of the next run, so 'a <b>b</b> c' keeps its blanks.
    char* pendingBlank = nullptr;
    bool afterInline = false;
    bool lastRunBlank = true;  // the previous run ended in white space (or none yet)

    auto put = [&](char c, char* at) {
        if (!run) {
            if (pendingBlank && !lastRunBlank) {
                run = out = pendingBlank;
                *out++ = *pendingBlank;
            } else {
                run = out = at;
            }
            pendingBlank = nullptr;
        }
        *out++ = c;
        inBlank = IsSpace(c);
    };
    auto endRun = [&]() {
        if (!run) return;
        *out = '\0';
        lastRunBlank = inBlank;
        AddAtribute(list, nullptr, run);
        run = out = nullptr;
        inBlank = false;
    };

    while (*p) {
        char c = *p;
        if (IsSpace(c)) {
            if (run) {
                if (!inBlank) put(c, p);
            } else if (afterInline && !pendingBlank) {
                pendingBlank = p;
            }
            ++p;
            continue;
        }
        if (c == '&') {
            unsigned char ch;
            char* next;
            if (DecodeEntity(p, &ch, &next)) {
                put(static_cast<char>(ch), p);
                p = next;
            } else {
                if (run) put(c, p);
                ++p;
            }
            continue;
        }
        if (c == '<') {
            endRun();
            char* blank = pendingBlank;
            pendingBlank = nullptr;
            char* tag = p + 1;
            char* close = strchr(tag, '>');
            if (close) {
                *close = '\0';
                p = close + 1;
            } else {
                p = tag + strlen(tag);
            }
            char* name;
            char* attributes;
            SplitTag(tag, &name, &attributes);
            if (name[0] == '/' && strcasecmp(name + 1, section) == 0) {
                file->pCursor = p;
                return;
            }
            // Between two inline tags ('</b> <a ...>') the blank is a text of
            // its own.
            if (blank && !lastRunBlank && name[0] != '/' && IsInlineTag(name)) {
                blank[1] = '\0';
                AddAtribute(list, nullptr, blank);
                lastRunBlank = true;
            }
            AddAtribute(list, name, attributes);
            afterInline = IsInlineTag(name);
            if (!afterInline) lastRunBlank = true;
            continue;
        }
        put(c, p);
        ++p;
    }
    // A run still open at the end of the text is not kept.
    file->pCursor = p;
}

HtmlFile* FindHtmlFile(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < FileIndex; ++i) {
        if (aFile[i] && strcmp(aFile[i]->pName, name) == 0) {
            CurrentFile = i;
            return aFile[i];
        }
    }
    return nullptr;
}

// Largest help file loaded: a file above it is refused whole. A loaded file
// holds about six bytes of memory for each of its bytes, so the largest one
// takes under a gigabyte; help files of 50 MB, far beyond any shipped, load.
constexpr long kMaxHelpFile = 128L << 20;

HtmlFile* ParseHtmlFile(const char* reference, char* text) {
    if (!reference || HtmlIsRemote(reference)) return nullptr;
    if (strncasecmp(reference, "file://", 7) == 0) reference += 7;
    const char* hash = strchr(reference, '#');
    const char* anchor = hash ? hash + 1 : nullptr;
    char* name = hash ? SaveStr("%.*s", static_cast<int>(hash - reference), reference) : SaveStr(reference);
    if (!name) return nullptr;

    if (HtmlFile* loaded = FindHtmlFile(name)) {
        if (loaded->pPages->count > 0) {
            pCurrentPage = static_cast<HtmlPage*>(ListFindItemN(loaded->pPages, 1));
            PutMem(name);
            return loaded;
        }
    }
    if (FileIndex >= HTML_MAX_FILES) {
        printf("Help file table full (%d files): %s not loaded\n", HTML_MAX_FILES, name);
        PutMem(name);
        return nullptr;
    }
    const bool ownText = text == nullptr;
    if (ownText) {
        // A help file a user may name: read as a file someone else could
        // have planted (no FIFO, device or directory; bounded), a refusal
        // reported with its reason.
        text = GetUntrustedFileContent(name, nullptr, kMaxHelpFile, ERRMSG_WARNING);
        if (!text) {
            PutMem(name);
            return nullptr;
        }
    }
    auto* file = static_cast<HtmlFile*>(GetMem(sizeof(HtmlFile)));
    ListHead* pages = file ? ListCreate() : nullptr;
    if (!pages) {
        PutMem(file);
        if (ownText) PutMem(text);
        PutMem(name);
        return nullptr;
    }
    file->pName = name;
    file->pContent = text;
    file->pCursor = text;
    file->pPages = pages;
    // Its records, and the rendered texts, go into the store of its slot.
    HtmlStore* store = &stores[FileIndex];
    std::optional<Loading> loading(store);

    ReadSections(file);
    if (pages->count == 0) {
        loading.reset();
        DropFile(file, ownText, store);
        return nullptr;
    }

    CurrentFile = FileIndex;
    ownsText[FileIndex] = ownText;
    aFile[FileIndex++] = file;
    for (HtmlPage* page = static_cast<HtmlPage*>(ListWalk(pages, false)); page;
         page = static_cast<HtmlPage*>(ListWalk(pages, true))) {
        pCurrentPage = page;
        PrintTextImage(file);
    }
    loading.reset();
    pCurrentPage = static_cast<HtmlPage*>(ListFindItemN(pages, 1));
    if (anchor && *anchor) GoToTarget(anchor);
    return file;
}

void HtmlUnloadAll(void) {
    for (int i = 0; i < FileIndex; ++i) {
        if (aFile[i]) DropFile(aFile[i], ownsText[i], &stores[i]);
        aFile[i] = nullptr;
    }
    FileIndex = 0;
    CurrentFile = 0;
    pCurrentPage = nullptr;
    HistoryI = 0;
    TargetPos = 0;
}
