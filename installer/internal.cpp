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

std::vector<std::string_view> SplitWords(std::string_view text, std::string_view seps) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(seps, pos)) != std::string_view::npos) {
        size_t end = text.find_first_of(seps, pos);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

int Keyword(std::string_view word, const char* list) {
    if (word.find(list[0]) != std::string_view::npos) return 0;
    const std::string copy(word);
    return FindToken(copy.c_str(), list);
}

namespace {

// True when the line in LineBuf is a piece of a longer physical line: it does
// not end with a newline and the file goes on. A line that fills the reader's
// piece exactly is whole: only its newline is left, and it is read here.
bool CutLine() {
    const size_t len = std::strlen(LineBuf);
    if (len > 0 && LineBuf[len - 1] == '\n') return false;
    if (pIn == nullptr) return false;
    const int next = std::getc(pIn);
    if (next == EOF || next == '\n') return false;
    std::ungetc(next, pIn);
    return true;
}

}  // namespace

bool GetListLine(const char* file) {
    while (GetFileLine()) {
        if (!CutLine()) return true;
        ErrorMsg(1, 0, "line longer than 510 characters in %s passed over", file);
        // The rest of that line, piece by piece.
        while (GetFileLine() && CutLine()) {
        }
    }
    return false;
}

bool RegularFile(const char* dir, const char* name) {
    std::string path = dir != nullptr ? dir : "";
    if (name != nullptr) path += std::string("/") + name;
    struct stat entry;
    if (stat(path.c_str(), &entry) != 0) return false;
    if (!S_ISREG(entry.st_mode)) ErrorMsg(2, 1, "%s is not a regular file", path.c_str());
    return true;
}

void ChangeDir(const char* dir) {
    if (chdir(dir) != 0)
        std::fprintf(stderr, "ERROR: couldn't change to %s: %s\n", dir, std::strerror(errno));
}

std::string ScriptValue(const char* value) {
    std::string text;
    for (const char* c = value; *c != '\0'; ++c) {
        if (std::strchr("\\\"$`", *c) != nullptr) text.push_back('\\');
        text.push_back(*c);
    }
    return text;
}

}  // namespace setup_internal
