// private.cpp - the library's private C++ helpers (see support/private.h).
#include "support/private.h"

namespace velko {

std::string PathDirPart(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace velko
