// syscmd.h - the system command table and the command runner.
//
// Purpose
//   Every operating-system command of the program is an entry of one table,
//   ComList, named by its index: the command's file name, its default flags,
//   the directory it was found in and a settle time. SysCmd builds the
//   command line from the entry and the caller's printf-style arguments,
//   logs it, runs it, reports its failure according to the mode and waits
//   the settle time. GetCmdResponse and GetCmdResponseStr run an entry and
//   return its output. The indices are fixed: callers name them by the
//   enum SysCmdIndex below (CMD_RM_R is entry 30, rm -rf); the numbers stay
//   callable as they are.
//
// Resolution
//   SearchPaths ("/usr/bin:/usr/ucb:/usr/sbin:/bin:/sbin:/usr/lib:/usr/lib/lp")
//   is searched first, then the directories of "PATH"; the first directory
//   holding an entry (of any kind) of the command's name wins.
//   flInitSysCmd is set at start: until InitSysCmdList runs, an entry is
//   looked up on its first use (lazy mode). InitSysCmdList lists each search
//   directory once (a directory met again under another name is not listed
//   again), matches every unresolved name against that one listing, stops
//   when all are resolved, turns lazy mode off, puts
//   "SHELL=<dir of sh>/sh " into the environment and, with the run log on
//   (flUseLog), sets flSysCmdLog and writes "initializing system\n" as the
//   log's first line. After it an unresolved entry stays unresolved.
//
// Quoting: the one way to put an outside value on a command line
//   Every value that does not come from the program itself (a path from the
//   command line, a name from a list file, an environment value, a directory
//   entry) is formatted in as a QuoteArg pool text or, from C++, as
//   CmdArg(value).c_str() (commands/cmdarg.h), e.g.
//       SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(dir).c_str());
//   A value made only of letters, digits and "/._-+,:@=%" appears as it is;
//   any other value is put in single quotes (a single quote inside becomes
//   '\''), and a value that begins with "-" gets "./" in front, so that it
//   is always exactly one argument and never an option.
//   The caller's formatted text is read by exactly one shell in every
//   function here: for a table command SysCmd escapes it for the double
//   quotes of the 'sh -c "..."' wrapper (\ " $ ` get a backslash), so the
//   table's shell sees it exactly as the caller wrote it.
//
// SysCmd(index, mode, fmt, ...) - calling convention
//   index 2..81  table command: "<sh> -c \"<dir>/<name> <flags> <text>\"".
//   index 0      the text alone is the command line; never logged, and in
//                SYSCMD_LOGGED and SYSCMD_FATAL never redirected.
//   index 1      the text alone is the command line; logged and redirected
//                like a table command.
//   index -n     the command of n, never logged and in SYSCMD_LOGGED and
//                SYSCMD_FATAL never redirected (for texts with their own
//                redirection or commands that talk with the user); failures
//                are still reported per mode and n's settle time applies.
//   mode         one of enum SysCmdMode below, which says what each does.
//   The dot and the log line need a positive index, flSysCmdLog and
//   SYSCMD_LOGGED or SYSCMD_FATAL. The whole line, redirection included,
//   must stay within SYSCMD_MAX_LINE characters; a longer one is not run
//   (see below).
//
// How a command is run
//   Built before the child starts (support/process.h starts it). The text a
//   shell would be given (for a table command the text between the
//   wrapper's quotes, for index 0 and 1 the line) decides the way:
//   - direct path: when it is plain words and the runner's own quoting
//     (blank-separated words of the characters QuoteArg leaves bare,
//     single-quoted runs and \' ; the first word a path with a "/" and no
//     "="), the runner starts that program itself with the words as its
//     arguments and the environment the shell would pass (variables with
//     valid names, PWD naming the working directory), and carries out the
//     /dev/null redirections itself. A program that cannot be started at
//     all goes to the shell after all, and a signal death is reported the
//     way the shell reports it (dash: its description on the command's
//     standard error, status 128 + S): the outcome, the output in the run
//     log and the line shown stay exactly the shell's;
//   - otherwise the table's shell (entry 31) is started with "-c" and that
//     text (index 0 and 1: /bin/sh -c), as the C library's shell call would
//     make of the line, without a second shell in between.
//   commands/direct.h lets a test run a text both ways.
//   The run-log redirection is carried out by the runner: it opens the run
//   log with OpenRunLog (no link followed, regular file only) and gives it
//   to the command as standard output and standard error; for one simple
//   command this is what the shown redirection does. When the log cannot be
//   opened safely, "ERROR: couldn't open /tmp/<my_name>.log\n" goes to
//   stderr and the output to /dev/null. While the command runs, SIGINT and
//   SIGQUIT are ignored and SIGCHLD blocked in the program, as by system(3).
//
// Every outcome of running a command (SysCmd's result; <name> is the
// entry's name, "command" for index 0 and 1)
//   0         the command ended with exit status 0.
//   N > 0     it ended with exit status N: "<name> exited with status N".
//   128 + S   it was ended by signal S: "<name> killed by signal S (<text>)";
//             a shell that reports a killed child by status 128 + S gives
//             the same number as "exited with status 128+S".
//   -1        it could not be started or waited for:
//             "<name> could not be run: <system error text>".
//   -1        the line exceeds SYSCMD_MAX_LINE: "<name> not run: command
//             line of N characters is longer than 4096".
//   Each failure is reported as "WARNING_MSG: <what happened>"
//   (SYSCMD_LOGGED) or "ERROR: <what happened>" (SYSCMD_FATAL, also on
//   stdout, exit status 1) in the run log; the other modes report nothing.
//   Unresolved entry (the command's or the shell's, entry 31) in SysCmd,
//   GetCmdResponse, GetCmdResponseStr: SysCmdUnableToLocate, that is
//   "ERROR: unable to locate system command '<name>'\n" on stderr, for a
//   command the runner knows the source of (pkgadd, installf) one more line
//   saying what provides it, and exit status 1: the program could not do
//   what it was asked, which a caller must be able to tell from a normal
//   end. TestCmd, GetCmd and GetCmdNoFlags never end the program.
//   Settle: a positive value sleeps that many seconds after the run; -1
//   waits (up to 10 one-second polls) for a process of the command's name
//   to appear and logs "ERROR: Time out for command <name>\n" otherwise.
//
// Capture (GetCmdResponse, GetCmdResponseStr)
//   "<dir>/<name> <flags> <text>" (index 0 and 1: the text alone) is read
//   through a pipe, on the direct path when the text is plain words, else
//   from /bin/sh -c as popen(3) runs it: no wrapper, no redirection, no logging;
//   the exit status is ignored. Lines are read 4095 characters at a time (a
//   longer line arrives in pieces); with a non-empty pattern only lines
//   containing it (plain, case-sensitive) are kept. None when nothing was
//   kept or the pipe could not be opened.
//
// Ownership
//   GetCmd, GetCmdNoFlags, QuoteArg and GetCmdResponseStr return new pool
//   texts (PutMem). GetCmdResponse returns a list owned by the caller,
//   released with FreeResponseList; each record and its text are one pool
//   area. ComList's directories belong to the table for the whole run.
//   GetLastCmdLine's text is the runner's and changes with the next SysCmd.
//
// Linux
//   The table was written for an SVR4 UNIX; the few entries whose flags
//   differ on Linux are changed in one marked place of commands/comlist.cpp
//   (df "-P -k", du "-s -k": POSIX output, figures in KiB). The capture
//   functions run df as "LC_ALL=C <dir>/df -P -k ...": its heading is read by
//   name, and the user's language would translate it.
#ifndef VELKO_COMMANDS_SYSCMD_H
#define VELKO_COMMANDS_SYSCMD_H

