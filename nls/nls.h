/* nls.h - the translation catalogue: the language of the run and the texts
 * of the library, fetched by set and number from catalogue databases.
 *
 * Purpose
 *   The library's user-visible texts (menu prompts, hints, errors, help
 *   items) are not compiled in: they live in catalogues, one file per
 *   catalogue and language, and a missing text shows its key ("25_1003") or
 *   the word "Error". The module chooses the language once per run from
 *   "LANG" and the language table, opens catalogues of that language,
 *   fetches and formats their texts, fills text-menu items and templates,
 *   resolves redirects of help texts and computes a short checksum text.
 *
 * Catalogue files
 *   Tagged record databases (db/dbt.h) at "<dir>/db/<language>/<name>.vdb".
 *   NlsOpenDB looks in two directories, in this order:
 *     1. the application's tool directory, pToolPath (commands/fsutil.h;
 *        "." while it is none): the application's own catalogues;
 *     2. the library's data directory, pNlsDataDir: the installed
 *        "<prefix>/share/velko" by default, which holds the library's core
 *        catalogue (CoreString), its help catalogue (PrtHelp) and trans.conf.
 *   The first file that holds records is opened, so an application keeps
 *   its catalogues in its own directory and still finds the library's core
 *   catalogue without copying it, and a catalogue of its own of the same
 *   name takes the library's place. NlsOpenDBPath opens one catalogue file
 *   by its path, outside both. Message S/N has the
 *   key "S_N" (both decimal, positive) and its value is the text with its
 *   terminating zero byte. Set 20 holds the help viewer's command items, 25
 *   the text menus' prompts, hints and errors, 30 messages with values (30/22
 *   the help title, 30/42 and 30/44 the entry-length messages), 999/1 the
 *   language table used when "trans.conf" is missing. Catalogues are made
 *   from text sources with the tool vcat (compile, check against en_US,
 *   dump); the shipped ones and "trans.conf" are in package/catalogues/ and
 *   are installed into the application directory and into the data
 *   directory.
 *   Character set: texts are bytes, stored and printed as the source holds
 *   them; nothing converts them. Write a catalogue's source in the
 *   character set its users' terminals show (the shipped ones are UTF-8;
 *   en_US is plain ASCII). Widths and cuts (the 127-character item texts)
 *   count bytes, so a cut may split a multibyte character.
 *
 * Language
 *   GetDesiredNLSLang resolves the language on its first call (also through
 *   NlsOpenDB) and keeps it in pNLSLang for the run. The language table is
 *   "trans.conf" of the tool directory, normalised by ParseTransFile:
 *       # comment to the end of the line
 *       Default en_US                     the language when nothing matches
 *       fr_FR = fr fr_FR fr_FR.ISO8859-1  values of LANG that select fr_FR
 *   The value of "LANG" (or "___LANG_NOT_SET___") is searched as " value "
 *   in the table; a value with "." is searched up to its "." only, without
 *   the trailing blank, so fr_FR.UTF-8 matches every word that begins with
 *   fr_FR. The first match selects the first word of the line of the
 *   nearest "=" before it; a match with no "=" before it (a 'Default' line
 *   at the top) gives "en_US"; no match gives the default, else "en_US".
 *   A word that would name no directory below db/ ("." or "..", or one
 *   holding "/") is no language: it is skipped with a warning, as if its
 *   line or the 'Default' line were not there.
 *   A tool directory without "trans.conf" takes the data directory's.
 *   Without a table, message 999/1 of "en_US/CoreString" (searched as
 *   NlsOpenDB does; opened into
 *   pDrvCoreDB when that is none; the module keeps that handle as its own
 *   until NlsReset, so an application that puts its own handle into
 *   pDrvCoreDB loses nothing) is the table; without that, "en_US". A
 *   comment after the words of a line joins it with the next line. The
 *   normalised table has at most NLS_TABLE_MAX characters: a longer one is
 *   cut before the word that would not fit, with a warning on stderr.
 *   "trans.conf" is read as a file someone else could have put there
 *   (support/untrusted.h): a FIFO, device or directory at its name, or a
 *   file of more than 1 MiB, is refused with a warning and the table is
 *   then missing.
 *
 * Fetch modes of NlsFetchString (handle, out or none, mode, ...)
 *   NLS_BY_NUMBER (0)        set, number
 *   NLS_BY_KEY (1), NLS_BY_KEY_2 (2)  key text
 *   NLS_BY_NUMBER_OWNED (3)  set, number; out is not used
 *   Results and their owners:
 *   - no handle with a key, or with a set or number of 0; a key of none;
 *     an unknown mode:
 *     the module's text "Error" (never released, never written);
 *   - a miss: the key text (modes 1, 2: the caller's key; modes 0, 3: the
 *     module's key buffer, valid until the next fetch), also copied into out
 *     when it is given (modes 0 to 2);
 *   - found, modes 0 to 2 with out: out, holding the value (out must hold
 *     NLS_VALUE_SIZE bytes: the copy writes at most that many, the rest of
 *     the value's length is zero-filled, and a longer value is cut there);
 *   - found, modes 0 to 2 without out, and mode 3: a new pool text the
 *     caller owns (PutMem), of any length.
 *   A caller tells a miss by comparing the result with the key. Release
 *   a result that is neither the caller's key nor its out buffer with
 *   NlsReleaseText, which leaves the module's own texts alone.
 *
 * Missing texts (one rule for every user of the catalogue)
 *   A message that cannot be had (no handle, no file, no such record, or a
 *   text unfit for the message's values) shows:
 *   - its key ("25_1003") where the text is taken as it stands: the fetches
 *     (NlsFetchString, FetchMenuMsg of the menus), the item converters and
 *     NlsGuiStrCvt;
 *   - the word "Error" where the text is a format filled with values:
 *     Nlsfprintf, Nlssprintf, Nlssnprintf, NlsFetchFormat. The text menus'
 *     entry-check messages and their "Press <Return>" are such messages,
 *     so without a catalogue ValidateEntry shows "ErrorError".
 *   A program that opens "CoreString" with NlsOpenDB finds the library's
 *   core catalogue in the data directory when its own directory has none,
 *   so on an installed library these cases are left to missing messages.
 *
 * Formats (the safety rule)
 *   A catalogue is a file, and its texts become printf formats. Nlsfprintf,
 *   Nlssprintf and Nlssnprintf use a fetched text as a format only when its
 *   conversions fit the values of the message (nls/nlsformat.h): for the
 *   messages of the core catalogue ("CoreString", or pDrvCoreDB) that the
 *   text menus and the help viewer use, the values are fixed by those
 *   programs; for any other message they are those of the text of the same
 *   key in the "en_US" catalogue of the same name (a message that catalogue
 *   lacks may have no conversions; the en_US catalogue itself is its own
 *   reference). A text with "%n", an unknown conversion, or conversions that
 *   do not fit prints or stores "Error", as a miss does. Callers that format
 *   a fetched text themselves take it from NlsFetchFormat, which applies the
 *   same rule.
 *
 * Shared buffers (process-wide, overwritten by the next call)
 *   NlsBuf   NLS_BUF_SIZE bytes, free for any caller of Nlssprintf; the
 *            entry checks of the text menus format into it.
 *   TmpKey   NLS_TMPKEY_SIZE bytes: the name found by the last redirect.
 *   The key buffer, the value buffer and the checksum text of NlsCalcStrVal.
 *   Nlssprintf writes at most NLS_BUF_SIZE bytes, end mark included, into
 *   any buffer; a smaller buffer takes Nlssnprintf.
 *
 * Calling sequence
 *   pToolPath = GetToolPath(argv[0]);
 *   pDrvCoreDB = NlsOpenDB("CoreString", 0);   // resolves the language
 *   Nlsfprintf(stdout, pDrvCoreDB, 25, 1017, parentName);
 *   char* t = NlsFetchString(pDrvCoreDB, NULL, NLS_BY_NUMBER, 20, 150);
 *   ... NlsReleaseText(t);
 *   The handles are the application's: it opens them before the first text
 *   is needed and keeps them for the run (a handle re-reads its file when the
 *   file changes). Every operation accepts a handle of none.
 *
 * Single-threaded; all state is process-wide and not re-entrant. Nothing
 * here prints on the terminal except the word "Error" in place of a text and
 * the warning about a language table cut at its limit.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_NLS_NLS_H
#define VELKO_NLS_NLS_H

#include <stddef.h>
#include <stdio.h>

#include "../memory/cdefs.h"

#include "../db/dbt.h"
#include "../menus/menutypes.h"

VELKO_BEGIN_DECLS

/* Size of NlsBuf, the shared output buffer of Nlssprintf. */
#define NLS_BUF_SIZE 65535
/* Size of TmpKey, the name found by the last redirect. */
#define NLS_TMPKEY_SIZE 64
/* Longest value copied into an output buffer by a fetch (end mark included). */
#define NLS_VALUE_SIZE 2048
/* Longest normalised language table, in characters. */
#define NLS_TABLE_MAX 8191
/* Work buffer of the item converters: texts are cut to 127 characters. */
#define NLS_ITEM_TEXT_SIZE 128
/* Work buffer of NlsGuiStrCvt for each inserted text. */
#define NLS_GUI_TEXT_SIZE 1024

