// String, path and conversion functions.
//
// Small, stateless text helpers used all over the library and the installer:
// the allocating copies SaveStr/SaveStr_, substring and character searches, the path splitters, a
// few in-place cleaners, a length-unit converter, a name builder and the line reader for answers
// typed at the terminal.
//
// Conventions
//  - "None" is a null pointer. Every function accepts none where its text
//    argument may be missing and then answers none, the empty text or "." as
//    stated below; none of them reports errors.
//  - Searches return a position inside the caller's text (like the C
//    library's strstr, the result is a plain char* even when the text is
//    const; the caller decides whether it may write through it).
//  - Letters, digits, white space and printable characters are those of the
//    C locale; bytes above 127 are none of them.
//
// Result buffers and ownership
//  - StripPath, StripExt, StripPathExt and GenName return a 128-byte buffer of
//    their own (at most 127 characters), StripFn a 256-byte buffer (at most
//    255 characters). Each function has its own buffer, which its next call
//    overwrites; a caller that keeps a result copies it (SaveStr). A function
//    may be given its own last result: StripFn(StripFn(path)) goes up two
//    levels.
//  - An input whose result would not fit is not an error: the result is
//    worked out on the whole input and then cut to the buffer's size, so a
//    very long path still gives its (cut) last component or directory part
//    and never overflows anything.
//  - The cleaners work in place on the caller's text and return it.
//
// Not re-entrant: the result buffers are static, the program is single-
// threaded.
//
// SaveStr
//   SaveStr(fmt, values...) formats (SaveStrF, checked like printf at compile
//   time) into a scratch area of (strlen(fmt) / 4096 + 2) * 4096 bytes; a
//   result too long for it is formatted again into an area of its own size,
//   so nothing is ever cut.
//   SaveStr(text) with a single text and no values copies it verbatim,
//   exactly as SaveStr_: a percent sign in it is data, so a text from outside
//   (environment, names, command output, paths) is always safe to copy with
//   it. (So SaveStr("100%%") gives "100%%": a literal without values is not
//   a format.) SaveStr is a macro that picks between the two by the number
//   of arguments (at most 32 values).
//
// Ownership of SaveStr
//   Its result is a new pool allocation (memory/pool.h) owned by the caller,
//   who may release it with PutMem. SaveStr and SaveStr_ end the program
//   through SysError ("Unable to allocate memory") when the pool is
//   exhausted, so their result is never none for a text or format given
//   (none given gives none).
#ifndef VELKO_SUPPORT_STRINGS_H
#define VELKO_SUPPORT_STRINGS_H

#include "../memory/cdefs.h"

#include <stddef.h>

VELKO_BEGIN_DECLS

// Length units of CvtFloatFormat.
enum {
    UNIT_INCH = 0,  // inches
    UNIT_CM = 1,    // centimetres, 2.54 per inch
    UNIT_POINT = 2  // points, 72 per inch
};

// ---- Allocating copies ----------------------------------------------------

// Formatted copy (see SaveStr above); SaveStr with values comes here.
VELKO_NODISCARD char* SaveStrF(const char* fmt, ...) VELKO_PRINTF(1, 2);
VELKO_NODISCARD char* SaveStr_(const char* text);

#define VELKO_SAVESTR_PICK(_0, _1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, \
                           _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, \
                           _30, _31, _32, name, ...)                                             \
    name
#define SaveStr(...)                                                                            \
    VELKO_SAVESTR_PICK(__VA_ARGS__, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, \
                       SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF,    \
                       SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF,    \
                       SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF,    \
                       SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStrF, SaveStr_, )            \
    (__VA_ARGS__)

// ---- Searches and measures ------------------------------------------------

// Number of characters before the end mark (0 for none).
int StrLen(const char* text);

// First occurrence of pattern in text, exact comparison. None when either is
// none or the pattern is empty (also on an empty text).
char* StrStr(const char* text, const char* pattern);

// As StrStr, comparing both characters converted to upper case.
char* StrCaseStr(const char* text, const char* pattern);

// The n-th occurrence (from 1) of ch in text; none when there are fewer, when
// n < 1, when the text is none or when ch is the end mark.
char* StrNChr(const char* text, char ch, int n);

// The n-th occurrence (from 1) of pattern in text. Each search after a match
// starts one character after that match's start, so overlapping occurrences
// count ('aa' occurs twice in 'aaa'). None when there are fewer or n < 1.
char* StrNStr(const char* text, const char* pattern, int n);

// First character of text that is not white space (blank, \t, \n, \v, \f,
// \r); none for none.
char* SkipSpace(const char* text);

// ---- Paths (separator "/"; results in the function's own buffer) ----------

// Last non-empty component: '/opt/x/setup' -> 'setup', 'dir/' -> 'dir',
// 'a//b' -> 'b'. A path made only of slashes is returned as it is; an empty
// path or none gives "".
char* StripPath(const char* path);

// Directory part: the path cut at its last slash, that slash removed, except
// that a slash at the very start stays: '/x' -> "/", 'a/b/c' -> 'a/b',
// 'dir/' -> 'dir', 'a//b' -> 'a/', "/" -> "/". No slash, "" or none -> ".".
char* StripFn(const char* path);

// Name cut at the first dot that follows a character other than a dot:
// 'a.b.c' -> 'a', 'x.' -> 'x', '.profile' stays, '..x.y' -> '..x'. None -> "".
char* StripExt(const char* name);

// StripPath, then cut as StripExt cuts: '/a/b/file.tar.Z' -> 'file'.
char* StripPathExt(const char* path);

// ---- Cleaners and converters ----------------------------------------------

// Removes every backslash from text in place (two in a row both go);
// returns text (none for none).
char* StripAllBackslashes(char* text);

// Removes in place every character that is not printable (letters, digits,
// punctuation and the blank); with flKeepLineEnds, carriage returns and
// newlines stay as well. Returns text, none for none.
char* StripNonPrint(char* text, bool flKeepLineEnds);

// Copies length bytes from source to destination, in order or, with
// flReverse, last source byte first (fixed byte order for stored numbers).
// The two areas may overlap or be the same.
void SetVarContent(void* destination, const void* source, size_t length, bool flReverse);

// value converted from one length unit to another (UNIT_INCH, UNIT_CM,
// UNIT_POINT). The same unit, or any unknown unit, returns value unchanged.
float CvtFloatFormat(float value, int fromUnit, int toUnit);

// A name built from the words of text: leading characters up to the first
// letter are skipped, then every run of letters and digits is written in
// lower case with its first character in upper case, and everything between
// runs is dropped: 'hello world-2x' -> 'HelloWorld2x'. No letter -> "".
// Own 128-byte buffer, cut at 127 characters; none gives "".
char* GenName(const char* text);

// ---- Terminal input -------------------------------------------------------

// Reads one line from standard input (stdin) into buffer, which holds size
// bytes: at most size - 1 characters are stored and the text is closed. The
// newline that ends the line is consumed but not stored. When size - 1
// characters come without a newline, the read stops there and the rest of the
// line stays in stdin for the next read. Every byte other than the newline is
// data.
// Returns buffer, or none at end of input with nothing read (buffer then
// holds ""), and none for a missing buffer or size < 1. A last line without
// a newline is returned normally; the call after it returns none. With size
// 1 no character is consumed: the answer only tells end of input (none) from
// more input (buffer, "").
VELKO_NODISCARD char* Gets(char* buffer, int size);

VELKO_END_DECLS

#endif
