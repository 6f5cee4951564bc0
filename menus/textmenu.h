/* textmenu.h - the console text-menu engine: model operations, entry
 * validation, display and the menu loop with its settings file.
 *
 * Purpose
 *   A program describes a dialogue as data (menus/menutypes.h: one TextMenu
 *   and its TextMenuItem array) and hands it to RunMenu, which prepares it,
 *   shows it as a page of plain lines for an 80-column terminal, reads a line,
 *   selects and processes an item, and repeats until the user leaves. Typed
 *   values are checked against a small pattern language (ValidateEntry)
 *   before they are stored. All values of a menu and its submenus can be
 *   written to a settings file (StoreMenu) and read back (LoadMenu), also in
 *   batch mode without showing anything.
 *
 * Calling sequence
 *   RunMenu(&menu, NULL, 1);          interactive
 *   RunMenu(&menu, "file", 0);        batch: load the file, finish, return
 *   The engine calls the menu's refresh callback at start, InitMenu, then the
 *   loop. Item callbacks run after a change or on selection; for kinds 4 to
 *   7 a result of 0 is success. The finish callback runs when the menu is
 *   left with its changes (or in batch mode).
 *
 * Model (InitMenu and the state lists)
 *   InitMenu sets every item's text length and key and resets the values of
 *   kinds 9 and 11 to 14 to their defaults (kind 10 keeps a non-zero value);
 *   a text entry gets its 256-byte pool buffer there, which FreeMenu gives
 *   back. A letter item is one whose text begins with "~" (kind 4 or more):
 *   its key is the second character and the text shown starts at the fourth.
 *   Other items of kind 4 or more are numbered 1, 2, 3 ... in array order,
 *   hidden ones included, and the display shows the same numbers.
 *   State lists ("_on,  off,_auto") are changed in place and must be
 *   writable; the first character of each state marks it available ("_") or
 *   not (" ").
 *
 * Conditions (kind 8) and effects (kinds 9 and 10)
 *   A submenu item's control text holds blank-separated conditions; the i-th
 *   true one selects the i-th submenu of value.menus. An operand is
 *   "ITEM.VALUE" (ITEM absolute, or +N / -N relative to the submenu item):
 *   true when that item has the value; followed by 'A' it is true only when
 *   the item also is not in state 0. Operands combine with '&', '|' (left
 *   to right, no precedence), '!' and parentheses.
 *   A choice item's control text holds effects "Lvalues{t1,t2}": when the
 *   item's value is one of the values ("*" for any) the action L applies to
 *   each target, otherwise its opposite: N dims (state 1), H hides (state 2),
 *   P applies the target's own effects and callback, S "ITEM.VALUE" sets the
 *   target's value and puts the saved one back when no longer matched.
 *   Values in a list are separated by characters other than digits and
 *   "{,.} " (for example "N1;3{4}"). A P effect leaves out an item whose
 *   effects are being applied already (and goes at most TEXTMENU_MAX_DEPTH
 *   items deep), so P effects that name each other end. S sets only values
 *   held as integers (kinds 3, 9, 10, 13).
 *
 * Entry patterns (ValidateEntry)
 *   Items, left to right; blanks between them are ignored:
 *     A(min,max) a(..) p(..)  the rest of the entry is letters and digits,
 *                             letters, or printable characters; "+c" pairs
 *                             after it allow c too; the whole entry must be
 *                             min..max long
 *     L(min,max) t(min,max)   the whole entry is min..max long
 *     d(min,max) x(..)        a decimal or hexadecimal number in the range;
 *     f(min,max) D(..)        a decimal number (float, long double); d and D
 *                             take "-c" pairs: characters that may not occur
 *     !(word)                 the entry is not word (the items after it are
 *                             never reached)
 *     &                       the following items test the whole entry again
 *     |                       alternative
 *     anything else           a literal character at the entry cursor
 *   A max of 0 means no range. Result: 0 valid, 1 number out of range (or
 *   two points), 2 length, 3 character, 4 the excluded word. Every failure
 *   is told to the user (PostMsg: the message, then "Press <Return>" and a
 *   line read), except a literal that failed before anything matched.
 *   The x item reads its number as "%x" does (white space, a sign, "0x" or
 *   "0X", then hexadecimal digits; a longer number than an int holds is out
 *   of every range); its cursor moves over the hexadecimal digits at the
 *   cursor and one more character.
 *   ValidateEntryQuiet is the same check without the screen: it gives the
 *   code and puts the message ValidateEntry would show (without the wait
 *   for <Return>) into the caller's buffer, reading and printing nothing,
 *   so a program checks a command-line value or a field of a file with the
 *   same patterns as its menus:
 *     char why[TEXTMENU_ENTRY_MSG_SIZE];
 *     if (ValidateEntryQuiet(argv[1], "A(1,14)+-+_", why, sizeof why) != 0)
 *         fprintf(stderr, "%s: %s\n", argv[1], why);
 *
 * Settings file
 *   One line per item of kind 9, 11, 12, 13, 14: "INDEX[VALUE] KIND STATE";
 *   then per submenu that applies: "INDEX{", its lines, "}". A text value
 *   longer than TEXTMENU_VALUE_SIZE - 1 characters or holding "]" cannot be
 *   written back whole, so it is refused wherever it comes from (typed or
 *   loaded) and the item keeps its value. StoreMenu writes to pOut; the 's'
 *   key writes a new file beside the target and renames it over the target,
 *   so a failed store never leaves half a file where a good one was; an
 *   existing settings file keeps its owner, group and mode (a link at the
 *   name is replaced, not followed), and a directory that cannot take the
 *   new file is named in the error. The settings file RunMenu reads is a
 *   path a user names: a FIFO, device or directory there is refused at once
 *   (support/textfile.h, OpenUntrustedInputFile), as a file that cannot be
 *   opened. A
 *   settings line may change an item's kind only between kinds that hold
 *   their value the same way (11 and 12); a block for a submenu that does
 *   not apply when the file is read is skipped whole.
 *
 * Messages
 *   Every prompt, hint and error text comes from the core catalogue
 *   pDrvCoreDB (nls/nls.h) by set 25 (30 for the length messages). A
 *   missing catalogue or message follows the catalogue's one rule (nls.h,
 *   "Missing texts"): a text shown as it stands (the prompt's hints, the
 *   end-of-input message) reads as its key, such as "25_232"; a message
 *   formatted with values (every entry-check message, the "Press <Return>"
 *   after it, the leave questions) reads "Error". Texts used as formats
 *   are formatted by the catalogue module, which refuses texts whose
 *   conversions do not fit the values.
 *
 * End of input
 *   At the end of standard input the menu loop, PromptYN and PromptUser end
 *   the program (status 1) with "\n<my_name>: <25/1016> : <25/1030>\n" on
 *   stderr ("reading from standard input : end of input" in English, also
 *   without a catalogue); only a read that failed shows the system's error
 *   text in place of 25/1030 (SysError). A wait for <Return> after a message
 *   just goes on.
 *
 * Pager flags (extensions, menutypes.h)
 *   TMF_CLEAR_SCREEN    each showing starts with the clear command ("-x":
 *                       the scroll-back stays) when standard output is a
 *                       terminal; files and pipes get the text as ever.
 *   TMF_TELL_NO_CHOICE  a non-empty line that selects nothing (or only the
 *                       page text or a grid, by "0") is told before the next
 *                       prompt: message 25/1031 with the word typed (cut at
 *                       40 characters); the 'h' and 's' keys are not.
 *   TMF_Q_LEAVES        'q', when no letter item has that key, selects the
 *                       first leave item (kind 5 or 6).
 *
 * Help
 *   The help viewer sits above the menus, so linking it is not enough: a
 *   program that wants the 'h' key of its TMF_HELP menus sets, before
 *   RunMenu,
 *       pTtyHtmlHelp = TtyHtmlHelp;     (help/help.h)
 *       pTtyHtmlName = "help file";     (and pTtyHtmlData, pTtyHtmlTitle)
 *   Without both, 'h' does nothing and says nothing.
 *
 * Ownership and state
 *   Menus belong to the program. pOption points into LineBuf (the shared line
 *   buffer) and is valid until the next line is read. The current state text
 *   of a choice item points into the token scanner's buffer. The module's
 *   state (the condition cursor, the kept messages, the globals below) is
 *   process-wide and not re-entrant; the engine uses the shared token scanner
 *   and restores its position around the callbacks that P effects run.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_MENUS_TEXTMENU_H
#define VELKO_MENUS_TEXTMENU_H

#include <stddef.h>

#include "../memory/cdefs.h"
#include "menutypes.h"

VELKO_BEGIN_DECLS

/* Nesting limit of P effects, of submenus in settings files and of
 * parentheses in conditions. */