#include "../memory/cdefs.h"

VELKO_BEGIN_DECLS

// One entry of the command table.
typedef struct SysCmdEntry SysCmdEntry;
struct SysCmdEntry {
    const char* name;   // file name of the command; "" for entries 0 and 1; none ends the table
    const char* flags;  // default flags placed right after the command, possibly ""
    char* directory;    // directory the command was found in; none until resolved
    int settle;         // after a run: 0 nothing, > 0 sleep seconds, -1 wait for the process
};

// The table's entries by name; the value is the entry's index in ComList.
// A negative index (-CMD_CAT) runs the entry unlogged (see SysCmd).
enum SysCmdIndex {
    CMD_LINE = 0,           // the text alone, not logged
    CMD_LINE_LOGGED = 1,    // the text alone, logged
    CMD_CANCEL = 2,         // cancel
    CMD_CAT = 3,            // cat
    CMD_CHGRP = 4,          // chgrp
    CMD_CHMOD = 5,          // chmod
    CMD_CHOWN = 6,          // chown
    CMD_CLEAR = 7,          // clear
    CMD_COMPRESS = 8,       // compress
    CMD_CP = 9,             // cp -p
    CMD_CP_R = 10,          // cp -pr
    CMD_CUPSD = 11,         // cupsd
    CMD_ID = 12,            // id
    CMD_ECHO = 13,          // echo
    CMD_EJECT_F = 14,       // eject -f
    CMD_EJECT_Q = 15,       // eject -q
    CMD_FILE = 16,          // file
    CMD_LN = 17,            // ln
    CMD_LP = 18,            // lp
    CMD_LPC = 19,           // lpc
    CMD_LPR = 20,           // lpr
    CMD_LPRM = 21,          // lprm
    CMD_LPSTAT = 22,        // lpstat
    CMD_LS = 23,            // ls
    CMD_KILL = 24,          // kill -KILL
    CMD_MV = 25,            // mv -f
    CMD_MKDIR = 26,         // mkdir -p
    CMD_MORE = 27,          // more
    CMD_PING = 28,          // ping
    CMD_RM = 29,            // rm -f
    CMD_RM_R = 30,          // rm -rf
    CMD_SH = 31,            // sh
    CMD_SLEEP = 32,         // sleep
    CMD_TAR_C = 33,         // tar cvfp
    CMD_TAR_X = 34,         // tar xvfp
    CMD_TOUCH = 35,         // touch
    CMD_UNCOMPRESS = 36,    // uncompress
    CMD_WHOAMI = 37,        // whoami
    CMD_ZCAT = 38,          // zcat
    CMD_UNAME = 39,         // uname
    CMD_SED = 40,           // sed
    CMD_DU = 41,            // du
    CMD_CHECKPC = 42,       // checkpc
    CMD_LPD = 43,           // lpd
    CMD_PKGADD = 44,        // pkgadd
    CMD_PKGINFO = 45,       // pkginfo
    CMD_PKGRM = 46,         // pkgrm
    CMD_ACCEPT = 47,        // accept
    CMD_DISABLE = 48,       // disable
    CMD_ENABLE = 49,        // enable
    CMD_LPADMIN = 50,       // lpadmin
    CMD_LPFILTER = 51,      // lpfilter
    CMD_LPSCHED = 52,       // lpsched
    CMD_LPSHUT = 53,        // lpshut
    CMD_LPSYSTEM = 54,      // lpsystem
    CMD_PS = 55,            // ps -e
    CMD_BAR = 56,           // bar
    CMD_DF = 57,            // df
    CMD_LPQ = 58,           // lpq -P
    CMD_YPCAT = 59,         // ypcat
    CMD_REJECT = 60,        // reject
    CMD_PMADM = 61,         // pmadm
    CMD_SACADM = 62,        // sacadm
    CMD_VOLCHECK = 63,      // volcheck
    CMD_CAPTURE = 64,       // capture
    CMD_LPSET = 65,         // lpset
    CMD_INSTNETPR = 66,     // instnetpr
    CMD_PIOMKPQ = 67,       // piomkpq
    CMD_PIOMISC_EXT = 68,   // piomisc_ext
    CMD_PIOMISC_BASE = 69,  // piomisc_base
    CMD_LSALLQ = 70,        // lsallq
    CMD_MKQUE = 71,         // mkque
    CMD_MKQUEDEV = 72,      // mkquedev
    CMD_RMQUE = 73,         // rmque
    CMD_RMQUEDEV = 74,      // rmquedev
    CMD_PIOCHDFQ = 75,      // piochdfq
    CMD_ENQ = 76,           // enq
    CMD_LSQUEDEV = 77,      // lsquedev
    CMD_LSQUE = 78,         // lsque
    CMD_STARTSRC = 79,      // startsrc
    CMD_STOPSRC = 80,       // stopsrc
    CMD_LSSRC = 81,         // lssrc
    CMD_END = 82,           // end of the table (no name)
};

