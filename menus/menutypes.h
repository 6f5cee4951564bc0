/* menutypes.h - the records of the text-menu engine: a menu and its items.
 *
 * A program describes a console dialogue as data: one TextMenu with a title,
 * flags and callbacks, and an array of TextMenuItem records ended by an item
 * whose text is none. The engine (menus/textmenu.h) prepares, shows and runs
 * such menus and changes item values, states, state lists and the derived
 * fields in place; the translation catalogue (nls/nls.h) fills item texts,
 * state lists and prompts from catalogue messages. Both include this header,
 * which holds nothing but the records and their named constants, so that the
 * catalogue does not depend on the engine.
 *
 * Values. An item's default value, value and previous value are one word
 * each (TextMenuValue), read by kind:
 *   3   i      column count of a grid (0 means 3)
 *   8   menu   the submenu, or menus: an array of submenus chosen by the
 *              blank-separated conditions of the control text
 *   9   i      index of the current state, from 0
 *   10  i      bit set: bit n set when state n+1 is chosen
 *   11  text   value: a TEXTMENU_VALUE_SIZE-byte pool buffer owned by the
 *   12         item between InitMenu and FreeMenu; default: the text copied
 *              into it by InitMenu (none: empty)
 *   13  i      number
 *   14  f      32-bit float
 *
 * Fields by kind. "Reads" are the fields a program sets (besides pText and
 * kind; state, pUserData and a letter text "~x ..." go for every kind);
 * "writes" are those the engine fills in (InitMenu sets textLen and key of
 * every item). A callback of none means: kinds 4 to 7, success; other
 * kinds, nothing more happens. The builders of menus/textmenu.h
 * (TextMenuAction, TextMenuEntry, ...) set exactly the fields read.
 *   kind           reads                              writes
 *   0 label        -                                  -
 *   1 spacer       - (its text is not shown)          -
 *   2 blank        -                                  -
 *   3 grid         value.i: columns (0 means 3)       -
 *   4 apply        callback: 0 is success, leaves     -
 *   5, 6 leave     callback: 0 is success, leaves     -
 *   7 action       callback: 0 is success, stays      -
 *   8 submenu      value.menu (not defValue), or      -
 *                  value.menus with pControl
 *                  conditions; no callback; the item
 *                  shows the submenu's title, not pText
 *   9 choice       pStateList, defValue.i, pControl   value.i, prevValue.i,
 *                  effects, callback after a change   pCurState, stateCount
 *   10 multi       pStateList, value.i (0: state 1),  value.i, defValue.i,
 *                  pControl effects                   stateCount
 *   11 name,       pPrompt, pControl pattern,         value.text (the pool
 *   12 text        defValue.text (copied; none:       buffer), prevValue
 *                  empty), callback after a change
 *   13 integer     pPrompt, pControl, defValue.i,     value.i, prevValue.i
 *                  callback after a change
 *   14 decimal     pPrompt, pControl, defValue.f,     value.f, prevValue.f
 *                  callback after a change
 *   An item that an 'S' effect sets must have savedValue -1 at the start
 *   (the builders set it). The callback's result counts only for kinds 4
 *   to 7; the menu's refresh and finish callbacks may be none.
 *
 * A typed line. Its first word selects: a number is the running number of
 * an item of kind 4 or more (as the menu shows it), a letter a letter item
 * ('h' and 's' first, when the menu's flags give them). The rest of the
 * line after the blanks that follow the word is the item's argument
 * (pOption): an entry takes it as the value without asking, so "1 lp-main"
 * sets entry item 1 to "lp-main", and "1" alone prompts "PROMPT: " and reads
 * a line (an empty line changes nothing); a single choice takes a number K
 * as its state K (from 1), without one it moves to the next available
 * state. Every entry is checked with its pattern (ValidateEntry) before it
 * is stored; a refused one is told and changes nothing. An empty line
 * leaves the menu unless TMF_EMPTY_SELECTS is set.
 *
 * Ownership. Menus are normally static tables of the using program and live
 * as long as it. The state list of kinds 9 and 10 is changed in place, so it
 * must be writable (a char array, not a string literal). The current state
 * text points into the token scanner's buffer and is valid only until the
 * next token call.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_MENUS_MENUTYPES_H
#define VELKO_MENUS_MENUTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TextMenu;
struct TextMenuItem;

/* Size of the value buffer of a name or text entry (kinds 11 and 12): at
 * most TEXTMENU_VALUE_SIZE - 1 characters fit. */
#define TEXTMENU_VALUE_SIZE 256

