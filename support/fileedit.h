/* fileedit.h - in-place editing of text files.
 *
 * Purpose
 *   Change a text file where it lies: replace a text or a byte, delete a
 *   text, cut lines before or after a text, delete lines or pairs of lines,
 *   or put a prefix (optionally with a running number) in front of lines.
 *   Every operation copies the file piece by piece into a temporary file
 *   beside it, editing on the way, and then puts the temporary in its place.
 *   OpenIOFiles and ReplaceInputFile give a caller the same frame for a copy
 *   loop of its own.
 *
 * Names
 *   The file to edit is "<base>.<ext>", or <base> alone when ext is empty
 *   (or none). The temporary's name of the eight operations is
 *   "<base>.<ext>out" ("<base>.out" for an empty ext); the one of
 *   OpenIOFiles is "<Fn>out" (no dot added: "notes.txt" gives
 *   "notes.txtout"), kept in FnOut. The temporary itself is that name
 *   followed by "." and six random characters, made afresh by each edit:
 *   whatever stands at the plain name (a temporary left by an edit that was
 *   killed, a file or link someone planted) is never followed, truncated or
 *   removed, and cannot block an edit. Both names must be shorter than
 *   FILEEDIT_NAME_SIZE characters; a longer one is refused ("ERROR: file
 *   name too long, ..." on standard error, result 1 or none) before
 *   anything is opened.
 *
 * The file to edit
 *   is opened as a file someone else could have planted
 *   (support/untrusted.h): a symbolic link at its name is not followed (the
 *   edit would replace the link, not the file it leads to), the open never
 *   blocks, and only a regular file is edited. A link, FIFO, device or
 *   directory there ends the program with "ERROR: can't open file, <name>:
 *   <what it is>" (status 1), untouched.
 *
 * Lines
 *   The file is read in pieces of at most FILEEDIT_PIECE - 1 bytes: a line
 *   of up to 510 characters and its line feed is one piece, a longer line
 *   is split and every piece counts as a line of its own (a pattern that
 *   spans two pieces is not found, a prefix goes in front of every piece).
 *   Patterns are plain texts compared exactly; a pattern of none matches no
 *   line.
 *
 * Replacing the file (every path out leaves either the old file or the
 *   complete new one, and never a temporary)
 *   - The temporary is created exclusively under a name of its own (see
 *     Names), links not followed.
 *   - It gets the edited file's owner, group and mode before it takes the
 *     file's place; when that cannot be done the edit fails.
 *   - After the last piece it is flushed and synced to the disk; a write,
 *     flush or sync error (a full file system) fails the edit.
 *   - It then replaces the file with one rename on the same file system, so
 *     there is no moment without the file, and the directory is synced.
 *   - A failed edit removes the temporary and leaves the file byte for byte
 *     as it was, after "ERROR: couldn't write <name>: <reason>" (or
 *     "couldn't replace") on standard error.
 *   No shell runs: the names are file names and nothing else.
 *
 * Results
 *   The eight operations return 0 when the file has been replaced and 1
 *   when the edit failed or was refused (FileDelFormat with an unlisted
 *   mode, FileChangeChar with a code that is not a number, a name too
 *   long). An input or temporary that cannot be opened or created ends the
 *   program through SysError "can't open file, <name>" (status 1; for the
 *   temporary <name> is its plain name) with the file untouched and
 *   nothing left behind; an input refused as no regular file ends it as
 *   told under "The file to edit".
 *
 * Caller-driven copy (OpenIOFiles / ReplaceInputFile)
 *   OpenIOFiles(base, ext) sets Fn and FnOut, opens Fn as pIn (the current
 *   input file of support/textfile.h, closing a previous one) and creates
 *   a temporary of its own beside it as pOut (closing a previous pOut), and
 *   returns pOut. The caller
 *   reads pIn and writes pOut, then calls ReplaceInputFile(), which closes
 *   both (they are none afterwards) and replaces Fn by FnOut as above:
 *   0 when replaced, 1 on failure or without a preceding OpenIOFiles.
 *   The caller must not close pIn or pOut itself in between.
 *
 * Globals (not re-entrant): Fn, FnOut, and pIn/pOut of support/textfile.h.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_SUPPORT_FILEEDIT_H
#define VELKO_SUPPORT_FILEEDIT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the name areas Fn and FnOut (names up to 127 characters). */
#define FILEEDIT_NAME_SIZE 128
/* Size of the piece area: pieces of at most 511 bytes, line feed included. */
#define FILEEDIT_PIECE 512
/* Longest replacement of FileChangeChar, in bytes. */
#define FILEEDIT_MAX_CODES 135

extern char Fn[FILEEDIT_NAME_SIZE];    /* the file of OpenIOFiles */
extern char FnOut[FILEEDIT_NAME_SIZE]; /* its temporary's plain name, "<Fn>out" */

/* In every piece that holds pattern, its first occurrence becomes repl. */
int FileChange(const char* base, const char* ext, const char* pattern, const char* repl);
/* Every byte of value code ("%i": decimal, 0x hexadecimal, 0 octal) becomes
 * the bytes of codes, a comma-separated list in the same notation (at most
 * FILEEDIT_MAX_CODES; a code of 0 ends it; none deletes the byte). */
int FileChangeChar(const char* base, const char* ext, const char* code, const char* codes);
/* The first skip pieces that hold pattern stay; in every later one the
 * first occurrence is removed. */
int FileDel(const char* base, const char* ext, int skip, const char* pattern);
/* By the mode's first character, for each piece that holds pattern:
 *   none or "" the first occurrence is removed
 *   'a'        the piece is cut right after it and ended with "\n"
 *   'b'        everything in front of it is removed
 *   'c'        pattern is a byte code ("%i"): every such byte is removed
 *   'l'        the piece is removed
 * Any other mode: 1 and nothing touched. */
int FileDelFormat(const char* base, const char* ext, const char* mode, const char* pattern);
/* Puts tmpl in front of every piece. "%s<digits>" in tmpl gives the
 * counter's start (no digits: 0) and is removed from the caller's tmpl;
 * then "%#<digits>" is the number marker with offset N: a piece with
 * counter c >= N gets the text before the marker, c - N as "%05i" and the
 * text after the marker's digits; a piece with c < N gets no prefix. The
 * counter goes up by one per piece. */
int FileInsert(const char* base, const char* ext, char* tmpl);
/* FileInsert for the pieces that hold pattern only (only they count). */
int FileSearchInsert(const char* base, const char* ext, char* tmpl, const char* pattern);
/* The first keep pieces that hold pattern stay; every later one goes. */
int FileDelLine(const char* base, const char* ext, int keep, const char* pattern);
/* A piece with start: while keep is above 0 it stays (keep goes down),
 * else it goes and a pair opens. A later piece with end while pairs are
 * open goes and closes one. Everything else, the pieces between too, stays. */
int FileDelLinePair(const char* base, const char* ext, int keep, const char* start,
                    const char* end);

/* See "Caller-driven copy" above. */
FILE* OpenIOFiles(const char* base, const char* ext);
int ReplaceInputFile(void);

#ifdef __cplusplus
}
#endif

#endif
