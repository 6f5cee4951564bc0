// sysquery.h - directories, processes and disk space.
//
// Purpose
//   Small queries about the machine: the entry names of a directory as one
//   searchable text, the process numbers of programs by name (ps -e), the
//   free space of the file system holding a path (df) and the disk usage of
//   a path (du -s). Built on the C library's directory reading and on the
//   capture functions of the command runner (commands/syscmd.h).
//
// Name list text
//   " name1 name2 ... nameN ": every name preceded by one blank and one more
//   blank at the end, the delimited-list form FindToken (support/tokens.h)
//   searches with the blank as delimiter. A directory listing includes "."
//   and "..".
// Process number list text
//   " pid1 pid2 ... ": the numbers in the order ps prints them, each preceded
//   by a blank, one blank at the end. Built in the shared buffer Line.
//
// Figures
//   On Linux the command table runs df with POSIX output in KiB (for example
//   "df -P -k") and GNU du -s counts KiB: the available figure and the usage
//   are in KiB (1024 bytes). Two GetDiskSpace queries
//   on paths of the same file system give identical lines.
//
// Ownership
//   Every returned text is a new pool allocation owned by the caller, who
//   releases it with PutMem. ReadDir returns a name valid until the next
//   ReadDir on that handle.
//
// Failures are reported by the result only (none, false or 0); nothing is
// printed, except that a command missing from the command table ends the
// program through the command runner ("unable to locate system command").
#ifndef VELKO_COMMANDS_SYSQUERY_H
#define VELKO_COMMANDS_SYSQUERY_H

#include "../memory/cdefs.h"

#include <dirent.h>

VELKO_BEGIN_DECLS

// Result of a disk-free query.
typedef struct DiskSpaceInfo DiskSpaceInfo;
struct DiskSpaceInfo {
    char line[512];  // df's data line for the file system, newline kept; empty on failure
    double avail;    // the line's "avail" column (KiB on Linux); 0 on failure
};

// Name of the next entry of an open directory, or none at the end.
const char* ReadDir(DIR* dir);
// Name list text of every entry of the directory, or none when it cannot be
// opened.
VELKO_NODISCARD char* GetDirFileList(const char* path);
// Name list text of the entries whose text after the last "." equals ext
// (case-sensitive); with no ext, of every entry except "." and "..". None
// when the directory cannot be opened or nothing matches.
VELKO_NODISCARD char* SearchDirFileList(const char* path, const char* ext);

// Process number list text of the processes whose command name is exactly
// name, or none when none runs.
VELKO_NODISCARD char* GetSysPsIdList(const char* name);
// Report "name ( pid ... )\n" per running program of the comma list (at most
// 511 characters), or none when none of them runs.
VELKO_NODISCARD char* CheckProcTableForExecs(const char* list);
// Sends SIGKILL to every process of that name (stopping at the first one we
// may not signal), then sleeps one second. Returns 0.
int KillProcessByName(const char* name);

// Fills info from df for the file system holding path; true when the
// available figure was found.
VELKO_NODISCARD bool GetDiskSpace(const char* path, DiskSpaceInfo* info);
// True when the file system holding dir has at least needed available,
// counting the usage of dir/name as available when that entry exists (then
// the answer is usage plus df's figure for dir, 0 when df fails there).
// Without such an entry, a directory df cannot answer for is replaced by its
// parent; false when not even "/" (or ".") can be answered for.
VELKO_NODISCARD bool AvailSpace(const char* dir, const char* name, double needed);
// Disk usage of the path (du -s, KiB on Linux); 0 when du prints nothing.
double DUPath(const char* path);

VELKO_END_DECLS

#endif
