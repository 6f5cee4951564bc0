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

// True when dir/name (or dir alone, with no name) is a regular file, or a
// link to one. Any other kind of entry there (a pipe, a device, a directory)
// ends the program with "ERROR: <path> is not a regular file" (status 1): the
// installer reads only regular files, and a pipe would be read for ever.
// False when there is no such entry.
bool RegularFile(const char* dir, const char* name);

// Changes the working directory; a failure is reported on stderr.
void ChangeDir(const char* dir);

// The group the print subsystem named in {app}/.vp_cfg runs its filters as,
// which must be able to write the spool tree: "daemon" for LPRng (and BSD
// lpd), "lp" for System V lp and CUPS. None when the machine has no such
// group.
const char* PrintFilterGroup(const char* app);

// Gives the spool tree to the print subsystem, whose filters store jobs
// there: /var/spool/Velko, its package directory and each queue directory
// already in that get the group of PrintFilterGroup and group write (775 for
// the first two, g+rwx for the queues). Nothing becomes writable by others.
// Without that group, a warning, and only the modes are set.
void ShareSpoolTree();

// The templates of the print, driver and filter interface scripts, from the
// shell files installer/scripts/*.sh (installer/scripts.cmake). Each "%s" is
// a value the writer fills in; no other "%" occurs.
//   print:  {app}; "vpzz" and "vprintvpzz" (BSD); "vpzz" (V5); "vpzz" (CUPS)
//   driver: {app}; "v" (the flags file's name)
//   filter: {app}; "v"; the spool directory; "v" five times (vsf)
extern const char* const pPrintInterfaceTemplate;
extern const char* const pDriverInterfaceTemplate;
extern const char* const pFilterInterfaceTemplate;

}  // namespace setup_internal

#endif
