// items.cpp - the item builders of textmenu.h: each gives a record with the
// fields its kind reads and nothing else set, so that a menu table reads as
// a list of items rather than of sixteen-field records.
#include "menus/textmenu.h"

namespace {

TextMenuItem Blank(const char* text, int kind) {
    TextMenuItem item{};
    item.pText = text;
    item.kind = kind;
    item.state = TMS_NORMAL;
    item.savedValue = -1;  // nothing saved by an 'S' effect yet
    return item;
}

}  // namespace

TextMenuItem TextMenuLabel(const char* text) { return Blank(text, TMK_LABEL); }

TextMenuItem TextMenuAction(const char* text, int kind, TextMenuItemCallback callback) {
    TextMenuItem item = Blank(text, kind);
    item.callback = callback;
    return item;
}

TextMenuItem TextMenuSubmenu(const char* text, TextMenu* submenu) {
    TextMenuItem item = Blank(text, TMK_SUBMENU);
    item.value.menu = submenu;
    return item;
}

TextMenuItem TextMenuSubmenus(const char* text, TextMenu** submenus, const char* conditions) {
    TextMenuItem item = Blank(text, TMK_SUBMENU);
    item.value.menus = submenus;
    item.pControl = conditions;
    return item;
}

TextMenuItem TextMenuChoice(const char* text, int kind, char* stateList, int initial,
                            const char* effects) {
    TextMenuItem item = Blank(text, kind);
    item.pStateList = stateList;
    item.defValue.i = initial;
    item.value.i = initial;  // read by InitMenu for a multiple choice
    item.pControl = effects;
    return item;
}

TextMenuItem TextMenuEntry(const char* text, int kind, const char* prompt, const char* pattern) {
    TextMenuItem item = Blank(text, kind);
    item.pPrompt = prompt;
    item.pControl = pattern;
    return item;
}

TextMenuItem TextMenuIntEntry(const char* text, const char* prompt, const char* pattern,
                              int initial) {
    TextMenuItem item = TextMenuEntry(text, TMK_INTEGER, prompt, pattern);
    item.defValue.i = initial;
    return item;
}

TextMenuItem TextMenuEnd(void) { return Blank(nullptr, TMK_LABEL); }