#define TEXTMENU_MAX_DEPTH 32

/* A message buffer of ValidateEntryQuiet that holds every message whole
 * (the longest catalogue text with an entry of PromptUser's 4095
 * characters at most; a smaller buffer gets the message cut). */
#define TEXTMENU_ENTRY_MSG_SIZE 8192

/* Result codes of ValidateEntry, ValidateEntryQuiet and ValidateEntryTty. */
enum TextMenuEntryCode {
    TME_VALID = 0,      /* valid, also without a pattern */
    TME_RANGE = 1,      /* number out of range, or more than one '.' */
    TME_LENGTH = 2,     /* length out of range */
    TME_CHARACTER = 3,  /* a character not allowed, or a literal not matched */
    TME_EXCLUDED = 4    /* the excluded word of a '!' item */
};

/* Fixed texts of the loop. */
#define TEXTMENU_SETTINGS_PATTERN "/A(1,255)+-+_+/"
#define TEXTMENU_SETTINGS_FILE ".settings"

/* ---- Globals --------------------------------------------------------- */

/* When set, every running menu leaves after its next selection and RunMenu
 * returns at once. Any part of the program may set it. */
extern bool flExitTextMenu;
/* Set when LoadMenu has run. */
extern bool flLoadedSettings;
/* The rest of the line after the selection word (inside LineBuf). */
extern char* pOption;
/* Arguments of the help viewer; none by default. */
extern const char* pTtyHtmlName;
extern const char* pTtyHtmlData;
/* Title of the help menu; "Help" by default. */
extern const char* pTtyHtmlTitle;
/* The help viewer's entry, set by a program that offers help; none by
 * default, and 'h' then does nothing. */
