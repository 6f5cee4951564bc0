// textlines.h - the package tools' text files read line by line: one open,
// one line count and one way to say that a file cannot be read, for pkginfo,
// pkgmap and the contents file alike. Kept apart from the library, as the
// rest of platform/ is.
//
//   std::string error;
//   bool ok = svr4::ReadLines(path, svr4::IfMissing::kFault, error,
//                             [&](int number, const std::string& line) {
//                                 ... return false with error set to stop ...
//                             });
#ifndef VELKO_PLATFORM_TEXTLINES_H
#define VELKO_PLATFORM_TEXTLINES_H

#include <functional>
#include <string>

namespace svr4 {

// What a file that does not exist is: a fault, or a file without lines.
enum class IfMissing { kFault, kEmpty };

// Calls take(number, line) for every line of path, numbered from 1, without
// its line end, until take returns false. True when every line was taken;
// false with error "cannot read PATH: REASON" when the file cannot be opened
// or read, or with take's own error when take stopped.
[[nodiscard]] bool ReadLines(const std::string& path, IfMissing missing, std::string& error,
                             const std::function<bool(int number, const std::string& line)>& take);

}  // namespace svr4

#endif
