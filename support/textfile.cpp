// textfile.cpp - text file reading: current input file, line readers,
// whole-file reads and the existence tests.
#include "support/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/untrusted.h"

FILE* pIn = nullptr;
FILE* pOut = nullptr;
char InputFileName[256];
int FileStatus = 1;
char LineBuf[4096];
int LineLen = 0;
char Line[262143];
int LineCnt = 0;
long InPos = 0;
bool flInputFilterState = true;
long SavedFileSize = 0;
bool flLineCut = false;

namespace {

// Physical lines are read into areas of this size (at most 510 characters).
constexpr int kPhysLine = 511;
// GetLine's part of Line: the text and the zero fill behind it.
constexpr int kGetLineArea = 512;

using velko::Fd;
using velko::File;

// Reads at most size bytes from fd into buf; the number read.
size_t ReadUpTo(int fd, char* buf, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// "dir/name", or dir alone without a name (none without a directory).
bool JoinPath(std::string& out, const char* dir, const char* name) {
    if (!dir) return false;
    out = dir;
    if (name) {
        out += '/';
        out += name;
    }
    return true;
}

// Reads the start of path into buf (at most size - 1 bytes) and terminates it.
bool ReadStart(const std::string& path, char* buf, size_t size) {
    if (size == 0) return false;
    Fd fd(OpenAboveStd(path.c_str(), O_RDONLY, 0));
    if (fd.get() < 0) return false;
    buf[ReadUpTo(fd.get(), buf, size - 1)] = '\0';
    return true;
}

// Looks for name among the entries of an open directory, reading it.
bool ScanDirectory(int dirFd, const std::string& name) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// True when directory dir can be read and holds an entry called name (the
// empty name stands for the directory itself). This is what a search of the
// directory's listing answers, but asked of the one entry: an open of the
// directory decides readability exactly as reading it would, and a status
// call that does not follow links finds any kind of entry. Only when the
// status call cannot tell (a directory we may read but not search) is the
// directory read.
bool HasEntry(const std::string& dir, const std::string& name) {
    Fd fd(OpenAboveStd(dir.c_str(), O_RDONLY | O_DIRECTORY, 0));
    if (fd.get() < 0) return false;
    if (name.empty()) return true;
    struct stat st;
    if (fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT || errno == ENAMETOOLONG || errno == ENOTDIR) return false;
    return ScanDirectory(fd.release(), name);
}

// True when buf, just read from pIn, stops inside its physical line: it
// does not end with a newline and more than that newline follows. A piece
// that fills the reader's area exactly, with only its newline behind it, is
// a whole line. Nothing is taken from the stream.
bool MoreOfTheLineFollows(const char* buf) {
    size_t len = strlen(buf);
    if ((len > 0 && buf[len - 1] == '\n') || !pIn) return false;
    int next = getc(pIn);
    if (next == EOF) return false;
    ungetc(next, pIn);
    return next != '\n';
}

// Reads one physical line into buf; false at end of file.
bool ReadPhysical(char* buf, int size, FILE* f) {
    return fgets(buf, size, f) != nullptr;
}

// Makes path the current input file. A path that was cut to fit its buffer
// (refuse) is reported and not opened: it would name another file. An
// untrusted path is opened by the rule of support/untrusted.h, and a file
// refused by it is reported with the reason.
bool OpenInputPath(const char* path, int type, bool refuse = false, bool untrusted = false) {
    snprintf(InputFileName, sizeof InputFileName, "%s", path ? path : "");
    if (pIn) {
        fclose(pIn);
        pIn = nullptr;
    }
    std::string reason;
    if (path && !refuse && untrusted) {
        velko::UntrustedFile f = velko::UntrustedFile::Open(path, velko::Links::kFollow);
        if (f) {
            int fd = f.Release();
            pIn = fdopen(fd, "r");
            if (!pIn) close(fd);
        } else if (f.outcome() != velko::UntrustedFile::Outcome::kMissing &&
                   f.outcome() != velko::UntrustedFile::Outcome::kFailed) {
            reason = f.Reason();
        }
    } else if (path && !refuse) {
        pIn = OpenStreamAboveStd(path, "rt");
    }
    if (pIn) {
        FileStatus = 0;
        return true;
    }
    if (reason.empty())
        ErrorMsg(type, 0, "can't open file, %s", path ? path : "");
    else
        ErrorMsg(type, 0, "can't open file, %s: %s", path, reason.c_str());
    FileStatus = 2;
    LineBuf[0] = '\0';
    LineLen = 0;
    return false;
}

// The whole file "dir/name" (or dir alone) as a new pool text, opened by
// the rule of support/untrusted.h: at most the size it had when opened (a
// file that grew since is cut there), and none when that is above limit. A
// missing or empty file gives none silently; one refused (not a regular
// file, larger than limit, unreadable) gives none with a message by
// ERRMSG_WARNING or ERRMSG_FATAL (ErrorMsg), silently with any other type.
// SavedFileSize is the size seen, 0 when none is returned.
char* SavedContent(const char* dir, const char* name, size_t limit, int type) {
    std::string path;
    SavedFileSize = 0;
    if (!JoinPath(path, dir, name) || path.size() >= 256) return nullptr;
    velko::UntrustedFile f = velko::UntrustedFile::Open(path.c_str(), velko::Links::kFollow);
    const bool report = type == ERRMSG_WARNING || type == ERRMSG_FATAL;
    if (!f) {
        if (report && f.outcome() != velko::UntrustedFile::Outcome::kMissing)
            ErrorMsg(type, 0, "can't open file, %s: %s", path.c_str(), f.Reason().c_str());
        return nullptr;
    }
    if (f.status().st_size <= 0) return nullptr;
    if (!f.SizeWithin(limit)) {
        if (report) ErrorMsg(type, 0, "can't read file, %s: %s", path.c_str(), f.Reason().c_str());
        return nullptr;
    }
    const size_t size = static_cast<size_t>(f.status().st_size);
    char* text = static_cast<char*>(GetMem(size + 1));
    if (!text) {
        ErrorMsg(ERRMSG_WARNING, 0, "Unable to allocate memory");
        return nullptr;
    }
    SavedFileSize = static_cast<long>(size);
    text[ReadUpTo(f.fd(), text, size)] = '\0';
    return text;
}

// OpenFile's work; refuse as for OpenInputPath.
FILE* OpenPath(FILE* old, const char* path, const char* mode, int type, bool refuse = false) {
    if (old) fclose(old);
    FILE* f = path && mode && !refuse ? OpenStreamAboveStd(path, mode) : nullptr;
    if (f) return f;
    if (!path) path = "";
    if (type == ERRMSG_FATAL) SysError("can't open file, %s", path);
    if (type == ERRMSG_WARNING) fprintf(stderr, "ERROR: can't open file, %s\n", path);
    return nullptr;
}

// Formats a path into buf; false when it does not fit (buf then holds the
// cut text) or cannot be formatted (buf empty).
bool FormatPath(char (&buf)[512], const char* fmt, va_list ap) {
    int n = fmt ? vsnprintf(buf, sizeof buf, fmt, ap) : -1;
    if (n < 0) buf[0] = '\0';
    bool fits = n >= 0 && n < static_cast<int>(sizeof buf);
    // The refusal's reason, for a report that names the system's error text.
    if (!fits) errno = n < 0 ? EINVAL : ENAMETOOLONG;
    return fits;
}

}  // namespace

FILE* OpenFile(FILE* old, const char* path, const char* mode, int type) {
    return OpenPath(old, path, mode, type);
}

FILE* OpenFileF(FILE* old, const char* mode, int type, const char* fmt, ...) {
    char path[512];
    va_list ap;
    va_start(ap, fmt);
    bool fits = FormatPath(path, fmt, ap);
    va_end(ap);
    return OpenPath(old, path, mode, type, !fits);
}

int OpenRawFile(const char* path, int flags) {
    int fd = path ? KeepAboveStd(open(path, flags, 0666)) : -1;
    if (fd < 0) {
        printf("ERROR: can't open file, %s", path ? path : "");
        fflush(stdout);
    }
    return fd;
}

bool OpenInputFile(const char* path, int type) {
    return OpenInputPath(path, type);
}

bool OpenUntrustedInputFile(const char* path, int type) {
    return OpenInputPath(path, type, false, true);
}

bool OpenInputFileF(int type, const char* fmt, ...) {
    char path[512];
    va_list ap;
    va_start(ap, fmt);
    bool fits = FormatPath(path, fmt, ap);
    va_end(ap);
    return OpenInputPath(path, type, !fits);
}

void CloseInputFile() {
    if (!pIn) return;
    fclose(pIn);
    pIn = nullptr;
    FileStatus = 1;
}

bool GetFileLine() {
    flLineCut = false;
    if (!pIn) return false;
    if (!ReadPhysical(LineBuf, kPhysLine, pIn)) {
        LineBuf[0] = '\0';
        CloseInputFile();
        return false;
    }
    LineLen = 0;
    int segLen = static_cast<int>(strlen(LineBuf));
    // A segment that ends in a backslash and a newline continues on the next
    // physical line, which is read directly behind it.
    while (segLen >= 2 && LineBuf[LineLen + segLen - 2] == '\\' &&
           LineBuf[LineLen + segLen - 1] == '\n') {
        LineLen += segLen;
        int room = static_cast<int>(sizeof LineBuf) - LineLen;
        if (room < 2 || !ReadPhysical(LineBuf + LineLen, room, pIn)) {
            LineBuf[LineLen] = '\0';
            break;
        }
        segLen = static_cast<int>(strlen(LineBuf + LineLen));
    }
    flLineCut = MoreOfTheLineFollows(LineBuf);
    return true;
}

bool GetFileTextLine(const char* delims) {
    if (!delims) return false;
    while (GetFileLine()) {
        if (LineBuf[0] == '#') continue;
        char* save = nullptr;
        char* token = strtok_r(LineBuf, delims, &save);
        if (!token) continue;
        memmove(LineBuf, token, strlen(token) + 1);
        return true;
    }
    return false;
}

int GetLine() {
    LineCnt = 0;
    if (!pIn) {
        Line[0] = '\0';
        return 0;
    }
    InPos = ftell(pIn);
    bool inComment = false;
    for (;;) {
        if (!ReadPhysical(Line, kPhysLine, pIn)) {
            Line[0] = '\0';
            return 0;
        }
        ++LineCnt;
        if (!flInputFilterState) break;
        if (inComment) {
            char* close = strstr(Line, "*/");
            if (!close) continue;
            memmove(Line, close + 2, strlen(close + 2) + 1);
            inComment = false;
        }
        if (char* slashes = strstr(Line, "//")) *slashes = '\0';
        size_t lead = strspn(Line, " \t\n\v\f\r");
        if (lead) memmove(Line, Line + lead, strlen(Line + lead) + 1);
        if (Line[0]) {
            if (char* open = strstr(Line, "/*")) {
                if (char* close = strstr(open + 2, "*/")) {
                    memmove(open, close + 2, strlen(close + 2) + 1);
                } else {
                    // The comment runs on: what stood in front of it is dropped.
                    InPos = ftell(pIn);
                    inComment = true;
                    continue;
                }
            }
        }
        if (Line[0]) Line[strcspn(Line, "\r\n")] = '\0';
        break;
    }
    size_t len = strlen(Line);
    memset(Line + len, 0, kGetLineArea - len);
    return LineCnt;
}

int GetLineN(int n) {
    int result = 0;
    for (int i = 0; i < n; ++i) result = GetLine();
    return result;
}

int GetLinePos(long pos) {
    if (!pIn) return 0;
    fseek(pIn, pos, SEEK_SET);
    return GetLine();
}

char* fgetsp(char* buf, int size, FILE* stream, long pos) {
    if (!buf || !stream || size <= 0) return nullptr;
    if (fseek(stream, pos, SEEK_SET) != 0) return nullptr;
    return fgets(buf, size, stream);
}

bool GetFileContent(const char* dir, const char* name) {
    std::string path;
    if (!JoinPath(path, dir, name) || path.size() >= sizeof LineBuf) return false;
    // The path stands in LineBuf until the content replaces it.
    memcpy(LineBuf, path.c_str(), path.size() + 1);
    return ReadStart(path, LineBuf, sizeof LineBuf);
}

char* GetSavedFileContent(const char* dir, const char* name) {
    return SavedContent(dir, name, SIZE_MAX, 0);
}

char* GetUntrustedFileContent(const char* dir, const char* name, long limit, int type) {
    return SavedContent(dir, name, limit > 0 ? static_cast<size_t>(limit) : 0, type);
}

bool GetFileContentR(const char* dir, const char* name, char* buf, int size) {
    std::string path;
    if (!buf || size <= 0 || !JoinPath(path, dir, name) || path.size() >= 256) return false;
    return ReadStart(path, buf, static_cast<size_t>(size));
}

bool FindFile(const char* dir, const char* name) {
    if (!dir && (!name || !*name)) return false;
    if (!dir) {
        dir = name;
        name = nullptr;
    }
    // A path to be split, like the joined path of a name with a slash, must
    // be shorter than 256 characters; a longer one is refused (false).
    constexpr size_t kMaxSplit = 255;
    std::string d, n;
    if (!name || !*name) {
        if (strlen(dir) > kMaxSplit) return false;
        d = velko::PathDirPart(dir);
        n = velko::PathLastPart(dir);
    } else {
        d = dir;
        n = name;
    }
    if (n.find('/') != std::string::npos) {
        std::string joined = d + "/" + n;
        if (joined.size() > kMaxSplit) return false;
        size_t slash = joined.rfind('/');
        d = joined.substr(0, slash);
        n = joined.substr(slash + 1);
    }
    return HasEntry(d, n);
}

bool FindFile_(const char* dir, const char* name) {
    std::string path;
    if (dir) {
        JoinPath(path, dir, name);
    } else if (name) {
        path = name;
    } else {
        return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

char* FileSearch(const char* path, const char* pattern, int type) {
    static char buf[512];
    File f(OpenFile(nullptr, path, "rt", type));
    if (!f) return nullptr;
    while (fgets(buf, sizeof buf, f.get())) {
        if (!pattern || !*pattern || strstr(buf, pattern)) return buf;
    }
    return nullptr;
}

long GetFileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}

time_t GetFileTime(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return st.st_mtime;
}

int GetFileType(const char* path) {
    struct stat st;
    if (!path || lstat(path, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 1;
    if (S_ISLNK(st.st_mode)) return 2;
    return 3;
}
