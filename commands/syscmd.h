// syscmd.h - the system command table and the command runner.
//
// Purpose
//   Every operating-system command of the program is an entry of one table,
//   ComList, named by its index: the command's file name, its default flags,
//   the directory it was found in and a settle time. SysCmd builds the
//   command line from the entry and the caller's printf-style arguments,
//   logs it, runs it, reports its failure according to the mode and waits
//   the settle time. GetCmdResponse and GetCmdResponseStr run an entry and
//   return its output. The indices are fixed: callers everywhere use them.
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
//   entry) is formatted in as CmdArg(value).c_str() (or a QuoteArg pool
//   text), e.g.
//       SysCmd(30, 1, " %s", CmdArg(dir).c_str());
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
//                modes 1 and 2 never redirected.
//   index 1      the text alone is the command line; logged and redirected
//                like a table command.
//   index -n     the command of n, never logged and in modes 1 and 2 never
//                redirected (for texts with their own redirection or
//                commands that talk with the user); failures are still
//                reported per mode and n's settle time applies.
//   mode 0       quiet: " 1>/dev/null 2>/dev/null"; no dot, no log line,
//                failures not reported; the result is still returned.
//   mode 1       logged: a "." on stdout, the line (without redirection and
//                closing quote) as one run-log line, both streams appended
//                to the run log (" 1>>/tmp/<my_name>.log 2>>/tmp/<my_name>.log"),
//                or to /dev/null with the log off; failure: a
//                "WARNING_MSG: <what happened>\n" run-log line, run goes on.
//   mode 2       as mode 1, but failure: "ERROR: <what happened>\n" in the
//                run log and on stdout, then exit status 1.
//   other modes  no redirection, no log line, no failure report.
//   The dot and the log line need a positive index, flSysCmdLog and mode 1
//   or 2. The whole line, redirection included, must stay within
//   SYSCMD_MAX_LINE characters; a longer one is not run (see below).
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
//   Each failure is reported as "WARNING_MSG: <what happened>" (mode 1) or
//   "ERROR: <what happened>" (mode 2, also on stdout, exit status 1) in the
//   run log; modes 0 and others report nothing.
//   Unresolved entry (the command's or the shell's, entry 31) in SysCmd,
//   GetCmdResponse, GetCmdResponseStr: "ERROR: unable to locate system
//   command '<name>'\n" on stderr, exit status 0. TestCmd, GetCmd and
//   GetCmdNoFlags never end the program.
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

#include <string>

// One entry of the command table.
struct SysCmdEntry {
    const char* name;   // file name of the command; "" for entries 0 and 1; none ends the table
    const char* flags;  // default flags placed right after the command, possibly ""
    char* directory;    // directory the command was found in; none until resolved
    int settle;         // after a run: 0 nothing, > 0 sleep seconds, -1 wait for the process
};

constexpr int SYSCMD_ENTRIES = 83;     // indices 0..82, 82 is the end marker
constexpr int SYSCMD_MAX_LINE = 4096;  // longest command line, redirection included

extern SysCmdEntry ComList[SYSCMD_ENTRIES];
extern const char* const SearchPaths;  // built-in search path, searched before "PATH"
extern char* FullSearchPath;           // "SearchPaths:PATH", built on first need; none before
extern bool flInitSysCmd;              // lazy lookup on first use (set at start)
extern bool flSysCmdLog;               // logged commands write their line to the run log

// One captured output line; record and text are one pool area.
struct CmdResponseLine {
    CmdResponseLine* next;  // following line, none for the last
    char* text;             // the line as read, newline kept
};

// Resolves the table (see Resolution above). Called once, early.
void InitSysCmdList();

// True when index >= 2 and the entry's directory is known (after a lazy
// lookup in lazy mode).
[[nodiscard]] bool TestCmd(int index);

// Runs a command (see the calling convention and outcomes above).
int SysCmd(int index, int mode, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The whole command line built by the last SysCmd (redirection and closing
// quote included), "" before the first.
const char* GetLastCmdLine();

// New text "<dir>/<name> <flags>" for a shell (the path quoted as one word
// when it needs it), or none when the entry is not resolved.
[[nodiscard]] char* GetCmd(int index);
// New text "<dir>/<name>", the bare path (for running the command without a
// shell); none below index 2, above index 81 or when not resolved.
[[nodiscard]] char* GetCmdNoFlags(int index);

// Runs the command and returns the kept output lines (see Capture), or none.
[[nodiscard]] CmdResponseLine* GetCmdResponse(int index, const char* pattern, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The same kept lines joined in one new text ("\n" added after a last line
// without one), or none.
[[nodiscard]] char* GetCmdResponseStr(int index, const char* pattern, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// True for an entry whose captured output is read in the C locale (Linux).
[[nodiscard]] bool CaptureInCLocale(int index);
// Releases every record of a list; none is accepted.
void FreeResponseList(CmdResponseLine* list);

// The value quoted as one command-line argument (see Quoting), as a new pool
// text; none for a none value.
[[nodiscard]] char* QuoteArg(const char* value);

// The value quoted as one command-line argument (see Quoting); lives until
// the end of the full expression when used as CmdArg(v).c_str() in a call.
class CmdArg {
  public:
    explicit CmdArg(const char* value);
    const char* c_str() const { return text_.c_str(); }

  private:
    std::string text_;
};

#endif
