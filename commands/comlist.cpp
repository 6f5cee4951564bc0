// comlist.cpp - the command table: names, default flags and settle times.
//
// The index of an entry is its identity: callers everywhere name commands by
// these numbers (through the names of enum SysCmdIndex), so entries are never
// moved, removed or inserted. Entry 82, CMD_END (no name), ends the table. Directories are filled
// in by the resolution in cmdcore.cpp.
#include "commands/syscmd.h"

#include <iterator>

// ---------------------------------------------------------------------------
// Linux differences: the only place where the table differs from the SVR4
// original.
//
// df (57): GNU df has no "-b". "-P -k" prints the POSIX layout (a heading with
//   an "Available" column, then exactly one data line per file system, never
//   wrapped) in KiB, whatever DF_BLOCK_SIZE/BLOCK_SIZE/POSIXLY_CORRECT say.
// du (41): "-s -k" for the same reason: GNU du -s counts in the units those
//   variables choose (512 bytes under POSIXLY_CORRECT, "1.5G" with
//   BLOCK_SIZE=human-readable); -k fixes KiB, the unit of df's figures.
//
// df (57) also translates its heading under the user's language ("Available"
//   is "Verfügbar" under a German LANG, "Disponible" under a French one), and
//   GetDiskSpace finds its figure by that heading: its captured output is read
//   in the C locale.
//
// The other entries the installer uses behave on GNU/Debian as on SVR4 with
// the table's flags: cat, chgrp/chown (-R), chmod, clear (ncurses-bin),
// cp -p and cp -pr, ln (-s), mv -f, mkdir -p, rm -f, rm -rf, sh (dash),
// tar xvfp (traditional option cluster, f takes the next word), touch,
// uncompress (ncompress, or gzip's uncompress script: both turn x.tar.Z into
// x.tar), whoami, sed, lpd (LPRng's prints "LPRng" for -V; the BSD lpd of
// Debian's lpr refuses -V with its usage and status 1, so no line is kept),
// ps -e (columns PID TTY TIME CMD, the command name fourth, cut to 15
// characters; the package's program names are shorter). pkgadd does not
// exist on Linux: a stand-in found on "PATH" takes its place.
#if defined(__linux__)
static constexpr const char* kDfFlags = "-P -k";
static constexpr const char* kDuFlags = "-s -k";
static constexpr int kCLocaleCapture = CMD_DF;
#else
static constexpr const char* kDfFlags = "-b";
static constexpr const char* kDuFlags = "-s";
static constexpr int kCLocaleCapture = -1;
#endif

bool CaptureInCLocale(int index) {
    return index == kCLocaleCapture;
}
// ---------------------------------------------------------------------------

const char* const SearchPaths = "/usr/bin:/usr/ucb:/usr/sbin:/bin:/sbin:/usr/lib:/usr/lib/lp";

