// textlines.cpp - the package tools' text files read line by line
// (textlines.h).
#include "textlines.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace svr4 {

// Reuses one string for every line, so take must copy what it keeps; lines taken before a failure
// are not undone.
bool ReadLines(const std::string& path, IfMissing missing, std::string& error,
               const std::function<bool(int number, const std::string& line)>& take) {
    std::ifstream in(path);
    if (!in) {
        // Only ENOENT is excused: a file barred by its permissions fails even under kEmpty.
        if (errno == ENOENT && missing == IfMissing::kEmpty) return true;
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (!take(number, line)) return false;
    // getline ends the loop at end of file and on a read error alike; unchecked, a partial read
    // would pass as whole.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace svr4
