// private.h - the library's private C++ helpers: one home for what the
// modules, the installer and the tools would otherwise each write again.
//
// Not installed and not part of the interface: a program outside the project
// sees none of it. C++ only; everything is in namespace velko.
#ifndef VELKO_SUPPORT_PRIVATE_H
#define VELKO_SUPPORT_PRIVATE_H

#include <string>
#include <string_view>

namespace velko {

// ---- Paths -----------------------------------------------------------------

// The directory part of a path as StripFn (support/strings.h) gives it (cut
// at the last slash, a slash at the very start kept, "." without a slash),
// for paths of any length.
std::string PathDirPart(std::string_view path);

}  // namespace velko

#endif