extern void (*pTtyHtmlHelp)(const char* name, const char* data, const char* title);
/* Range messages 25/1003, 25/1004 and 25/1024, fetched on the first
 * ValidateEntry and kept for the run (pool texts, or the key texts). */
extern char* pErrIntRange;
extern char* pErrFloatRange;
extern char* pErrLongRange;

/* ---- Model ----------------------------------------------------------- */

/* Prepares the menu (see Model) and returns the length of its longest item
 * text, the value column of the display. */
int InitMenu(TextMenu* menu);
/* Gives back the value buffers of kinds 11 and 12 and sets them to none. */
void FreeMenu(TextMenu* menu);
/* True when no name entry (kind 11) before the first hidden item is empty;
 * otherwise shows message 25/1011, waits for a line and gives false. */
bool TestNames(TextMenu* menu);
/* The first item of that kind, or none. */
TextMenuItem* FindTextMenuItem(TextMenu* menu, int kind);
/* Looks up the current state text; moves a single choice off unavailable
 * states (at most state-count steps, wrapping). */
void UpdateStateSelection(TextMenuItem* item);
/* Marks state n (from 0) unavailable, then UpdateStateSelection; n < 0 or
 * past the last state does nothing. */
void HideStateSelection(TextMenuItem* item, int n);
/* Marks state n available; the value does not change. */
void ShowStateSelection(TextMenuItem* item, int n);
/* 0 when the addressed item's value differs from the operand's, 1 when it
 * equals it in state 0, 2 when it equals it in another state; 0 for an
 * operand that does not parse or names no item. */
int TestState(TextMenu* menu, const char* operand, int base);
/* Evaluates one condition (see Conditions). */
bool TestStateCondition(TextMenu* menu, const char* condition, int base);
/* The submenu that a kind-8 item gives, or none (state not 0, no true
 * condition, not a submenu item, index outside the menu). */
TextMenu* ValidateMenu(TextMenu* menu, int index);
/* True when the value list begins with "*" or one of its numbers is value. */
bool TestFormatState(const char* list, int value);
/* Applies the effects of the choice item at index (see Effects). */
void ProcessStateFormat(TextMenu* menu, int index);

/* ---- Item builders ---------------------------------------------------- */

/* Each gives an item of state 0 with the fields its kind reads (see the
 * table in menus/menutypes.h), the saved value -1 and every other field
 * zero; set further fields on the result where needed. A menu's items end
 * with TextMenuEnd(). */
TextMenuItem TextMenuLabel(const char* text);
/* Kinds 4 to 7 (TMK_APPLY, TMK_LEAVE, TMK_LEAVE_ALT, TMK_ACTION): a callback
 * of none counts as success. */
