// textfile.h - text file reading: the current input file, line readers,
// whole-file reads and the existence test FindFile.
//
// Purpose
//   Every configuration and data file of the program is read through this
//   module: opened with one of three error policies, read line by line from
//   the one current input file (pIn), or read whole into LineBuf or a new
//   pool allocation. FindFile is the existence test on which nearly every
//   file decision rests.
//
// Error type ("type") of the opening functions
//   ErrorMsg's types (support/messages.h): ERRMSG_SILENT says nothing,
//   ERRMSG_WARNING reports and returns failure, ERRMSG_FATAL reports and
//   ends the program. OpenFile reports "ERROR: can't open file, %s"
//   (ERRMSG_WARNING) or ends through SysError (ERRMSG_FATAL, status 1);
//   OpenInputFile reports through ErrorMsg with exit status 0 (a warning
//   line, or an error line and the end).
//
// Shared buffers and state (global, not re-entrant)
//   LineBuf  4096 bytes: the line of GetFileLine/GetFileTextLine and the
//            content of GetFileContent. Valid until the next writer.
//   Line     262143 bytes: program-wide scratch; GetLine leaves its cleaned
//            line in the first 512 bytes. Valid until the next writer.
//   pIn      the current input file, shared by GetFileLine and GetLine (do
//            not mix the two on one file). FileStatus: 0 open, 1 closed (end
//            of file or CloseInputFile), 2 the last open failed.
//   Physical lines are read in pieces of at most 510 characters; each piece
//   counts as a physical line.
//
// Calling sequence of the current input file
//   OpenInputFile(path, type) -> GetFileLine()/GetFileTextLine() until false
//   (the file is then closed by itself), or GetLine() until 0 followed by
//   CloseInputFile(). Opening another file closes the previous one.
//
// Ownership
//   GetSavedFileContent and GetUntrustedFileContent return a pool text the
//   caller releases with PutMem.
//   FileSearch returns a buffer of its own, overwritten by its next call.
//   Streams from OpenFile belong to the caller (fclose).
//
// Existence
//   FindFile(dir, name) is true when the directory holds an entry of that
//   name as its directory listing shows it: any kind of entry counts, a
//   dangling symbolic link too; "." and the root always exist; an unreadable
//   or missing directory gives false. With no name the path is split into
//   its directory part and last component ('a/dir/' looks for 'dir' inside
//   'a/dir'); a name with a slash is joined to the directory and split at
//   its last slash. A path to be split, and such a joined path, must be
//   shorter than 256 characters (a longer one gives false). The answer is
//   asked of the one entry (open the directory, examine the entry without
//   following links) instead of reading the whole directory, so it costs the
//   same in a directory of 100,000 entries as in one of ten. The name is
//   compared whole: an entry called "a b" is found as "a b" and never as
//   "a" or "b". FindFile_ asks the status call instead (links followed).
#ifndef VELKO_SUPPORT_TEXTFILE_H
#define VELKO_SUPPORT_TEXTFILE_H

#include "../memory/cdefs.h"
#include "messages.h"  // ErrorMsgType, the error type of the opening functions

#include <stdio.h>
#include <time.h>

VELKO_BEGIN_DECLS

extern FILE* pIn;                // current input file, or none
extern FILE* pOut;               // shared output file (settings files, in-place edits), or none
extern char InputFileName[256];  // path last given to OpenInputFile
extern int FileStatus;           // 0 open, 1 closed, 2 last open failed
extern char LineBuf[4096];       // shared line buffer
extern int LineLen;              // length of the continued part of LineBuf
extern char Line[262143];        // shared scratch buffer
extern int LineCnt;              // physical lines consumed by the last GetLine
extern long InPos;               // file position set by GetLine
extern bool flInputFilterState;  // comment filtering of GetLine (initially on)
extern long SavedFileSize;       // size seen by the last GetSavedFileContent
extern bool flLineCut;           // the last GetFileLine stopped inside a longer physical line

// Opens path with mode after closing old (when given); none on failure,
// reported per type.
VELKO_NODISCARD FILE* OpenFile(FILE* old, const char* path, const char* mode, int type);
// OpenFile with the path formatted (at most 511 characters) from fmt.
VELKO_NODISCARD FILE* OpenFileF(FILE* old, const char* mode, int type, const char* fmt, ...)
    VELKO_PRINTF(4, 5);
