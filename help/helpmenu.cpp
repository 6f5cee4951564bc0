// helpmenu.cpp - the console help menu: the current page's text, one item
// per link, and the exit, contents and back items, run by the text-menu
// engine; rebuilt after every move.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "help/help.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/strings.h"

namespace {

constexpr char kMaker[] = "Velko";
// Menu flags: an empty line selects nothing (0x001), leaving is decided on
// the kind before the callback rebuilt the items (0x080), the menu is
// prepared again after an action (0x040), items single-spaced (0x100); as a
// pager: each page on a cleared terminal, a choice that selects nothing told,
// and "q" leaving as the exit item does.
constexpr uint16_t kHelpMenuFlags = TMF_EMPTY_SELECTS | TMF_REINIT_ACTION | TMF_KIND_BEFORE |
                                    TMF_SINGLE_SPACED | TMF_CLEAR_SCREEN | TMF_TELL_NO_CHOICE |
                                    TMF_Q_LEAVES;
constexpr int kTitleCentred = 1;

// Built-in texts of the letter items, in the order of HelpCommonItems 2-4.
constexpr const char* kBuiltIn[3] = {"~e Exit Help", "~c Contents", "~b Back"};
constexpr int kMessages[3] = {HELP_MSG_EXIT, HELP_MSG_CONTENTS, HELP_MSG_BACK};

// What the last build made and the next one gives back: the page and link
// texts of the items, the fetched letter texts, the title.
struct Built {
    char** texts = nullptr;  // item texts 0 .. count - 1
    int count = 0;
    char* letters[3] = {};
    char* title = nullptr;
};
Built built;

void ReleaseBuilt() {
    for (int i = 0; i < built.count; ++i) PutMem(built.texts[i]);
    PutMem(built.texts);
    built.texts = nullptr;
    built.count = 0;
    for (char*& text : built.letters) {
        PutMem(text);
        text = nullptr;
    }
}

// A link's item text: an href link's text without its brackets, a named
// anchor's whole text; at most HELP_ITEM_TEXT characters.
char* LinkText(const HtmlPage* page, const HtmlLink* link) {
    int start = link->iStart, count = link->iEnd - link->iStart;
    if (link->iKind == HTML_LINK_HREF) {
        start += 1;
        count -= 2;
    }
    count = std::clamp(count, 0, HELP_ITEM_TEXT);
    return HtmlTextForLocale(page->pText + start, count);
}

}  // namespace

TextMenuItem HelpCommonItems[HELP_COMMON_ITEMS] = {
    {"", TMK_GRID, TMS_NORMAL, nullptr, nullptr, nullptr, {0}, {1}, {0}, nullptr, 0, nullptr, -1, 0, nullptr, 0},
    {"", TMK_GRID, TMS_NORMAL, nullptr, nullptr, nullptr, {0}, {3}, {0}, nullptr, 0, nullptr, -1, 0, nullptr, 0},
    {"~e Exit Help", TMK_LEAVE_ALT, TMS_NORMAL, nullptr, nullptr, nullptr, {0}, {0}, {0}, nullptr, 0, nullptr, -1, 0,
     nullptr, 'e'},
    {"~c Contents", TMK_ACTION, TMS_NORMAL, nullptr, nullptr, nullptr, {0}, {0}, {0}, TtyHelpContents, 0, nullptr, -1,
     0, nullptr, 'c'},
    {"~b Back", TMK_ACTION, TMS_NORMAL, nullptr, nullptr, nullptr, {0}, {0}, {0}, TtyHelpBack, 0, nullptr, -1, 0,
     nullptr, 'b'},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, {0}, {0}, {0}, nullptr, 0, nullptr, -1, 0, nullptr, 0},
};

TextMenuItem* HelpMenuItems;
int HelpMenuItemCnt;
TextMenu HelpMenu = {"Help", kTitleCentred, nullptr, nullptr, nullptr, nullptr, nullptr, kHelpMenuFlags};

