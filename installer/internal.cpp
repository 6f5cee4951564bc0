// internal.cpp - small helpers shared by the installer's steps.
#include "installer/internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/messages.h"
#include "support/textfile.h"
#include "support/tokens.h"

namespace setup_internal {

int Keyword(std::string_view word, const char* list) {
    if (word.find(list[0]) != std::string_view::npos) return 0;
    const std::string copy(word);
    return FindToken(copy.c_str(), list);
}

namespace {

// True when LineBuf holds no newline: a line that filled the reader's piece
// exactly (or the file's last line without one).
bool WithoutNewline() {
    const size_t len = std::strlen(LineBuf);
    return len == 0 || LineBuf[len - 1] != '\n';
}

}  // namespace

bool GetListLine(const char* file) {
    // A line of exactly the reader's 510 characters is whole, and its newline
    // arrives as a piece of its own: that piece is no line.
    static bool newlineOwed = false;
    while (GetFileLine()) {
        if (newlineOwed) {
            newlineOwed = false;
            if (std::strcmp(LineBuf, "\n") == 0) continue;
        }
        if (!flLineCut) {
            newlineOwed = WithoutNewline();
            return true;
        }
        ErrorMsg(ERRMSG_WARNING, 0, "line longer than 510 characters in %s passed over", file);
        // The rest of that line, piece by piece.
        while (GetFileLine() && flLineCut) {
        }
        newlineOwed = pIn != nullptr && WithoutNewline();
    }
    newlineOwed = false;
    return false;
}

bool RegularFile(const char* dir, const char* name) {
    std::string path = dir != nullptr ? dir : "";
    if (name != nullptr) path += std::string("/") + name;
    struct stat entry;
    if (stat(path.c_str(), &entry) != 0) return false;
    if (!S_ISREG(entry.st_mode))
        ErrorMsg(ERRMSG_FATAL, 1, "%s is not a regular file", path.c_str());
    return true;
}

void ChangeDir(const char* dir) {
    if (chdir(dir) != 0)
        std::fprintf(stderr, "ERROR: couldn't change to %s: %s\n", dir, std::strerror(errno));
}

}  // namespace setup_internal
