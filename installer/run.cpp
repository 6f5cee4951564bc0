// run.cpp - the installer's run state, run sequence, command line, the search
// for an earlier installation, its relocation and the final clean-up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cmdarg.h"
#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "installer/nls.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/untrusted.h"

char* pPathToSetup = nullptr;
char* pVelkoInstallDir = nullptr;
bool flCreatedTmpDir = false;
char* pCmdLineInstallDir = nullptr;
char* pCurrentInstallDir = nullptr;
char* pTargetInstallDir = nullptr;
char* pAppDir = nullptr;
char* pVelkoPkgName = nullptr;
const char* pBinaryInstanceCheckList = ",vpadmin,vpqadmin,vprint,vprvpzztty,VPQ,VPRM,vsf,vpdrv,";
const char* pPathToInstallf = "/usr/sbin/installf";
bool flFinishingInstall = false;

namespace {

// The well-known location through which every installation is found.
char* WellKnownAppDir() {
    return SaveStr("%s/%s/%s", "/opt", VELKO_MAKER, VELKO_PKGDIR);
}

// A directory named on the command line as an absolute path: a relative one
// is taken from the directory the program was started in, because the run
// changes its working directory before it uses the path. Returns the pool
// text given, or a new one in its place.
char* FromStartDirectory(char* dir) {
    if (dir[0] == '/' || dir[0] == '\0') return dir;
    char* start = getcwd(nullptr, 0);
    if (start == nullptr) return dir;
    std::string whole = start;
    if (whole.back() != '/') whole += '/';
    whole += dir;
    std::free(start);
    PutMem(dir);
    return SaveStr_(whole.c_str());
}

// Sets {work} from a work-area base directory named on the command line,
// creating the base when it is missing; ends the program (message 3,
// status 2) when it still does not exist.
void SetWorkAreaBase(const char* arg) {
    velko::PoolStr baseText(SaveStr_(arg));
    size_t len = std::strlen(baseText.get());
    if (len > 1 && baseText.get()[len - 1] == '/') baseText.get()[len - 1] = '\0';
    baseText.reset(FromStartDirectory(baseText.release()));
    const char* base = baseText.get();
    // "/" stays the root; a work area directly below it is "/VelkoInstall".
    const bool isRoot = std::strcmp(base, "/") == 0;
    if (!FindFile(base, nullptr)) {
        flCreatedTmpDir = true;
        // A failure is told below with its own message and status.
        SysCmd(CMD_MKDIR, SYSCMD_LOGGED, "%s", CmdArg(base).c_str());
    }
    if (!FindFile(base, nullptr)) {
        nlsSetupPrintf(SETUP_MSG_CANT_OPEN, base);
        std::printf("\n\n");
        exit_app(2);
    }
    pVelkoInstallDir = SaveStr("%s/%sInstall", isRoot ? "" : base, VELKO_MAKER);
}

// True when {app} is the earlier installation's own directory under another
// name ("/data/." for "/data", a linked directory on the way): moving it
// there would first remove it. A link at {app} itself is another entry,
// which the move replaces.
bool AppIsTheEarlierInstallation() {
    const velko::PoolStr earlier(
        SaveStr("%s/%s/%s", pCurrentInstallDir, VELKO_MAKER, VELKO_PKGDIR));
    struct stat from, to;
    const bool same = stat(earlier.get(), &from) == 0 && lstat(pAppDir, &to) == 0 &&
                      from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    return same;
}

// One installer at a time: an exclusive lock on this file, taken before the
// run changes anything (the run log included) and held until the program
// ends. It lies in a directory only root can write to, and is opened without
// following a link.
constexpr const char* kLockFile = "/var/run/VelkoInstall.lock";

void TakeInstallLock() {
    static int held = -1;
    held = open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (held < 0) {
        // A user other than root cannot lock, and cannot install either: the
        // readiness check refuses such a run before it changes anything.
        if (errno == EACCES && geteuid() != 0) return;
        std::fprintf(stderr, "ERROR: couldn't open the lock file %s: %s\n", kLockFile,
                     std::strerror(errno));
        exit_app(1);
    }
    struct stat lock;
    if (fstat(held, &lock) != 0 || !S_ISREG(lock.st_mode)) {
        std::fprintf(stderr, "ERROR: the lock file %s is not a regular file\n", kLockFile);
        exit_app(1);
    }
    if (flock(held, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            std::fprintf(stderr,
                         "ERROR: another installation is in progress; run setup again when it "
                         "has ended\n");
        else
            std::fprintf(stderr, "ERROR: couldn't lock %s: %s\n", kLockFile, std::strerror(errno));
        exit_app(1);
    }
}

// The record of unfinished work (see setup.h): the kind and its directories,
// each ended by a NUL byte, so that any path can be kept. It lies with the
// variable data of the package, outside the package tools' registry, which
// must hold a package's directory only once the package tool made it.
char* UnfinishedRecordDir() {
    return SaveStr("%s/%s", kUnfinishedBase, VELKO_MAKER);
}
char* UnfinishedRecordPath() {
    return SaveStr("%s/%s/%s.unfinished", kUnfinishedBase, VELKO_MAKER, VELKO_PKGDIR);
}
// Where earlier versions kept the record: in the registry's directory of the
// package, which they made for it.
char* OldUnfinishedRecordPath() {
    return SaveStr("/var/sadm/pkg/%s/setup.unfinished", VELKO_PKG_NAME);
}

// Removes the record an earlier version left in the registry, and the
// package's registry directory with it when the record was all it held
// (the package tool had not run yet).
void ClearOldUnfinished() {
    const velko::PoolStr old(OldUnfinishedRecordPath());
    if (unlink(old.get()) != 0) {
        if (errno != ENOENT) SysError("couldn't remove %s", old.get());
        return;
    }
    const velko::PoolStr dir(SaveStr("/var/sadm/pkg/%s", VELKO_PKG_NAME));
    (void)rmdir(dir.get());  // fails, as it should, when the package is registered
}

// Reads one record file: true, with pool texts, when it holds a record.
bool ReadRecordFile(const char* path, char** kind, char** from, char** to) {
    velko::UntrustedFile file = velko::UntrustedFile::Open(path, velko::Links::kRefuse);
    std::string text;
    if (!file || !file.ReadAll(text, 65536)) return false;
    std::vector<std::string> fields;
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(text.substr(at, end - at));
    if (fields.size() != 3 || fields[2].empty()) return false;
    *kind = SaveStr_(fields[0].c_str());
    *from = fields[1].empty() ? nullptr : SaveStr_(fields[1].c_str());
    *to = SaveStr_(fields[2].c_str());
    return true;
}

// The well-known link made anew, pointing at {app} (when {app} is not the
// well-known location itself). A link left by an earlier run is removed
// first: ln would otherwise make its link inside the directory it points at.
void LinkWellKnownLocation() {
    const velko::PoolStr known(WellKnownAppDir());
    if (std::strcmp(pAppDir, known.get()) != 0) {
        SysCmd(CMD_RM, SYSCMD_LOGGED, "%s/%s/%s", "/opt", VELKO_MAKER, VELKO_PKGDIR);
        SysCmd(CMD_LN, SYSCMD_FATAL, "-s %s %s/%s/%s", CmdArg(pAppDir).c_str(), "/opt", VELKO_MAKER,
               VELKO_PKGDIR);
    }
}

// True when path is a directory itself, not a link to one.
bool IsRealDirectory(const char* path) {
    struct stat entry;
    return lstat(path, &entry) == 0 && S_ISDIR(entry.st_mode);
}

// Completes a relocation from the directory `from` to `to` that an earlier
// run began: the move when the installation is still in its old place, else
// the well-known link. Afterwards the installation is an earlier one in
// `to`. Neither place holding it ends the program (status 1).
void FinishRelocation(char* from, char* to) {
    pCurrentInstallDir = from;
    pTargetInstallDir = to;
    pAppDir = SaveStr("%s/%s/%s", to, VELKO_MAKER, VELKO_PKGDIR);
    const velko::PoolStr old(SaveStr("%s/%s/%s", from, VELKO_MAKER, VELKO_PKGDIR));
    if (IsRealDirectory(old.get()) && !AppIsTheEarlierInstallation()) {
        relocatePreviousInstallation();
    } else if (IsRealDirectory(pAppDir)) {
        LinkWellKnownLocation();
        clearUnfinished();
    } else {
        ErrorMsg(ERRMSG_FATAL, 1,
                 "the move of the installation from %s to %s was interrupted and neither "
                 "holds it any more",
                 old.get(), pAppDir);
    }
    pCurrentInstallDir = to;
}

}  // namespace

void recordUnfinished(const char* kind, const char* from, const char* to) {
    const velko::PoolStr record(UnfinishedRecordPath());
    const velko::PoolStr dir(UnfinishedRecordDir());
    if (!FindFile(dir.get(), nullptr))
        SysCmd(CMD_MKDIR, SYSCMD_FATAL, "%s", CmdArg(dir.get()).c_str());
    std::string text = std::string(kind) + '\0' + (from != nullptr ? from : "") + '\0' +
                       (to != nullptr ? to : "") + '\0';
    // Written whole beside its place and renamed over it, so that a record
    // is never cut.
    const velko::PoolStr temp(SaveStr("%s.new", record.get()));
    unlink(temp.get());
    velko::Fd fd(open(temp.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    bool written = fd.get() >= 0 &&
                   write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(fd.get()) == 0;
    if (fd.get() >= 0 && close(fd.release()) != 0) written = false;
    if (!written || rename(temp.get(), record.get()) != 0) {
        unlink(temp.get());
        SysError("couldn't write %s", record.get());
    }
    // A record of an earlier version is replaced by this one.
    ClearOldUnfinished();
}

void clearUnfinished() {
    const velko::PoolStr record(UnfinishedRecordPath());
    if (unlink(record.get()) != 0 && errno != ENOENT) SysError("couldn't remove %s", record.get());
    ClearOldUnfinished();
}

bool readUnfinished(char** kind, char** from, char** to) {
    *kind = *from = *to = nullptr;
    const velko::PoolStr record(UnfinishedRecordPath());
    if (ReadRecordFile(record.get(), kind, from, to)) return true;
    // A run of an earlier version that was interrupted is finished too: its
    // record moves to this version's place before anything else is done.
    const velko::PoolStr old(OldUnfinishedRecordPath());
    if (!ReadRecordFile(old.get(), kind, from, to)) return false;
    recordUnfinished(*kind, *from, *to);
    return true;
}

char* StripToBaseName(char* path) {
    if (path == nullptr) return nullptr;
    if (char* at = std::strstr(path, VELKO_PKGDIR)) *at = '\0';
    if (char* at = std::strstr(path, VELKO_MAKER)) *at = '\0';
    size_t len = std::strlen(path);
    if (len > 1 && path[len - 1] == '/') path[len - 1] = '\0';
    return path;
}

int parseCommandLineOptions(int argc, char** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "install") == 0) {
            if (i + 1 < argc)
                pCmdLineInstallDir = FromStartDirectory(StripToBaseName(SaveStr_(argv[++i])));
        } else if (std::strcmp(arg, "-v") == 0) {
            std::fprintf(stderr, "%s %s\n", my_name, VELKO_VERSION);
            exit_app(0);
        } else if (i == 2) {
            pCmdLineInstallDir = FromStartDirectory(StripToBaseName(SaveStr_(arg)));
        } else {
            SetWorkAreaBase(arg);
        }
    }
    return i;
}