/* Fetch modes of NlsFetchString. */
#define NLS_BY_NUMBER 0
#define NLS_BY_KEY 1
#define NLS_BY_KEY_2 2
#define NLS_BY_NUMBER_OWNED 3

extern DbTHandle* pDrvCoreDB; /* the text menus' catalogue ("CoreString") */
extern DbTHandle* pPrtHelpDB; /* the help texts' catalogue (redirects) */
extern DbTHandle* pPrtCoreDB; /* the printing programs' catalogue; not read here */
extern char* pNLSLang;        /* the resolved language, none until resolved */
/* The library's data directory, searched after the tool directory (see
 * Catalogue files): the installed "<prefix>/share/velko" until a program
 * sets it (none: not searched). NlsUseDataDirOf sets it from a program's
 * place. */
extern const char* pNlsDataDir;
extern char NlsBuf[NLS_BUF_SIZE];
extern char TmpKey[NLS_TMPKEY_SIZE];

/* The language name, resolved once from "LANG" and the language table
 * (module-owned text, valid for the run). */
char* GetDesiredNLSLang(void);
/* The normalised language table of a file below the tool directory, as a
 * new pool text; none when the file is missing or empty. */
char* ParseTransFile(const char* name);
/* Opens catalogue name ("<tool>/db/<language>/<name>.vdb") of the resolved
 * language with DbTOpen flags; none for a missing or empty file in an en_US
 * run (another language gets an empty handle that picks up the file once it
 * exists). The handle is the caller's (DbTClose). */