// The modes of SysCmd, SysCmdP (commands/fsutil.h) and the like. The numbers
// are the modes' values and stay valid arguments.
enum SysCmdMode {
    // Quiet: " 1>/dev/null 2>/dev/null"; no dot, no log line, failures not
    // reported; the result is still returned.
    SYSCMD_QUIET = 0,
    // Logged: a "." on stdout, the line (without redirection and closing
    // quote) as one run-log line, both streams appended to the run log
    // (" 1>>/tmp/<my_name>.log 2>>/tmp/<my_name>.log"), or to /dev/null with
    // the log off; failure: a "WARNING_MSG: <what happened>\n" run-log line,
    // the run goes on.
    SYSCMD_LOGGED = 1,
    // As SYSCMD_LOGGED, but failure: "ERROR: <what happened>\n" in the run
    // log and on stdout, then exit status 1.
    SYSCMD_FATAL = 2,
    // The command's streams left as they are (a command that draws on the
    // terminal): no redirection, no log line, no failure report. Every value
    // other than 0, 1 and 2 does the same.
    SYSCMD_RAW = 3,
};

enum {
    SYSCMD_ENTRIES = 83,    // indices 0..82, 82 is the end marker
    SYSCMD_MAX_LINE = 4096  // longest command line, redirection included
};

