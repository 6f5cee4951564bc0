/* nls.h - the translation catalogue: language resolution and texts fetched
 * by set and number from catalogue databases.
 *
 * (Interface agreed before the module is written; its owner completes this
 * manual with the module.)
 *
 * Catalogues are tagged record databases (db/dbt.h) at
 * "<tool dir>/db/<language>/<name>.vdb"; message S/N has the key "S_N" and
 * its value is the text with its terminating zero byte.
 */
#ifndef VELKO_NLS_NLS_H
#define VELKO_NLS_NLS_H

#include <stddef.h>
#include <stdio.h>

#include "../db/dbt.h"
#include "../menus/menutypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of NlsBuf, the shared output buffer of Nlssprintf. */
#define NLS_BUF_SIZE 65535
/* Size of TmpKey, the name found by the last redirect. */
#define NLS_TMPKEY_SIZE 64

extern DbTHandle* pDrvCoreDB; /* the text menus' catalogue ("CoreString") */
extern DbTHandle* pPrtHelpDB; /* the help texts' catalogue */
extern DbTHandle* pPrtCoreDB; /* the printing programs' catalogue */
extern char* pNLSLang;        /* the resolved language, none until resolved */
extern char NlsBuf[NLS_BUF_SIZE];
extern char TmpKey[NLS_TMPKEY_SIZE];

/* The language name, resolved once from "LANG" and the language table. */
char* GetDesiredNLSLang(void);
/* The normalised language table of a file below the tool directory, as a
 * new pool text; none when the file is missing or empty. */
char* ParseTransFile(const char* name);
/* Opens catalogue name of the resolved language; none in an en_US run
 * without the file. */
DbTHandle* NlsOpenDB(const char* name, int flags);
/* Fetches a text: modes 0 and 3 take (int set, int number), modes 1 and 2
 * (const char* key). */
char* NlsFetchString(DbTHandle* h, char* out, int mode, ...);
/* Message set/number used as a printf format with the further values. */
void Nlsfprintf(FILE* stream, DbTHandle* h, int set, int number, ...);
void Nlssprintf(char* buf, DbTHandle* h, int set, int number, ...);
/* As Nlssprintf, writing at most size bytes, terminator included. */
void Nlssnprintf(char* buf, size_t size, DbTHandle* h, int set, int number, ...);
char* NlsGuiStrCvt(const char* tmpl, int set, char* out, int size);
char* NlsTtyMenuCvt(char** place, int number);
int NlsTtyMenuItemCvt(TextMenuItem* items, int first, int count);
int NlsTtyMenuItemStateCvt(TextMenuItem* items, int first, int count);
int NlsTtyMenuItemPromptCvt(TextMenuItem* items, int first, int count);
char* FindRedirect(char* text);
char* CheckForRedirect(char* buf);
char* NlsCalcStrVal(const char* text);

#ifdef __cplusplus
}
#endif

#endif