DbTHandle* NlsOpenDB(const char* name, int flags);
/* Opens the catalogue file at path (DbTOpen's rules for a path: ".vdb" is
 * added when the path holds no "."), whatever the tool directory and the
 * language; none when the file is missing or empty. The handle is the
 * caller's (DbTClose). */
DbTHandle* NlsOpenDBPath(const char* path, int flags);
/* For a program installed in "<prefix>/bin": when "<programDir>/../share/
 * velko/db" is a directory, makes that pNlsDataDir, so that an installed
 * tree moved to another prefix still finds its data. A programDir of none
 * is the running program's own directory. Returns pNlsDataDir. */
const char* NlsUseDataDirOf(const char* programDir);
/* Fetches a text: modes 0 and 3 take (int set, int number), modes 1 and 2
 * (const char* key). See Fetch modes above for the result and its owner. */
char* NlsFetchString(DbTHandle* h, char* out, int mode, ...);
/* Releases a fetched text unless it is the module's own ("Error", the key
 * buffer). A result that is the caller's own key or out buffer is not
 * given to it. */
void NlsReleaseText(char* text);
/* Message set/number of h as a new pool text (PutMem) fit to be a printf
 * format for the message's values; its key text when it is missing, "Error"
 * when it does not fit (see Formats). Never none unless the pool is
 * exhausted. */
char* NlsFetchFormat(DbTHandle* h, int set, int number);
/* 1 when text (the value of key, set/number in h) may be a format for the
 * message's values (see Formats); set 0 for a key that is no number. */
int NlsTextFits(DbTHandle* h, const char* key, int set, int number, const char* text);
/* Message set/number used as a printf format with the further values:
 * "Error" (no line end) for a missing or unfit text. */
void Nlsfprintf(FILE* stream, DbTHandle* h, int set, int number, ...);
/* The same into buf, which must hold NLS_BUF_SIZE bytes (NlsBuf does). */
void Nlssprintf(char* buf, DbTHandle* h, int set, int number, ...);
/* As Nlssprintf, writing at most size bytes, terminator included. */
void Nlssnprintf(char* buf, size_t size, DbTHandle* h, int set, int number, ...);
/* Copies tmpl into out (size bytes, cleared first), each "%s" replaced by
 * message set/k of pDrvCoreDB for the k-th "%s" (its key text when missing,
 * each text at most NLS_GUI_TEXT_SIZE - 1 characters); other "%" are
 * copied. The result is cut to size - 1 characters. Returns out. */
char* NlsGuiStrCvt(const char* tmpl, int set, char* out, int size);
/* Message 25/number of pDrvCoreDB as a new pool text, also stored in
 * *place (the old text there is the caller's). */
char* NlsTtyMenuCvt(char** place, int number);
/* For item i of items (0 to count - 1), message 25/(first + i) of
 * pDrvCoreDB, cut to 127 characters, as a new pool text in the item's text,
 * state list or prompt (the old texts are the caller's). Return count. */
int NlsTtyMenuItemCvt(TextMenuItem* items, int first, int count);
int NlsTtyMenuItemStateCvt(TextMenuItem* items, int first, int count);
int NlsTtyMenuItemPromptCvt(TextMenuItem* items, int first, int count);
/* The redirect name of "...$$name.redirect..." (".redirect" compared
 * without regard to case): the text is cut at that "." and the result
 * points right after "$$"; none when there is no redirect. */
char* FindRedirect(char* text);
/* Replaces a text with a redirect by the record the redirect names in
 * pPrtHelpDB: buf (NLS_VALUE_SIZE bytes) receives the record, or the name
 * when the record is missing. Returns TmpKey holding the name (a name of
 * NLS_TMPKEY_SIZE characters or more is no redirect: none), or none. */
char* CheckForRedirect(char* buf);
/* "%08X%08X" of the weighted sum (i * i * c) and the plain sum of the
 * signed characters c at positions i from 1, both 32-bit wrapping; in the
 * module's buffer, overwritten by the next call. "abc" gives
 * "0000056400000126". */
char* NlsCalcStrVal(const char* text);
/* Forgets the resolved language and the language table, and closes the
 * catalogues the module opened itself: the reference catalogues of the
 * format check and the fallback "en_US/CoreString" of the language
 * resolution (pDrvCoreDB becomes none when it still holds that handle; so
 * call it before closing pDrvCoreDB yourself). The next call resolves again
 * (for tests and tools; a program resolves once per run). */
void NlsReset(void);

VELKO_END_DECLS

#endif
