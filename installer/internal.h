// internal.h - small helpers shared by the installer's steps (not part of the
// installer's interface).
#ifndef VELKO_INSTALLER_INTERNAL_H
#define VELKO_INSTALLER_INTERNAL_H

#include <string>
#include <string_view>
#include <vector>

namespace setup_internal {

// 1-based position of the word in a delimited keyword list (FindToken), 0
// when absent; a word that holds the list's delimiter is no keyword.
int Keyword(std::string_view word, const char* list);

// GetFileLine for the installer's list files: a physical line longer than the
// reader's 510 characters (flLineCut) would arrive in pieces that read as
// lines of their own, so such a line is passed over whole, with a warning
// naming the file.
bool GetListLine(const char* file);

// Changes the working directory; a failure is reported on stderr.
void ChangeDir(const char* dir);

}  // namespace setup_internal

#endif