char* locatePreviousInstallation() {
    const velko::PoolStr knownText(WellKnownAppDir());
    const char* known = knownText.get();
    struct stat entry;
    if (lstat(known, &entry) != 0) return nullptr;
    if (!S_ISLNK(entry.st_mode)) return SaveStr_(VELKO_DEFAULT_TARGET);

    struct stat target;
    if (stat(known, &target) == 0 && S_ISDIR(target.st_mode)) {
        // A link text is at most 255 characters; a longer one is refused
        // rather than cut into a path that names something else.
        char link[4096];
        ssize_t n = readlink(known, link, sizeof link - 1);
        if (n > 255) ErrorMsg(ERRMSG_FATAL, 1, "link %s is longer than 255 characters", known);
        if (n > 0) {
            link[n] = '\0';
            char* dir = nullptr;
            if (link[0] == '/') {
                dir = SaveStr_(link);
            } else if (char* real = realpath(known, nullptr)) {
                // A relative text leads on from the link's own directory
                // (/opt/Velko), not from "/opt": the directory it reaches,
                // as the system names it, holds the installation.
                dir = SaveStr_(real);
                std::free(real);
            } else {
                dir = SaveStr("%s/%s", VELKO_DEFAULT_TARGET, link);
            }
            return StripToBaseName(dir);
        }
    }
    // The link leads nowhere useful: forget it and install afresh.
    SysCmd(CMD_RM, SYSCMD_LOGGED, "%s/%s/%s", "/opt", VELKO_MAKER, VELKO_PKGDIR);
    return nullptr;
}

