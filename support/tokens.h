// Token scanner and delimited lists.
//
// The scanner
//   Cuts a text into tokens at any character of a delimiter set (a text of
//   delimiter characters; the end mark is never one). Runs of delimiters are
//   skipped, so empty tokens are never returned. A backslash makes the next
//   character ordinary: it never counts as a delimiter, never ends a token and
//   is never skipped. GetToken and GetTokenD also translate escapes: \n, \r
//   and \t give newline, carriage return and tab, a backslash before any other
//   character gives that character alone (\\ gives one backslash, an escaped
//   delimiter the delimiter). A backslash as the very last character ends the
//   scan there and is kept as a plain backslash. GetTokenParse and StrChr
//   leave escapes as they stand.
//
// Calling sequence
//   Pass a text to start a scan, then none (a null pointer) to continue where
//   the previous call stopped:
//       for (char* tok = GetToken(line, " \t"); tok; tok = GetToken(nullptr, " \t"))
//           use(tok);
//   A scan ends when a call returns none; further calls with none keep
//   returning none until a new text is given. The scanned text is not copied:
//   it must stay unchanged (and alive) while the scan is in progress.
//
// Shared state (global, program-wide, not re-entrant)
//   szIn        where the next scan with none continues (use SetTokenBuf and
//               GetTokenBufInput rather than touching it).
//   szTokenIn   the rest of the input after the last token taken: just after
//               the delimiter that ended it, or the end of the text. Callers
//               save and restore it around nested scans (SetTokenBuf).
//   chTokenDel  the last delimiter met by the latest GetToken, GetTokenD or
//               GetTokenParse call: the one that ended the token or, when the
//               token ran to the end of the text, the last one skipped before
//               it; 0 when the call met none.
//   GetTokenBuf the token returned by GetToken and GetTokenN, valid until the
//               next call of either. A token has at most 127 characters:
//               longer tokens are cut to 127 (the scan still moves past the
//               whole token).
//   GetToken, GetTokenParse and GetTokenN share one scan; starting a second
//   one destroys the first, except through GetTokenCount (which puts szIn,
//   szTokenIn and GetTokenBuf back) or by saving and restoring szTokenIn,
//   szIn and chTokenDel. GetTokenD touches only chTokenDel; ParseStr nothing.
//
// Delimited lists
//   A text whose first character is its delimiter, followed by the items each
//   ending with it: ",y,yes,n,no," or ' a b c '. The last item's delimiter
//   may be missing (",install,-v"); an item may be empty. FindToken and
//   FindTokenC give the 1-based position of a word in a list, 0 when it is
//   absent (or when the word or list is none); callers switch on it. Words of
//   510 or more characters never match.
//
// Ownership: every result is a position inside the caller's text or
// GetTokenBuf (or the caller's own buffer for GetTokenD); nothing returned
// here needs releasing.
#ifndef VELKO_SUPPORT_TOKENS_H
#define VELKO_SUPPORT_TOKENS_H

#include "../memory/cdefs.h"

#include <stddef.h>

VELKO_BEGIN_DECLS

// Size of GetTokenBuf, and the largest output buffer GetTokenD fills.
#define TOKEN_BUF_SIZE ((size_t)128)

extern char* szIn;
extern char* szTokenIn;
extern char chTokenDel;
extern char GetTokenBuf[TOKEN_BUF_SIZE];

// Next non-empty token of text (or, for none, of the scan in progress), in
// GetTokenBuf; none when no token is left. Sets szIn, szTokenIn, chTokenDel.
char* GetToken(const char* text, const char* delimiters);

// As GetToken, but continues from the caller's position variable *position
// (for a text of none) and writes the token into the caller's output buffer,
// which must hold the longest token plus one (TOKEN_BUF_SIZE bytes always
// do: a token has at most 127 characters). *position is advanced past the
// token; szIn and szTokenIn stay as they are; chTokenDel is set. None when no
// token is left or position or output is missing. Where the buffer may be
// smaller than that, use GetTokenDSized.
char* GetTokenD(const char* text, const char* delimiters, char** position, char* output);

// GetTokenD into an output buffer of outputSize bytes: at most
// outputSize - 1 characters of the token (never more than 127) are kept, the
// scan still moves past the whole token. None also for an outputSize of 0.
char* GetTokenDSized(const char* text, const char* delimiters, char** position, char* output,
                     size_t outputSize);

// Next token as a position inside the caller's (writable) text, which is cut
// in place: every delimiter met is overwritten with the end mark. No length
// limit; escapes are kept in the text. None when no token is left.
char* GetTokenParse(char* text, const char* delimiters);

// The n-th token (from 1; n < 1 gives the first) of text, scanned with
// GetToken, so the scan is left just after that token. None when there are
// fewer.
char* GetTokenN(const char* text, const char* delimiters, int n);

// Number of tokens GetToken would return from text (or from the scan in
// progress for none). szIn, szTokenIn and GetTokenBuf are left as they were.
int GetTokenCount(const char* text, const char* delimiters);

// Sets szIn and szTokenIn to text, so that the next call with none scans it.
// Returns text.
char* SetTokenBuf(const char* text);

// The current scan position szIn.
char* GetTokenBufInput(void);

// Splits text in place into at most count tokens at runs of delimiter
// characters (no escapes). The first count slots are set to none, then to
// the tokens found; the rest of the text after the last slot's token is left
// unchanged. Returns the number of tokens (0 for a text or slots of none).
int ParseStr(char* text, const char* delimiters, char** slots, int count);

// First occurrence of ch in text that is not escaped by a backslash; none
// when there is none.
char* StrChr(const char* text, char ch);

// 1-based position of word in the delimited list (exact comparison); 0 when
// absent.
int FindToken(const char* word, const char* list);

// As FindToken, ignoring case.
int FindTokenC(const char* word, const char* list);

// 1-based position of word among the pieces of list cut at delimiter (exact
// comparison); the list need not start with the delimiter ('a,b,,c': "c" is
// 4, "" is 3). 0 when absent.
int FindTokenWithDelim(const char* list, const char* word, char delimiter);

// Sorts the items of list in place (byte order or, with flIgnoreCase,
// ignoring case; equal items keep their order). Items end at an unescaped
// delimiter; leading delimiters stay in front. The list keeps its length: a
// list without a trailing delimiter comes out without one.
void SortTokens(char* list, char delimiter, bool flIgnoreCase);

VELKO_END_DECLS

#endif
