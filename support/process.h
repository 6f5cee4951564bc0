// process.h - the one way the library starts a program: prepared before the
// child exists, started with posix_spawn, waited for, and every way it can
// end described in one place.
//
// Calling sequence (running to completion)
//   char* argv[] = {path, "-x", value, NULL};   // each value one argument
//   ProcIo io = {PROC_INHERIT, outFd, outFd};   // or PROC_INHERIT each
//   ProcOutcome o = RunProcess(path, argv, NULL, io);
//   if (ProcResult(o) != 0) DescribeProcOutcome(name, o, text, sizeof text);
// Reading a program's output
//   int fd; pid_t pid;
//   if (StartProcessReading(path, argv, NULL, &fd, &pid) == 0) {
//       ... read fd to its end, close(fd) ...
//       ProcOutcome o = WaitProcess(pid);
//   }
//
// Rules
//   - No shell is involved unless path is a shell and the caller asked for
//     one (RunShellText): a value passed in argv is never shell text.
//   - env NULL gives the child the program's environment.
//   - While RunProcess waits, SIGINT and SIGQUIT are ignored and SIGCHLD is
//     blocked in the program, as system(3) does; the child gets the
//     program's own dispositions and mask. Standard output and error are
//     flushed before the start, so nothing buffered is written twice or
//     after the child's output.
//   - Descriptors are dup'ed onto 0, 1 and 2 in the child only; the
//     caller's stay as they are and remain the caller's.
//
// Every outcome (ProcResult gives the number a caller returns)
//   PROC_EXITED     code is the exit status; result code.
//   PROC_SIGNALLED  code is the signal; result 128 + code.
//   PROC_NOT_RUN    could not be started or waited for; code is the error
//                   number; result -1.
//                   detail is 1 when nothing was started at all.
//   PROC_TOO_LONG   the caller refused a command line of code characters,
//                   longer than detail; result -1.
//   DescribeProcOutcome: "<name> exited with status N",
//   "<name> killed by signal S (<text>)", "<name> could not be run: <error
//   text>", "<name> not run: command line of N characters is longer than L".
#ifndef VELKO_SUPPORT_PROCESS_H
#define VELKO_SUPPORT_PROCESS_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PROC_EXITED = 0, PROC_SIGNALLED = 1, PROC_NOT_RUN = 2, PROC_TOO_LONG = 3 };

// How one run ended (see Every outcome).
typedef struct ProcOutcome {
    int kind;    // PROC_EXITED, PROC_SIGNALLED, PROC_NOT_RUN or PROC_TOO_LONG
    int code;    // exit status, signal, error number or line length
    int detail;  // PROC_TOO_LONG: the longest line allowed; PROC_NOT_RUN: 1
                 // when the program was never started (nothing ran), else 0;
                 // PROC_SIGNALLED: 1 when it left a core dump
} ProcOutcome;

#define PROC_INHERIT (-1)

// The child's standard streams: a descriptor each, or PROC_INHERIT.
typedef struct ProcIo {
    int in;
    int out;
    int err;
} ProcIo;

// All three streams the program's own: ProcIo io = PROC_IO_INHERIT;
#define PROC_IO_INHERIT \
    { PROC_INHERIT, PROC_INHERIT, PROC_INHERIT }

// Starts path with argv (argv[0] included, NULL-terminated) and env (NULL:
// the program's environment) and waits for it.
ProcOutcome RunProcess(const char* path, char* const argv[], char* const env[], ProcIo io);

// Runs "<shell> -c text" (argv[0] is argv0) and waits; shell NULL is
// "/bin/sh" with argv[0] "sh", the C library's shell call without its
// second process.
ProcOutcome RunShellText(const char* shell, const char* argv0, const char* text, ProcIo io);

// Starts path with its standard output on a pipe whose read end (close-on-
// exec, above the standard descriptors) is put in *readFd; standard input
// and error are inherited. 0 when started, else the error number. The
// caller reads, closes *readFd and calls WaitProcess(*pid).
int StartProcessReading(const char* path, char* const argv[], char* const env[], int* readFd,
                        pid_t* pid);

// Waits for a started child.
ProcOutcome WaitProcess(pid_t pid);

// 0 only for exit status 0 (see Every outcome).
int ProcResult(ProcOutcome outcome);

// What happened, as one line without line end, into buf (cut to size);
// returns the length the whole text has.
int DescribeProcOutcome(const char* name, ProcOutcome outcome, char* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