void relocatePreviousInstallation() {
    // Until the link is made, a later run finds the relocation unfinished
    // and completes it.
    recordUnfinished(kUnfinishedRelocation, pCurrentInstallDir, pTargetInstallDir);
    SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(pAppDir).c_str());
    const velko::PoolStr maker(SaveStr("%s/%s", pTargetInstallDir, VELKO_MAKER));
    CreateFile(maker.get(), nullptr, "755", nullptr, nullptr);
    const velko::PoolStr from(SaveStr("%s/%s/%s", pCurrentInstallDir, VELKO_MAKER, VELKO_PKGDIR));
    SysCmd(CMD_MV, SYSCMD_FATAL, "%s %s", CmdArg(from.get()).c_str(), CmdArg(maker.get()).c_str());
    LinkWellKnownLocation();
    clearUnfinished();
}

void VelkoClean(const char* work) {
    if (chdir("/") != 0) std::perror("/");
    SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(work).c_str());
    if (flCreatedTmpDir) {
        if (chdir(VELKO_DEFAULT_TARGET) != 0) std::perror(VELKO_DEFAULT_TARGET);
        SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(pVelkoInstallDir).c_str());
    }
    // The queue tool's outcome is not examined: it tidies what it can. A run
    // that installed nothing (a refusal) has no tool to run, and says no more
    // than why it refused.
    const velko::PoolStr tool(SaveStr("%s/%spqadmin", pAppDir, "v"));
    struct stat entry;
    if (stat(tool.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        std::printf("\n");
        std::fflush(stdout);
        return;
    }
    const velko::PoolStr upgrade(SaveStr("%s -upgrade", CmdArg(tool.get()).c_str()));
    (void)RunShellText(nullptr, nullptr, upgrade.get(), ProcIo PROC_IO_INHERIT);
    std::printf(".");
    std::fflush(stdout);
    const velko::PoolStr clean(SaveStr("%s -clean", CmdArg(tool.get()).c_str()));
    (void)RunShellText(nullptr, nullptr, clean.get(), ProcIo PROC_IO_INHERIT);
    std::printf(".\n");
    std::fflush(stdout);
}

