// private.h - the library's private C++ helpers: one home for what the
// modules, the installer and the tools would otherwise each write again.
//
// Not installed and not part of the interface: a program outside the project
// sees none of it. C++ only; everything is in namespace velko. The helpers
// need the pool (memory/) and nothing else; support/private.cpp holds the
// out-of-line parts.
//
//   Formatting      FormatV/Format: printf into a std::string, never cut.
//                   PoolText: a pool copy of a text (the pool's way to hand a
//                   std::string to a C caller).
//   Paths           PathDirPart, PathLastPart: StripFn's and StripPath's
//                   splits as views, for paths of any length.
//   Words           SplitWords: blank-separated (or any separator set) words
//                   as views, leaving the program-wide token scan alone.
//   Quoting         EscapeForDoubleQuotes: a text for the inside of "..." in
//                   a shell line or script (\ " $ ` get a backslash).
//   Characters      IsAsciiAlpha ... ToAsciiLower: the C locale's classes,
//                   whatever locale the program runs in; bytes above 127
//                   belong to none.
//   Process start   KeepStandardDescriptorsOpen: descriptors 0-2 open.
//   Owners          Fd (descriptor), File (FILE* closed with fclose), Pipe
//                   (FILE* of popen, closed with pclose), Dir (DIR*),
//                   ResponseList (captured command output), PoolPtr<T> and
//                   PoolStr (a pool area or text given back with PutMem): each releases what it
//                   holds when it goes out of scope, so an early return
//                   cannot leak; release() hands the resource on.
#ifndef VELKO_SUPPORT_PRIVATE_H
#define VELKO_SUPPORT_PRIVATE_H

#include <dirent.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memory/pool.h"

// The runner's captured output (commands/syscmd.h); only ResponseList's
// release calls it, so only users of the runner need the runner.
typedef struct CmdResponseLine CmdResponseLine;
extern "C" void FreeResponseList(CmdResponseLine* list);

namespace velko {

// ---- Formatting ------------------------------------------------------------

// The formatted text in full (none for fmt gives "", a format error "").
std::string FormatV(const char* fmt, va_list ap);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A new pool text holding text (which may contain no zero byte); none when
// the pool is exhausted.
[[nodiscard]] char* PoolText(std::string_view text);

// ---- Paths -----------------------------------------------------------------

// The directory part as StripFn gives it: cut at the last slash, a slash at
// the very start kept, "." without a slash. A view into path (or ".").
std::string_view PathDirPart(std::string_view path);

// The last non-empty component as StripPath gives it ('dir/' -> 'dir'); a
// path made only of slashes, or an empty one, is its own result.
std::string_view PathLastPart(std::string_view path);

// ---- Words -----------------------------------------------------------------

// The words of text separated by runs of any character of separators; views
// into text.
std::vector<std::string_view> SplitWords(std::string_view text,
                                         std::string_view separators = " \t\n");

// ---- Quoting ---------------------------------------------------------------

// text with \ " $ and ` preceded by a backslash, so that the inside of a
// double-quoted shell word gives back exactly text.
std::string EscapeForDoubleQuotes(std::string_view text);

// ---- Characters (C locale) ---------------------------------------------------

constexpr bool IsAsciiAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiAlnum(unsigned char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
// Blank, \t, \n, \v, \f, \r.
constexpr bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// Letters, digits, punctuation and the blank.
constexpr bool IsAsciiPrint(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}
constexpr char ToAsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
}
constexpr char ToAsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
}

// ---- Process start ---------------------------------------------------------

// Opens /dev/null in place of any of descriptors 0-2 that is closed, so that
// no file the program opens later takes the place of a standard stream.
// Every command-line tool calls it first.
void KeepStandardDescriptorsOpen();

// ---- Owners ----------------------------------------------------------------

// A descriptor, closed when the owner goes out of scope (-1: none).
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
struct ResponseReleaser {
    void operator()(CmdResponseLine* list) const { FreeResponseList(list); }
};
struct PoolReleaser {
    void operator()(void* area) const { PutMem(area); }
};

using File = std::unique_ptr<FILE, FileCloser>;
using Pipe = std::unique_ptr<FILE, PipeCloser>;
using Dir = std::unique_ptr<DIR, DirCloser>;
using ResponseList = std::unique_ptr<CmdResponseLine, ResponseReleaser>;
// A pool area (GetMem, SaveStr, ...); PoolPtr<char> for a pool text.
template <typename T>
using PoolPtr = std::unique_ptr<T, PoolReleaser>;
using PoolStr = PoolPtr<char>;

}  // namespace velko

#endif
