// fsutil.h - file-system, user and environment functions.
//
// Purpose
//   This module stands above the command runner: it is the part of the
//   support functions that changes files or asks the system through commands.
//   The program never creates, removes or renames files with system calls of
//   its own: CreateFile, DeleteFile and RenameFile run mkdir, touch, chmod,
//   chown, chgrp, rm and mv through the command runner (commands/syscmd.h),
//   so every change is logged and a failure is handled in one place. Each
//   outside value (directory, name, mode, owner, group) is quoted so that it
//   reaches the command as exactly one argument whatever it contains.
//   Also here: small queries of the user, host, environment, tool directory
//   and print system. The allocating copies SaveStr/SaveStr_ are in the
//   string module (support/strings.h).
//
// Ownership
//   Every text returned is a new pool allocation (memory/pool.h) owned by
//   the caller, who may release it with PutMem.
//
// Failures
//   CreateFile runs its commands in SYSCMD_FATAL (a failure ends the program
//   with status 1); DeleteFile, DeleteFile_ and RenameFile in SYSCMD_LOGGED
//   (a failure is logged as a warning and the run goes on). A target that
//   does not exist makes DeleteFile, DeleteFile_ and RenameFile do nothing.
#ifndef VELKO_COMMANDS_FSUTIL_H
#define VELKO_COMMANDS_FSUTIL_H

#include "../memory/cdefs.h"

#include "syscmd.h"  // SysCmdMode, the type of SysCmdP

VELKO_BEGIN_DECLS

// Makes sure the directory exists (mkdir -p), optionally touches dir/name,
// then sets the mode, owner and group of the target (dir/name, or dir). An
// empty name, mode, owner or group counts as not given; a none or empty
// directory does nothing.
void CreateFile(const char* dir, const char* name, const char* mode, const char* owner,
                const char* group);
// Removes dir/name (or dir alone; with no dir, name is the path) when it
// exists, recursively (rm -rf).
void DeleteFile(const char* dir, const char* name);
// The same removal without the argument shift: path/name or path alone.
void DeleteFile_(const char* path, const char* name);
// Moves dir/oldname to dir/newname when dir/oldname exists (mv -f); with no
// dir, moves oldname to newname when oldname exists.
void RenameFile(const char* dir, const char* oldname, const char* newname);

VELKO_NODISCARD char* GetHostname(void);  // host name, or none
// Name of the user running the program (whoami); none when whoami cannot be
// started or prints nothing; "root" or "User ID:  %d" without whoami.
VELKO_NODISCARD char* GetUserName(void);
VELKO_NODISCARD char* GetEnv(const char* name);  // copy of the value, or none
// Absolute directory of the program, from the start name and the working
// directory (the command search path is not consulted).
VELKO_NODISCARD char* GetToolPath(const char* startName);
// The tool directory: where the library's data files live (the record
// databases under "<pToolPath>/db"). A program sets it, usually to the
// result of GetToolPath; none until then, which the users read as ".".
extern char* pToolPath;
// The path or its nearest existing ancestor ("/" or "." at the latest);
// *flag is set to 1 when the path itself exists, else left alone.
VELKO_NODISCARD char* FindExistingPath(const char* path, int* flag);

bool SniffLprng(void);  // LPRng lpd installed ("lpd -V" mentions LPRng)
bool SniffCUPS(void);   // a process named cupsd runs

// Formats a command line (at most 511 characters) and runs it through the
// shell, then pauses one second by running "/usr/bin/sleep 1" the same way.
// The type is a mode of SysCmd (commands/syscmd.h): SYSCMD_LOGGED and
// SYSCMD_FATAL print the line first (on stdout, not in the run log) and
// report a failure of the command on stderr as "ERROR: " and the outcome's
// description with the line as its name (support/process.h: "<line> exited
// with status N", "... killed by signal S (<text>)", "... could not be run:
// <error>"); SYSCMD_FATAL then ends the program with status 1; every other
// type prints nothing. A line that does not fit is not run (a cut line
// would be another command).
// Returns 0 on success, else the exit status (or 128 + signal number, or -1
// when the shell could not be run).
int SysCmdP(int type, const char* fmt, ...) VELKO_PRINTF(2, 3);

// a when a > b, otherwise b.
double MaxD(double a, double b);

VELKO_END_DECLS

#endif