// open(2) with flags; on failure prints "ERROR: can't open file, %s" on stdout.
VELKO_NODISCARD int OpenRawFile(const char* path, int flags);

// Makes path the current input file; false (FileStatus 2) when it cannot be
// opened.
VELKO_NODISCARD bool OpenInputFile(const char* path, int type);
// OpenInputFile for a path someone else could have planted (a settings
// file a user names): opened as support/untrusted.h says, without blocking
// (a FIFO, a device or a directory is refused and reported per type as
// "can't open file, <path>: a FIFO, not a regular file"); a link is followed.
VELKO_NODISCARD bool OpenUntrustedInputFile(const char* path, int type);
// OpenInputFile with the path formatted (at most 511 characters) from fmt.
VELKO_NODISCARD bool OpenInputFileF(int type, const char* fmt, ...) VELKO_PRINTF(2, 3);
void CloseInputFile(void);

// Next logical line (backslash-newline continuations joined as they stand)
// in LineBuf; false at end of file, which closes the file. flLineCut tells
// whether the line was cut: set when LineBuf stops inside a physical line
// of which more than its newline follows (the next calls return the rest in
// pieces); clear for a whole line, also for one of exactly 510 characters,
// whose newline then arrives as a piece of its own.
bool GetFileLine(void);
// First token of the next line that does not start with "#" and has one,
// alone in LineBuf; false at end of file or without delimiters.
bool GetFileTextLine(const char* delims);
// Next line with comments ("//", "/* */") and leading white space removed,
// in Line; returns the number of physical lines consumed, 0 at end of file.
int GetLine(void);
// GetLine n times; the last result, 0 for n <= 0.
int GetLineN(int n);
// Moves the current input file to pos, then GetLine.
int GetLinePos(long pos);
// Moves stream to pos and reads one physical line into buf; buf or none.
char* fgetsp(char* buf, int size, FILE* stream, long pos);

// First 4095 bytes of "dir/name" (or dir alone) in LineBuf, terminated;
// false when it cannot be opened or the path does not fit LineBuf.
VELKO_NODISCARD bool GetFileContent(const char* dir, const char* name);
// The whole file "dir/name" (or dir alone) as a new pool text; none when
// missing or empty, or when the path is 256 characters or more. Sets
// SavedFileSize (0 in those cases).
VELKO_NODISCARD char* GetSavedFileContent(const char* dir, const char* name);
// GetSavedFileContent for a file someone else could have planted (a help
// file, a language table), by the rule of support/untrusted.h: a link is
// followed, anything but a regular file is refused without blocking, and at
// most limit bytes are taken (a larger file is refused whole, a limit of 0
// or less refuses every file that is not empty). A missing or empty file
// gives none silently, as GetSavedFileContent; a refusal gives none with
// "can't open file, <path>: <reason>" (or "can't read file, ...") through
// ErrorMsg per type. SavedFileSize is the size read (0 for none).
VELKO_NODISCARD char* GetUntrustedFileContent(const char* dir, const char* name, long limit,
                                              int type);
// At most size - 1 bytes of "dir/name" (or dir alone) into buf, terminated;
// false when it cannot be opened or the path is 256 characters or more.
VELKO_NODISCARD bool GetFileContentR(const char* dir, const char* name, char* buf, int size);

// True when dir has an entry called name (see Existence above); with no
// dir, name is the path; with no name, dir is the path.
VELKO_NODISCARD bool FindFile(const char* dir, const char* name);
// True when the joined path can be examined by stat(2) (links followed).
VELKO_NODISCARD bool FindFile_(const char* dir, const char* name);
// First line of path containing pattern (any line for none), newline kept,
// in a buffer of its own; none when nothing matches or the open fails.
char* FileSearch(const char* path, const char* pattern, int type);

long GetFileSize(const char* path);    // bytes, 0 when stat fails
time_t GetFileTime(const char* path);  // modification time, 0 when stat fails
// 1 directory, 2 symbolic link, 3 anything else, 0 no such entry (lstat).
int GetFileType(const char* path);

VELKO_END_DECLS

#endif