TextMenuItem TextMenuAction(const char* text, int kind, TextMenuItemCallback callback);
/* Kind 8 with one submenu (value.menu; the item shows the submenu's title). */
TextMenuItem TextMenuSubmenu(const char* text, TextMenu* submenu);
/* Kind 8 choosing among submenus by blank-separated conditions. */
TextMenuItem TextMenuSubmenus(const char* text, TextMenu** submenus, const char* conditions);
/* Kind 9 (TMK_CHOICE: initial is the state index, from 0) or 10 (TMK_MULTI:
 * initial is the bit set, 0 meaning the first state); stateList must be
 * writable; effects may be none. */
TextMenuItem TextMenuChoice(const char* text, int kind, char* stateList, int initial,
                            const char* effects);
/* Kinds 11 to 14 with the prompt and the entry pattern (none: anything).
 * A name or text entry starts empty unless defValue.text is set. */
TextMenuItem TextMenuEntry(const char* text, int kind, const char* prompt, const char* pattern);
/* Kind 13 starting at initial. */
TextMenuItem TextMenuIntEntry(const char* text, const char* prompt, const char* pattern,
                              int initial);
/* The item that ends a menu's items (text of none). */
TextMenuItem TextMenuEnd(void);

/* ---- Entry validation ------------------------------------------------ */

/* Checks entry against pattern (see Entry patterns); a result code. */
int ValidateEntry(const char* entry, const char* pattern);
/* The same check without input or output: the result code, and in message
 * (size bytes, cut to fit; none or 0 for no text) the message ValidateEntry
 * would show, "" when it would show none (valid, or a literal that failed
 * before anything matched). */
int ValidateEntryQuiet(const char* entry, const char* pattern, char* message, size_t size);
/* Prints the formatted message, then message 25/1001, and reads one line. */
void PostMsg(const char* format, ...) VELKO_PRINTF(1, 2);
/* True when every character is a letter, digit, "_" or "-" (also for an
 * empty text); otherwise messages 25/1002 and 25/1000, a line read, false. */
bool TestName(const char* text);
/* Reads "MIN?MAX" after an optional non-digit first character; stores min
 * and returns max. */
int getMinMax(const char* range, int* min);
/* None when the length of entry lies in the range (4..4 without range);
 * otherwise message 30/44 or 30/42 formatted into NlsBuf, returned. */
char* ValidateEntryLen(const char* entry, const char* range);
/* The first character of entry that is not a digit, or 0. */
int ValidateEntryDigit(const char* entry);
/* 0, 2 (length, shown) or 3 (a non-digit, shown). */
int ValidateEntryTty(const char* entry, const char* range);

/* ---- Display --------------------------------------------------------- */

/* Shows the menu and the selection prompt; returns the number of items. */
int PrintMenu(TextMenu* menu, int valueColumn, int titleLength);
/* Prints a grid (kind 3) or spacer (kind 1) item and the items it consumes;
 * advances *index and *number; returns the last item consumed. */
TextMenuItem* PrintMenuBarItem(TextMenuItem* item, int kind, int* index, int* number);

/* ---- Menu loop and settings ------------------------------------------ */

/* Runs the menu; a settings file path loads its values first; interactive
 * false is batch mode. Returns 0. */
int RunMenu(TextMenu* menu, const char* path, int interactive);
/* Index + 1 of the item the line in LineBuf selects (among the first count),
 * or 0; handles the 'h' and 's' keys. Sets pOption. */
int FindSelection(TextMenu* menu, int count);
/* Processes a selection; true when a value changed or an action succeeded. */
bool ProcessSelection(TextMenu* menu, int index, const char* argument);
/* Writes the menu's settings lines to pOut. */
void StoreMenu(TextMenu* menu);
/* Reads settings lines from the current input file until its end or "}". */
void LoadMenu(TextMenu* menu);
/* Asks "QUESTION? [y/n] " until a line begins with 'y' (true) or 'n'. */
bool PromptYN(const char* question, ...) VELKO_PRINTF(1, 2);
/* Prints prompt and reads a line: into buffer (4096 bytes) and returns it,
 * or without buffer (at most 1023 characters) as a new pool text. */
char* PromptUser(const char* prompt, char* buffer);

VELKO_END_DECLS

#endif