// One row per entry, in index order: ROW(name of the index, command, flags,
// settle). The rows are read twice: once for their indices, which must run
// 0, 1, 2, ... so that every enum name in commands/syscmd.h names the row it
// stands beside, and once for the table itself.
// clang-format off
#define COMLIST_ROWS(ROW) \
    ROW(CMD_LINE, "", "", 0) \
    ROW(CMD_LINE_LOGGED, "", "", 0) \
    ROW(CMD_CANCEL, "cancel", "", 2) \
    ROW(CMD_CAT, "cat", "", 0) \
    ROW(CMD_CHGRP, "chgrp", "", 0) \
    ROW(CMD_CHMOD, "chmod", "", 0) \
    ROW(CMD_CHOWN, "chown", "", 0) \
    ROW(CMD_CLEAR, "clear", "", 0) \
    ROW(CMD_COMPRESS, "compress", "", 0) \
    ROW(CMD_CP, "cp", "-p", 0) \
    ROW(CMD_CP_R, "cp", "-pr", 0) \
    ROW(CMD_CUPSD, "cupsd", "", 0) \
    ROW(CMD_ID, "id", "", 0) \
    ROW(CMD_ECHO, "echo", "", 0) \
    ROW(CMD_EJECT_F, "eject", "-f", 1) \
    ROW(CMD_EJECT_Q, "eject", "-q", 1) \
    ROW(CMD_FILE, "file", "", 0) \
    ROW(CMD_LN, "ln", "", 0) \
    ROW(CMD_LP, "lp", "", 0) \
    ROW(CMD_LPC, "lpc", "", 1) \
    ROW(CMD_LPR, "lpr", "", 0) \
    ROW(CMD_LPRM, "lprm", "", 1) \
    ROW(CMD_LPSTAT, "lpstat", "", 1) \
    ROW(CMD_LS, "ls", "", 0) \
    ROW(CMD_KILL, "kill", "-KILL", 0) \
    ROW(CMD_MV, "mv", "-f", 0) \
    ROW(CMD_MKDIR, "mkdir", "-p", 0) \
    ROW(CMD_MORE, "more", "", 0) \
    ROW(CMD_PING, "ping", "", 0) \
    ROW(CMD_RM, "rm", "-f", 0) \
    ROW(CMD_RM_R, "rm", "-rf", 0) \
    ROW(CMD_SH, "sh", "", 0) \
    ROW(CMD_SLEEP, "sleep", "", 0) \
    ROW(CMD_TAR_C, "tar", "cvfp", 0) \
    ROW(CMD_TAR_X, "tar", "xvfp", 0) \
    ROW(CMD_TOUCH, "touch", "", 0) \
    ROW(CMD_UNCOMPRESS, "uncompress", "", 0) \
    ROW(CMD_WHOAMI, "whoami", "", 0) \
    ROW(CMD_ZCAT, "zcat", "", 0) \
    ROW(CMD_UNAME, "uname", "", 0) \
    ROW(CMD_SED, "sed", "", 0) \
    ROW(CMD_DU, "du", kDuFlags, 0) \
    ROW(CMD_CHECKPC, "checkpc", "", 0) \
    ROW(CMD_LPD, "lpd", "", 0) \
    ROW(CMD_PKGADD, "pkgadd", "", 1) \
    ROW(CMD_PKGINFO, "pkginfo", "", 0) \
    ROW(CMD_PKGRM, "pkgrm", "", 1) \
    ROW(CMD_ACCEPT, "accept", "", 1) \
    ROW(CMD_DISABLE, "disable", "", 1) \
    ROW(CMD_ENABLE, "enable", "", 1) \
    ROW(CMD_LPADMIN, "lpadmin", "", 1) \
    ROW(CMD_LPFILTER, "lpfilter", "", 1) \
    ROW(CMD_LPSCHED, "lpsched", "", 1) \
    ROW(CMD_LPSHUT, "lpshut", "", 1) \
    ROW(CMD_LPSYSTEM, "lpsystem", "", 1) \
    ROW(CMD_PS, "ps", "-e", 0) \
    ROW(CMD_BAR, "bar", "", 0) \
    ROW(CMD_DF, "df", kDfFlags, 0) \
    ROW(CMD_LPQ, "lpq", "-P", 0) \
    ROW(CMD_YPCAT, "ypcat", "", 0) \
    ROW(CMD_REJECT, "reject", "", 1) \
    ROW(CMD_PMADM, "pmadm", "", 1) \
    ROW(CMD_SACADM, "sacadm", "", 1) \
    ROW(CMD_VOLCHECK, "volcheck", "", 0) \
    ROW(CMD_CAPTURE, "capture", "", 0) \
    ROW(CMD_LPSET, "lpset", "", 1) \
    ROW(CMD_INSTNETPR, "instnetpr", "", 1) \
    ROW(CMD_PIOMKPQ, "piomkpq", "", 0) \
    ROW(CMD_PIOMISC_EXT, "piomisc_ext", "", 0) \
    ROW(CMD_PIOMISC_BASE, "piomisc_base", "", 0) \
    ROW(CMD_LSALLQ, "lsallq", "", 0) \
    ROW(CMD_MKQUE, "mkque", "", 0) \
    ROW(CMD_MKQUEDEV, "mkquedev", "", 0) \
    ROW(CMD_RMQUE, "rmque", "", 0) \
    ROW(CMD_RMQUEDEV, "rmquedev", "", 0) \
    ROW(CMD_PIOCHDFQ, "piochdfq", "", 0) \
    ROW(CMD_ENQ, "enq", "", 0) \
    ROW(CMD_LSQUEDEV, "lsquedev", "", 0) \
    ROW(CMD_LSQUE, "lsque", "", 0) \
    ROW(CMD_STARTSRC, "startsrc", "", 1) \
    ROW(CMD_STOPSRC, "stopsrc", "", 0) \
    ROW(CMD_LSSRC, "lssrc", "", 0) \
    ROW(CMD_END, nullptr, nullptr, 0)
// clang-format on

namespace {
#define COMLIST_INDEX(index, name, flags, settle) index,
constexpr int kRowIndex[] = {COMLIST_ROWS(COMLIST_INDEX)};
#undef COMLIST_INDEX

consteval bool RowsInIndexOrder() {
    for (int i = 0; i < static_cast<int>(std::size(kRowIndex)); ++i)
        if (kRowIndex[i] != i) return false;
    return true;
}
static_assert(std::size(kRowIndex) == SYSCMD_ENTRIES, "one row for every index");
static_assert(RowsInIndexOrder(), "every row stands at the index of its name");
}  // namespace

#define COMLIST_ENTRY(index, name, flags, settle) {name, flags, nullptr, settle},
SysCmdEntry ComList[SYSCMD_ENTRIES] = {COMLIST_ROWS(COMLIST_ENTRY)};
#undef COMLIST_ENTRY
#undef COMLIST_ROWS