/* Item kinds. */
enum TextMenuKind {
    TMK_LABEL = 0,     /* its text, no number */
    TMK_SPACER = 1,    /* one line break for each label directly after it */
    TMK_BLANK = 2,     /* like a numbered item, the number not advanced */
    TMK_GRID = 3,      /* following items in a grid of value.i columns */
    TMK_APPLY = 4,     /* names must be set; callback; success leaves */
    TMK_LEAVE = 5,     /* callback; success leaves (also the load-failure callback) */
    TMK_LEAVE_ALT = 6, /* callback; success leaves */
    TMK_ACTION = 7,    /* callback; the menu stays */
    TMK_SUBMENU = 8,   /* runs the submenu chosen by ValidateMenu */
    TMK_CHOICE = 9,    /* single choice among the states of the state list */
    TMK_MULTI = 10,    /* multiple choice (changed on the pick screen) */
    TMK_NAME = 11,     /* name entry: must not be empty for apply */
    TMK_TEXT = 12,     /* text entry */
    TMK_INTEGER = 13,  /* integer entry */
    TMK_DECIMAL = 14   /* decimal entry, shown with three decimals */
};

/* Item states. */
enum TextMenuState {
    TMS_NORMAL = 0,    /* shown with its number, selectable */
    TMS_DIMMED = 1,    /* shown without a number, not selectable */
    TMS_HIDDEN = 2     /* not shown (see the display), not selectable */
};

/* Menu flags. */
enum TextMenuFlag {
    TMF_EMPTY_SELECTS = 0x001,  /* an empty line is a selection, not a leave */
    TMF_HELP = 0x002,           /* 'h' opens the help viewer, once the program has set
                                   pTtyHtmlHelp = TtyHtmlHelp and pTtyHtmlName */
    TMF_KEEP_VALUES = 0x004,    /* leaving through an action keeps text values */
    TMF_STORE_ASK = 0x008,      /* 's' stores the settings in a named file */
    TMF_STORE_SETTINGS = 0x010, /* 's' stores them in ".settings" and ends */
    TMF_REINIT_ACTION = 0x040,  /* InitMenu again after a successful kind 7 */
    TMF_KIND_BEFORE = 0x080,    /* leaving is decided on the kind before processing */
    TMF_SINGLE_SPACED = 0x100,  /* one line break after each item instead of two */
    /* Extensions, for viewers that page through texts (the help menu): */
    TMF_CLEAR_SCREEN = 0x200,   /* each showing starts on a cleared terminal */
    TMF_TELL_NO_CHOICE = 0x400, /* a line that selects nothing is told in one line */
    TMF_Q_LEAVES = 0x800        /* 'q' selects the first leave item (kind 5 or 6) */
};

/* Marker characters that begin each state text of a state list. */
#define TEXTMENU_STATE_AVAILABLE '_'
#define TEXTMENU_STATE_UNAVAILABLE ' '

typedef union TextMenuValue {
    int i;                    /* kinds 3, 9, 10, 13 */
    float f;                  /* kind 14 */
    char* text;               /* kinds 11 and 12 */
    struct TextMenu* menu;    /* kind 8 without conditions */
    struct TextMenu** menus;  /* kind 8 with conditions */
    void* p;
} TextMenuValue;

typedef void (*TextMenuCallback)(struct TextMenu* menu);
typedef int (*TextMenuItemCallback)(struct TextMenu* menu, struct TextMenuItem* item);

typedef struct TextMenuItem {
    const char* pText;          /* item text; "~x ..." makes a letter item with key x */
    int kind;                   /* TextMenuKind */
    int state;                  /* TextMenuState */
    const char* pPrompt;        /* prompt of an entry, printed as "%s: " */
    char* pStateList;           /* kinds 9, 10: ","-separated state texts, writable */
    char* pCurState;            /* kind 9: current state text (token buffer) */
    TextMenuValue defValue;     /* default value, put into value by InitMenu */
    TextMenuValue value;        /* current value, by kind */
    TextMenuValue prevValue;    /* value before the last change */
    TextMenuItemCallback callback; /* after a change or on selection; kinds 4-7: 0 is success */
    int textLen;                /* set by InitMenu: length of the text */
    const char* pControl;       /* kind 8: conditions; 9, 10: effects; 11-14: entry pattern */
    int savedValue;             /* 'S' effect: the target's earlier value, -1 when none */
    int stateCount;             /* set by InitMenu for kinds 9 and 10 */
    void* pUserData;            /* free for the callbacks (the help viewer's link) */
    int key;                    /* set by InitMenu: 0, the letter, or the running number */
} TextMenuItem;

typedef struct TextMenu {
    const char* pTitle;             /* title; its first line counts for centring */
    int titleLayout;                /* 0 heading with colon, 1 centred, 2 right, other none */
    const char* pLeaveQuestion;     /* asked on leaving after a change, or none */
    TextMenuCallback finish;        /* called when the menu is finished, or none */
    const char* const* ppParentName; /* reference to the parent menu's name, or none */
    TextMenuCallback refresh;       /* called at start, after a submenu, after a declined leave */
    TextMenuItem* pItems;           /* the items, ended by an item whose text is none */
    uint16_t flags;                 /* TextMenuFlag bits */
} TextMenu;

#ifdef __cplusplus
}
#endif

#endif