namespace {

constexpr const char kUsage[] =
    "usage: setup [WORKBASE] [INSTALLDIR]\n"
    "       setup [WORKBASE] install INSTALLDIR\n"
    "       setup -v | --help | --version\n"
    "  WORKBASE    the work area is WORKBASE/VelkoInstall (default /tmp/VelkoInstall)\n"
    "  INSTALLDIR  the package goes to INSTALLDIR/Velko/vpzz (default /opt, or the\n"
    "              earlier installation's place), reached through /opt/Velko/vpzz\n"
    "  -v          prints the version on standard error after the agreement\n"
    "exit status: 0 installed or refused, 1 failed, 2 wrong use or no work area\n";

// Options that are answered before the agreement, so that asking for the
// usage or the version installs nothing. Any other word that begins with
// "-" (but "-v", which keeps its place in the run) is no directory a user
// meant: it is refused here, before anything is made.
void AnswerEarlyOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "install") == 0) {
            ++i;  // its directory is a directory, whatever it looks like
        } else if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            exit_app(0);
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("setup (velko) %s\n", VELKO_VERSION);
            exit_app(0);
        } else if (arg[0] == '-' && std::strcmp(arg, "-v") != 0) {
            std::fprintf(stderr, "setup: unknown option %s\n%s", arg, kUsage);
            exit_app(2);
        }
    }
}

}  // namespace