char* TtyHelpBuildMenuItems(void) {
    HtmlPage* page = pCurrentPage;
    const int links = page ? page->pLinks->count : 0;
    const int needed = links + 1 + HELP_COMMON_ITEMS;
    if (HelpMenuItemCnt < needed) {
        void* grown = AdjustMem(HelpMenuItems, sizeof(TextMenuItem) * static_cast<size_t>(needed));
        if (!grown) return const_cast<char*>(HelpMenu.pTitle);
        HelpMenuItems = static_cast<TextMenuItem*>(grown);
        HelpMenuItemCnt = needed;
    }
    HelpMenu.pItems = HelpMenuItems;
    ReleaseBuilt();
    built.texts = static_cast<char**>(GetMem(sizeof(char*) * static_cast<size_t>(links + 1)));

    int n = 0;
    auto keep = [&](char* text) -> const char* {
        if (built.texts) built.texts[built.count++] = text;
        return text ? text : "";
    };
    TextMenuItem label{};
    label.kind = TMK_LABEL;
    label.savedValue = -1;
    label.pText = keep(page ? HtmlTextForLocale(page->pText, static_cast<int>(strlen(page->pText))) : nullptr);
    HelpMenuItems[n++] = label;

    for (ListNode* node = page ? page->pLinks->first : nullptr; node; node = node->next) {
        HtmlLink* link = *static_cast<HtmlLink**>(node->item);
        if (!page->pName) page->pName = SaveStr("contents");
        // A link that leads nowhere is no item: an a tag with neither
        // attribute, or the page's own name.
        if (!link->pTarget || link->iKind == HTML_LINK_NONE) continue;
        if (link->iKind != HTML_LINK_HREF && strcmp(link->pTarget, page->pName) == 0) continue;
        if (link->iLength == 0) continue;
        TextMenuItem item{};
        item.pText = keep(LinkText(page, link));
        item.kind = TMK_ACTION;
        item.state = TMS_NORMAL;
        item.key = n;
        item.callback = TtyHelpGotoLink;
        item.pUserData = link;
        item.savedValue = -1;
        HelpMenuItems[n++] = item;
    }

    for (int i = 0; i < 3; ++i) {
        char* text = NlsFetchString(pDrvCoreDB, nullptr, NLS_BY_NUMBER_OWNED, HELP_MSG_SET_ITEMS, kMessages[i]);
        char key[16];
        snprintf(key, sizeof key, "%d_%d", HELP_MSG_SET_ITEMS, kMessages[i]);
        // A miss (the key) or a text that is no letter item keeps the
        // built-in text, so the keys stay letters.
        bool usable = text && strcmp(text, key) != 0 && strcmp(text, "Error") != 0 && text[0] == '~' && text[1];
        if (usable) {
            built.letters[i] = text;
        } else {
            NlsReleaseText(text);
        }
        TextMenuItem& item = HelpCommonItems[2 + i];
        item.pText = usable ? text : kBuiltIn[i];
        item.key = static_cast<unsigned char>(item.pText[1]);
    }
    for (const TextMenuItem& item : HelpCommonItems) HelpMenuItems[n++] = item;

    char title[HELP_TITLE_SIZE];
    Nlssnprintf(title, sizeof title, pDrvCoreDB, HELP_MSG_SET_ARGS, HELP_MSG_TITLE, kMaker);
    if (strcmp(title, "Error") != 0) {
        char* copy = SaveStr(title);
        if (copy) {
            PutMem(built.title);
            built.title = copy;
            HelpMenu.pTitle = copy;
        }
    }
    return const_cast<char*>(HelpMenu.pTitle);
}

int TtyHelpGotoLink(TextMenu* menu, TextMenuItem* item) {
    (void)menu;
    auto* link = item ? static_cast<HtmlLink*>(item->pUserData) : nullptr;
    // A named anchor is where the reader already is: nothing to follow.
    if (link && link->iKind == HTML_LINK_HREF) ProcessLink(link);
    TtyHelpBuildMenuItems();
    return 1;
}

int TtyHelpContents(TextMenu* menu, TextMenuItem* item) {
    (void)menu;
    (void)item;
    if (!HtmlSetHistory(0)) return 0;
    TtyHelpBuildMenuItems();
    return 1;
}

int TtyHelpBack(TextMenu* menu, TextMenuItem* item) {
    (void)menu;
    (void)item;
    if (!HtmlSetHistory(-1)) return 0;
    TtyHelpBuildMenuItems();
    return 1;
}

void TtyHtmlHelp(const char* reference, const char* data, const char* title) {
    if (!reference || !title) return;
    // The parser cuts its text in place: a text handed over is copied (a
    // redirect replaced by its help text), and the copy is let go again when
    // the file was loaded before.
    char* text = data ? HtmlRedirectText(data) : nullptr;
    if (data && !text) text = SaveStr(data);
    if (data && !text) return;
    if (!HtmlHelp(reference, text)) {
        PutMem(text);
        return;
    }
    if (text && aFile[CurrentFile]->pContent != text) PutMem(text);
    char* copy = SaveStr(title);
    if (copy) {
        PutMem(built.title);
        built.title = copy;
        HelpMenu.pTitle = copy;
    }
    TtyHelpBuildMenuItems();
    RunMenu(&HelpMenu, nullptr, 1);
}
