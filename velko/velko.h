// velko.h - the Velko support library: its public interface but for the
// two headers named below.
//
// Include this one header to use the library from outside; inside the project
// each source includes the module headers it needs. It compiles as C11 and as
// C++20 (memory/cdefs.h); a C++ program also gets commands/cmdarg.h. Every
// module header opens with its contract: what the module is for, its
// invariants, who owns what it hands out and, where there is one, the calling
// sequence.
//
//   memory/pool.h       block memory pool: every dynamic area of the library
//   memory/lists.h      doubly linked lists with a walk cursor per head
//   support/strings.h   SaveStr, string, path and conversion helpers, line input
//   support/tokens.h    token scanner and delimited lists
//   support/textfile.h  text file reading, the shared buffers Line and LineBuf
//   support/messages.h  messages, errors and the run log
//   support/fileedit.h  in-place editing of text files
//   commands/syscmd.h   the system command table and runner, argument quoting
//   commands/cmdarg.h   C++ only: CmdArg and QuoteArgStr, the quoting as std::string
//   commands/sysquery.h directory, process and disk-space queries
//   commands/fsutil.h   file-system, user and environment helpers (through the runner)
//   db/dbm.h            keyed record files
//   db/dbt.h            the tagged record database
//   nls/nls.h           the translation catalogue and the language of the run
//   menus/textmenu.h    the console text menus: model, entry checks, display,
//                       menu loop and settings files (records in menutypes.h)
//   menus/screen.h      the screen image and the full-screen pick screen
//   help/help.h         the HTML help viewer and its console help menu
//
// Left out, to be included on their own where they are needed:
//   menus/passphrase.h  the pass-phrase reader: its interface has the global
//                       names buf, signo and handler, which would clash with
//                       a program's own names of that kind in every file
//                       that includes velko.h; include
//                       <velko/menus/passphrase.h> in the one file that reads
//                       a pass phrase.
//   nls/nlsformat.h     C++ only: the check of a catalogue text's printf
//                       conversions against a message's values, for tools that
//                       make or check catalogues (vcat); the catalogue applies
//                       it itself.
// The headers the project keeps private (support/private.h, db/dbfile.h,
// nls/nlsstate.h, menus/menuinternal.h, help/helpint.h, commands/direct.h)
// are not installed.
#ifndef VELKO_VELKO_H
#define VELKO_VELKO_H

#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "commands/sysquery.h"
#include "db/dbm.h"
#include "db/dbscan.h"
#include "db/dbt.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "menus/screen.h"
#include "nls/nls.h"
#include "support/descriptors.h"
#include "support/fileedit.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"
#include "menus/textmenu.h"
#include "help/help.h"

// C++ programs also get the C++ forms of argument quoting.
#ifdef __cplusplus
#include "commands/cmdarg.h"
#endif

#endif
