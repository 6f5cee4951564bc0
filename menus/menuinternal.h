// menuinternal.h - what the files of the text-menu engine share and no
// program needs: the catalogue message numbers, item helpers and the
// engine's line reading. C++ only; not part of the public interface.
#ifndef VELKO_MENUS_MENUINTERNAL_H
#define VELKO_MENUS_MENUINTERNAL_H

#include "menus/menutypes.h"

// Catalogue sets and message numbers of the engine (nls/nls.h).
enum : int {
    MSG_SET_MENU = 25,
    MSG_SET_ARGS = 30,

    MSG_PROMPT = 510,           // 25/510 selection prompt: store, help, exit hints
    MSG_HINT_STORE = 230,       // 25/230
    MSG_HINT_HELP = 231,        // 25/231
    MSG_HINT_EXIT = 232,        // 25/232
    MSG_MULTI_OPEN = 270,       // 25/270 opens a multiple-choice value
    MSG_MULTI_FIRST = 271,      // 25/271 the only chosen state is the first
    MSG_RETURN = 1000,          // 25/1000 "Press <Return> to continue"
    MSG_RETURN_NL = 1001,       // 25/1001 "\nPress <Return> to continue "
    MSG_BAD_NAME_CHAR = 1002,   // 25/1002 character
    MSG_INT_RANGE = 1003,       // 25/1003 min, max (int)
    MSG_HEX_RANGE = 1004,       // 25/1004 min, max (int, shown in hexadecimal)
    MSG_DECIMAL_CHAR = 1006,    // 25/1006 character
    MSG_ALNUM_CHAR = 1007,      // 25/1007 character, plus list
    MSG_ALPHA_CHAR = 1008,      // 25/1008 character, plus list
    MSG_EXCLUDED = 1009,        // 25/1009 entry
    MSG_EXPECTED = 1010,        // 25/1010 entry character, expected, matched text
    MSG_NAMES_NOT_SET = 1011,   // 25/1011
    MSG_END_OF_INPUT = 1016,    // 25/1016
    MSG_RETURN_TO = 1017,       // 25/1017 parent name
    MSG_EXIT_PROGRAM = 1018,    // 25/1018 program name
    MSG_ONE_POINT = 1020,       // 25/1020
    MSG_LONG_RANGE = 1024,      // 25/1024 min, max (long double)
    MSG_INPUT_ENDED = 1030,     // 25/1030 what 25/1016 met: the end of input
    MSG_NO_SUCH_CHOICE = 1031,  // 25/1031 the word typed
    MSG_LENGTH_RANGE = 42,      // 30/42 min, max
    MSG_LENGTH_EXACT = 44       // 30/44 length
};

// Bytes of a fetched message: the catalogue's value buffer and a terminator.
inline constexpr int MENU_MSG_SIZE = 2049;

// The number at the start of text as atoi reads it (white space, a sign,
// digits), saturated at the int limits; *end (when given) is the first
// character after its digits.
int LeadingInt(const char* text, const char** end = nullptr);

// Number of items before the end item (text of none).
int MenuItemCount(const TextMenu* menu);
// Kind 4 or more and a text beginning with "~".
bool IsLetterItem(const TextMenuItem* item);
// The text a letter item shows: from its fourth character.
const char* LetterItemText(const TextMenuItem* item);

// Copies text (cut at TEXTMENU_VALUE_SIZE - 1 characters) into the value
// buffer of a text entry, taking the buffer from the pool when it has none;
// false when no buffer could be had.
bool SetTextValue(TextMenuItem* item, const char* text);

// Message set/number copied into out (MENU_MSG_SIZE bytes); its key text
// when the catalogue lacks it. Returns out.
char* FetchMenuMsg(int set, int number, char* out);

// FetchMenuMsg, with the English text when the catalogue has none for the
// message (a catalogue older than the message).
char* FetchMenuMsgOr(int set, int number, const char* english, char* out);

// A line the loop has to tell the user, shown once by the next PrintMenu
// between the items and the prompt (it would be cleared away before it).
void SetMenuNotice(const char* text);
// The notice, or none; taking it clears it. The text lives until the next
// SetMenuNotice.
const char* TakeMenuNotice();
// Reads one line into LineBuf; at the end of standard input ends the
// program with message 25/1016 (status 1).
void ReadLineOrEnd();
// Reads one line into LineBuf after a message; the end of input just
// returns (the caller goes on and the menu loop ends the program).
void WaitForReturn();

#endif
