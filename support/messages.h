// messages.h - messages, errors and the run log.
//
// Purpose
//   The program's ways of telling the user and the administrator what
//   happened: fatal errors (SysError, ErrorMsg ERRMSG_FATAL), warnings and errors
//   with a fixed prefix (ErrorMsg), a name-prefixed message (errormsg), and
//   the run log, a text file in /tmp that records every logged system
//   command and its output. Also the one-call text file writer
//   CreateTextFile. Console messages go to standard error; nothing here is
//   translated (the prefixes are fixed English, the bodies come from the
//   callers).
//
// Globals
//   my_name   the program's base name, set once at start before the first
//             message (tests set a name of their own). Message prefix and
//             name of the run log. Default "velko".
//   flUseLog  run log on; off at start. While off, PutLogMsg does nothing.
//   pLogPath  directory of the run log; reset to "/tmp" by every PutLogMsg.
//   pLog      the run log's stream while one PutLogMsg writes; none else.
//   ErrorMsg formats into the shared buffer Line (support/textfile.h).
//
// The run log "/tmp/<my_name>.log"
//   Plain text, no header, no timestamps. Each PutLogMsg appends exactly its
//   formatted text (callers end their lines with "\n"). Between those lines
//   stands what the logged commands printed (commands/syscmd.h). The first
//   PutLogMsg of a run (with the log on) truncates it, every later one
//   appends; a message written while the log is off neither creates the
//   file nor uses up the first-write state. Every message opens and closes
//   the file, so the log is complete on disk after each call.
//
//   /tmp is writable by every user and the log is written by root, so the
//   log is opened only through OpenRunLog: a symbolic link at its path is
//   never followed, and anything but a regular file with a single link
//   (a planted FIFO, device, directory or hard link) is refused. A missing
//   log is created by that same open with mode 666 (set on the descriptor,
//   whatever the umask); an existing one keeps its mode. When the log cannot
//   be opened safely, "ERROR: couldn't open /tmp/<my_name>.log\n" goes to
//   standard error, the message is dropped and the program goes on; the
//   next call tries again (appending).
//
// Ending the program
//   SysError ends with status 1, ErrorMsg ERRMSG_FATAL with the caller's status
//   (0 is possible), exit_app with the given status; all through exit(3),
//   so streams are flushed and exit handlers run.
#ifndef VELKO_SUPPORT_MESSAGES_H
#define VELKO_SUPPORT_MESSAGES_H

#include "../memory/cdefs.h"

#include <stdio.h>

VELKO_BEGIN_DECLS

// The types of ErrorMsg: how a message is told. The same names are the
// error type of the opening functions (support/textfile.h) and of
// OpenDataBase (db/dbm.h), whose headers say how each tells a failure to
// open. The numbers are the types' values and stay valid arguments.
enum ErrorMsgType {
    // Nothing is printed; ErrorMsg leaves the formatted text in Line. Every
    // value other than 1 and 2 does the same.
    ERRMSG_SILENT = 0,
    // Reported, and the program goes on: ErrorMsg prints "WARNING: %s\n" on
    // stderr and returns.
    ERRMSG_WARNING = 1,
    // Reported, and the program ends: ErrorMsg prints "ERROR: %s\n" on
    // stderr and exits with the caller's status.
    ERRMSG_FATAL = 2,
};

extern const char* my_name;   // program base name (message prefix, run log name)
extern bool flUseLog;         // run log on
extern const char* pLogPath;  // directory of the run log, always "/tmp"
extern FILE* pLog;            // the run log's stream during one PutLogMsg, else none

// "\n<my_name>: <message> : <system error text>\n" on stderr, then exit 1.
VELKO_NORETURN void SysError(const char* fmt, ...) VELKO_PRINTF(1, 2);

// Formats the message into Line, then tells it as its type says (enum
// ErrorMsgType): ERRMSG_WARNING and return, ERRMSG_FATAL and exit with
// status, ERRMSG_SILENT nothing more.
void ErrorMsg(int type, int status, const char* fmt, ...) VELKO_PRINTF(3, 4);

// "<my_name>: <message>\n" on stderr.
void errormsg(const char* fmt, ...) VELKO_PRINTF(1, 2);

// Ends the program through exit(3) with the given status.
VELKO_NORETURN void exit_app(int status);

// Appends the formatted text to the run log (see above); nothing while
// flUseLog is off.
void PutLogMsg(const char* fmt, ...) VELKO_PRINTF(1, 2);

// Creates or rewrites a text file: opens path with open_mode (for example
// "wt"), writes the formatted text and, when access_mode is not 0, sets the
// file's permission bits to it before closing. False, after
// "ERROR: couldn't open %s\n" on stderr, when the file cannot be opened;
// false, after "ERROR: couldn't write %s\n", when the text did not reach it.
VELKO_NODISCARD bool CreateTextFile(const char* path, const char* open_mode, int access_mode,
                                    const char* fmt, ...) VELKO_PRINTF(4, 5);

// The run log's path, "/tmp/<my_name>.log", in a buffer of its own that the
// next call overwrites.
const char* RunLogPath(void);

// Opens the run log for writing with O_APPEND, never following a link and
// refusing anything but a regular file with one link; creates it with mode
// 666 when missing. truncate empties it (after the checks). Returns the
// descriptor (the caller closes it) or -1 with errno set (ELOOP for a link,
// EINVAL for a file of another kind). Prints nothing. Used by PutLogMsg and
// by the command runner, which hands the descriptor to logged commands as
// their output.
VELKO_NODISCARD int OpenRunLog(bool truncate);

VELKO_END_DECLS

#endif