extern SysCmdEntry ComList[SYSCMD_ENTRIES];
extern const char* const SearchPaths;  // built-in search path, searched before "PATH"
extern char* FullSearchPath;           // "SearchPaths:PATH", built on first need; none before
extern bool flInitSysCmd;              // lazy lookup on first use (set at start)
extern bool flSysCmdLog;               // logged commands write their line to the run log

// One captured output line; record and text are one pool area.
typedef struct CmdResponseLine CmdResponseLine;
struct CmdResponseLine {
    CmdResponseLine* next;  // following line, none for the last
    char* text;             // the line as read, newline kept
};

// Resolves the table (see Resolution above). Called once, early.
void InitSysCmdList(void);

// Ends the program because the command name cannot be found: the "unable to
// locate" message, the line naming what provides a command the runner knows
// the source of, exit status 1 (see "Every outcome" above). For programs that
// run a command by its path outside the table and find it missing.
VELKO_NORETURN void SysCmdUnableToLocate(const char* name);

// True when index >= 2 and the entry's directory is known (after a lazy
// lookup in lazy mode).
VELKO_NODISCARD bool TestCmd(int index);

// Runs a command (see the calling convention and outcomes above).
int SysCmd(int index, int mode, const char* fmt, ...) VELKO_PRINTF(3, 4);

// The whole command line built by the last SysCmd (redirection and closing
// quote included), "" before the first.
const char* GetLastCmdLine(void);

// New text "<dir>/<name> <flags>" for a shell (the path quoted as one word
// when it needs it), or none when the entry is not resolved.
VELKO_NODISCARD char* GetCmd(int index);
// New text "<dir>/<name>", the bare path (for running the command without a
// shell); none below index 2, above index 81 or when not resolved.
VELKO_NODISCARD char* GetCmdNoFlags(int index);

// Runs the command and returns the kept output lines (see Capture), or none.
VELKO_NODISCARD CmdResponseLine* GetCmdResponse(int index, const char* pattern, const char* fmt,
                                                ...) VELKO_PRINTF(3, 4);
// The same kept lines joined in one new text ("\n" added after a last line
// without one), or none.
VELKO_NODISCARD char* GetCmdResponseStr(int index, const char* pattern, const char* fmt, ...)
    VELKO_PRINTF(3, 4);
// True for an entry whose captured output is read in the C locale (Linux).
VELKO_NODISCARD bool CaptureInCLocale(int index);
// Releases every record of a list; none is accepted.
void FreeResponseList(CmdResponseLine* list);

// The value quoted as one command-line argument (see Quoting), as a new pool
// text; none for a none value.
VELKO_NODISCARD char* QuoteArg(const char* value);

VELKO_END_DECLS

#endif
