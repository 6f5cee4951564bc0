// comlist.cpp - the command table: names, default flags and settle times.
//
// The index of an entry is its identity: callers everywhere name commands by
// these numbers, so entries are never moved, removed or inserted. Entry 82
// (no name) ends the table. Directories are filled in by the resolution in
// syscmd.cpp.
#include "commands/syscmd.h"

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
static constexpr int kCLocaleCapture = 57;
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

// clang-format off
SysCmdEntry ComList[SYSCMD_ENTRIES] = {
    /*  0 */ {"", "", nullptr, 0},
    /*  1 */ {"", "", nullptr, 0},
    /*  2 */ {"cancel", "", nullptr, 2},
    /*  3 */ {"cat", "", nullptr, 0},
    /*  4 */ {"chgrp", "", nullptr, 0},
    /*  5 */ {"chmod", "", nullptr, 0},
    /*  6 */ {"chown", "", nullptr, 0},
    /*  7 */ {"clear", "", nullptr, 0},
    /*  8 */ {"compress", "", nullptr, 0},
    /*  9 */ {"cp", "-p", nullptr, 0},
    /* 10 */ {"cp", "-pr", nullptr, 0},
    /* 11 */ {"cupsd", "", nullptr, 0},
    /* 12 */ {"id", "", nullptr, 0},
    /* 13 */ {"echo", "", nullptr, 0},
    /* 14 */ {"eject", "-f", nullptr, 1},
    /* 15 */ {"eject", "-q", nullptr, 1},
    /* 16 */ {"file", "", nullptr, 0},
    /* 17 */ {"ln", "", nullptr, 0},
    /* 18 */ {"lp", "", nullptr, 0},
    /* 19 */ {"lpc", "", nullptr, 1},
    /* 20 */ {"lpr", "", nullptr, 0},
    /* 21 */ {"lprm", "", nullptr, 1},
    /* 22 */ {"lpstat", "", nullptr, 1},
    /* 23 */ {"ls", "", nullptr, 0},
    /* 24 */ {"kill", "-KILL", nullptr, 0},
    /* 25 */ {"mv", "-f", nullptr, 0},
    /* 26 */ {"mkdir", "-p", nullptr, 0},
    /* 27 */ {"more", "", nullptr, 0},
    /* 28 */ {"ping", "", nullptr, 0},
    /* 29 */ {"rm", "-f", nullptr, 0},
    /* 30 */ {"rm", "-rf", nullptr, 0},
    /* 31 */ {"sh", "", nullptr, 0},
    /* 32 */ {"sleep", "", nullptr, 0},
    /* 33 */ {"tar", "cvfp", nullptr, 0},
    /* 34 */ {"tar", "xvfp", nullptr, 0},
    /* 35 */ {"touch", "", nullptr, 0},
    /* 36 */ {"uncompress", "", nullptr, 0},
    /* 37 */ {"whoami", "", nullptr, 0},
    /* 38 */ {"zcat", "", nullptr, 0},
    /* 39 */ {"uname", "", nullptr, 0},
    /* 40 */ {"sed", "", nullptr, 0},
    /* 41 */ {"du", kDuFlags, nullptr, 0},
    /* 42 */ {"checkpc", "", nullptr, 0},
    /* 43 */ {"lpd", "", nullptr, 0},
    /* 44 */ {"pkgadd", "", nullptr, 1},
    /* 45 */ {"pkginfo", "", nullptr, 0},
    /* 46 */ {"pkgrm", "", nullptr, 1},
    /* 47 */ {"accept", "", nullptr, 1},
    /* 48 */ {"disable", "", nullptr, 1},
    /* 49 */ {"enable", "", nullptr, 1},
    /* 50 */ {"lpadmin", "", nullptr, 1},
    /* 51 */ {"lpfilter", "", nullptr, 1},
    /* 52 */ {"lpsched", "", nullptr, 1},
    /* 53 */ {"lpshut", "", nullptr, 1},
    /* 54 */ {"lpsystem", "", nullptr, 1},
    /* 55 */ {"ps", "-e", nullptr, 0},
    /* 56 */ {"bar", "", nullptr, 0},
    /* 57 */ {"df", kDfFlags, nullptr, 0},
    /* 58 */ {"lpq", "-P", nullptr, 0},
    /* 59 */ {"ypcat", "", nullptr, 0},
    /* 60 */ {"reject", "", nullptr, 1},
    /* 61 */ {"pmadm", "", nullptr, 1},
    /* 62 */ {"sacadm", "", nullptr, 1},
    /* 63 */ {"volcheck", "", nullptr, 0},
    /* 64 */ {"capture", "", nullptr, 0},
    /* 65 */ {"lpset", "", nullptr, 1},
    /* 66 */ {"instnetpr", "", nullptr, 1},
    /* 67 */ {"piomkpq", "", nullptr, 0},
    /* 68 */ {"piomisc_ext", "", nullptr, 0},
    /* 69 */ {"piomisc_base", "", nullptr, 0},
    /* 70 */ {"lsallq", "", nullptr, 0},
    /* 71 */ {"mkque", "", nullptr, 0},
    /* 72 */ {"mkquedev", "", nullptr, 0},
    /* 73 */ {"rmque", "", nullptr, 0},
    /* 74 */ {"rmquedev", "", nullptr, 0},
    /* 75 */ {"piochdfq", "", nullptr, 0},
    /* 76 */ {"enq", "", nullptr, 0},
    /* 77 */ {"lsquedev", "", nullptr, 0},
    /* 78 */ {"lsque", "", nullptr, 0},
    /* 79 */ {"startsrc", "", nullptr, 1},
    /* 80 */ {"stopsrc", "", nullptr, 0},
    /* 81 */ {"lssrc", "", nullptr, 0},
    /* 82 */ {nullptr, nullptr, nullptr, 0},
};
// clang-format on