void SetupMain(int argc, char** argv) {
    // What the installer makes gets the modes it asks for, and the commands
    // it runs make theirs as on a system with the usual mask, whatever the
    // caller's mask would take away or leave open.
    umask(022);
    AnswerEarlyOptions(argc, argv);
    if (!UserAcceptedEULA(nullptr)) exit_app(0);

    flUseLog = true;
    pVelkoInstallDir = SaveStr("/tmp/%sInstall", VELKO_MAKER);
    LineBuf[0] = '\0';
    const char* start = argc > 0 && argv[0] != nullptr ? argv[0] : "setup";
    pPathToSetup = GetToolPath(start);
    my_name = SaveStr_(StripPath(start));
    if (pPathToSetup == nullptr) {
        std::fprintf(stderr,
                     "ERROR: the directory setup is started from is longer than 511 characters "
                     "or cannot be named; start it from another one\n");
        exit_app(1);
    }

    TakeInstallLock();
    InitSysCmdList();
    parseCommandLineOptions(argc, argv);

    pCurrentInstallDir = locatePreviousInstallation();
    char *kind, *from, *to;
    if (readUnfinished(&kind, &from, &to)) {
        if (std::strcmp(kind, kUnfinishedRelocation) == 0 && from != nullptr) {
            FinishRelocation(from, to);
        } else {
            // A fresh installation that never ended: there is no earlier
            // installation, and this run does that one again, where it was
            // begun.
            if (pCmdLineInstallDir != nullptr && std::strcmp(pCmdLineInstallDir, to) != 0)
                ErrorMsg(ERRMSG_FATAL, 1,
                         "an unfinished installation in %s must be completed first: run "
                         "'%s install %s'",
                         to, my_name, to);
            pCurrentInstallDir = nullptr;
            pCmdLineInstallDir = to;
            flFinishingInstall = true;
        }
    }
    if (pCmdLineInstallDir != nullptr)
        pTargetInstallDir = pCmdLineInstallDir;
    else if (pCurrentInstallDir != nullptr)
        pTargetInstallDir = pCurrentInstallDir;
    else
        pTargetInstallDir = SaveStr_(VELKO_DEFAULT_TARGET);
    pAppDir = SaveStr("%s/%s/%s", pTargetInstallDir, VELKO_MAKER, VELKO_PKGDIR);

    FreeSpaceForInstall(pVelkoInstallDir, pTargetInstallDir, VELKO_MAKER);

    if (pCurrentInstallDir != nullptr) {
        if (QuitForRunningProcesses(pBinaryInstanceCheckList)) exit_app(0);
        if (std::strcmp(pTargetInstallDir, pCurrentInstallDir) != 0 &&
            !AppIsTheEarlierInstallation())
            relocatePreviousInstallation();
    }

    (void)installFromSite(pVelkoInstallDir);
    VelkoClean(pVelkoInstallDir);
    exit_app(0);
}
