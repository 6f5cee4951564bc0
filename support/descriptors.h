// descriptors.h - the library's rule for file descriptors, and the start-up
// check every program of the project makes.
//
// Why
//   Descriptors 0, 1 and 2 are standard input, output and error whether or
//   not they are open: a program started with one of them closed hands that
//   number to the next open(2). Were it the pool's /dev/zero or a database,
//   printf would write into it and a read of standard input would read it.
//
// Rules
//   - Every descriptor the library opens is close-on-exec and numbered 3 or
//     above: open with O_CLOEXEC and pass the result through KeepAboveStd,
//     or use OpenAboveStd / OpenStreamAboveStd, which do both.
//   - Every program (setup, vdb, the tools to come) calls EnsureStdStreams
//     first thing in main. A closed standard descriptor is then taken by
//     /dev/null opened the wrong way round (standard input write-only,
//     output and error read-only), as the C library does for setuid
//     programs: the number is taken, and using the stream still fails with
//     an error, as it would have when closed, instead of reading or writing
//     something else.
//
// Ownership: the caller owns every descriptor and stream these return.
#ifndef VELKO_SUPPORT_DESCRIPTORS_H
#define VELKO_SUPPORT_DESCRIPTORS_H

#include <dirent.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// fd itself when it is -1 or 3 and above; otherwise a close-on-exec copy at
// 3 or above, the original closed (-1, errno set, when no copy can be made).
int KeepAboveStd(int fd);

// open(2) with O_CLOEXEC added, the result kept above the standard
// descriptors; -1 and errno on failure.
int OpenAboveStd(const char* path, int flags, mode_t mode);

// fopen(3) whose descriptor is close-on-exec and 3 or above; none and errno
// on failure.
FILE* OpenStreamAboveStd(const char* path, const char* mode);

// opendir(3) whose descriptor is close-on-exec and 3 or above; none and
// errno on failure.
DIR* OpenDirAboveStd(const char* path);

// Makes sure descriptors 0, 1 and 2 are open (see Rules). A program that
// cannot even open /dev/null ends with status 127.
void EnsureStdStreams(void);

#ifdef __cplusplus
}
#endif

#endif
