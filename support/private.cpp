// private.cpp - the library's private C++ helpers (see support/private.h).
#include "support/private.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace velko {

// Builds formatted and pool-held text, splits paths and words into views, escapes text for double
// quotes and fills closed standard descriptors. Format delegates to FormatV; the other functions
// stand alone, and nothing is remembered between calls. Views cut from the caller's text copy no
// characters, so they must not outlive it.
std::string FormatV(const char* fmt, va_list ap) {
    std::string out;
    if (!fmt) return out;
    va_list again;
    // The first vsnprintf uses up ap, so a second pass needs its own copy.
    va_copy(again, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    // n leaves out the terminator: 511 characters still fit in small, 512 take the second pass.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    va_end(again);
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = FormatV(fmt, ap);
    va_end(ap);
    return out;
}

char* PoolText(std::string_view text) {
    char* p = static_cast<char*>(GetMem(text.size() + 1));
    if (p && !text.empty()) std::memcpy(p, text.data(), text.size());
    return p;
}

std::string_view PathDirPart(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // "/usr/lib" gives "/usr", "/etc" gives "/", and "/usr/" gives "/usr".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view PathLastPart(std::string_view path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path;
    std::string_view trimmed = path.substr(0, end + 1);
    size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

std::vector<std::string_view> SplitWords(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(separators, pos)) != std::string_view::npos) {
        size_t end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(pos, end - pos));
        // The next search starts on the separator itself, so a run of them yields no empty word.
        pos = end;
    }
    return words;
}

std::string EscapeForDoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

void KeepStandardDescriptorsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Closes the new descriptor if it landed on another number, so it is not leaked.
        if (null >= 0 && null != fd) close(null);
    }
}

}  // namespace velko
