// checks.cpp - readiness, disk space and running-process checks.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands/fsutil.h"
#include "commands/sysquery.h"
#include "installer/internal.h"
#include "installer/nls.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"

namespace {

// Prints a catalogue message that has no conversions.
void Say(int number) {
    std::fputs(nlsSetupStrCvt(number), stdout);
}

// Ends the program after a space message, on a line of its own.
[[noreturn]] void EndForSpace(const char* message) {
    size_t len = std::strlen(message);
    if (len == 0 || message[len - 1] != '\n') std::fputs("\n", stdout);
    std::fflush(stdout);
    exit_app(0);
}

// The declared size in a size file of {setup}, plus 40; message 65 and the
// end of the program when the file is missing.
double DeclaredSize(const char* name) {
    if (!setup_internal::RegularFile(pPathToSetup, name) || !GetFileContent(pPathToSetup, name)) {
        Say(SETUP_MSG_NO_ISIZE);
        EndForSpace(nlsSetupStrCvt(SETUP_MSG_NO_ISIZE));
    }
    return std::strtod(LineBuf, nullptr) + 40;
}

// The space messages name their figure in bytes; the size files and the
// disk-free and disk-usage figures are all in KiB.
double Bytes(double kib) {
    return kib * 1024;
}

// True when a word of a disk-free data line is one of its figures (a size,
// a count, a percentage, or "-" where the file system has none).
bool IsFigure(std::string_view word) {
    return word == "-" || word.find_first_not_of("0123456789.,%") == std::string_view::npos;
}

// True when two disk-free data lines describe the same file system. Their
// figures change whenever anything is written there, also between two
// queries of one run, so only the words that name the file system and its
// mount point are compared. A failed query (an empty line) names none.
bool SameFileSystem(const char* a, const char* b) {
    std::vector<std::string_view> names[2];
    const char* lines[2] = {a, b};
    for (int n = 0; n < 2; ++n)
        for (std::string_view word : velko::SplitWords(lines[n], " \t\r\n"))
            if (!IsFigure(word)) names[n].push_back(word);
    return names[0] == names[1];
}

}  // namespace

bool readyForInstallation() {
    const velko::PoolStr user(GetUserName());
    if (user == nullptr || std::strcmp(user.get(), "root") != 0) {
        std::printf(nlsSetupStrCvt(SETUP_MSG_NOT_ROOT), user != nullptr ? user.get() : "", my_name);
        std::fflush(stdout);
        flExitTextMenu = true;
        return false;
    }
    pVelkoPkgName = SaveStr_(VELKO_PKG_NAME);

    if (!FindFile(pAppDir, "VPrintD") && !FindFile(pAppDir, "VPrintDStop")) return true;
    std::printf(nlsSetupStrCvt(SETUP_MSG_OLD_DAEMON), VELKO_MAKER, VELKO_MAKER, VELKO_MAKER,
                VELKO_PKGDIR);
    for (;;) {
        Say(SETUP_MSG_CONTINUE);
        std::fflush(stdout);
        // The end of the input is no answer that could ever come: as "no".
        if (std::fgets(LineBuf, 511, stdin) == nullptr) {
            std::fputs("\n", stdout);
            exit_app(0);
        }
        switch (FindToken(GetToken(LineBuf, " \t\r\n"), ",y,yes,n,no,")) {
            case 1:
            case 2:
                return true;
            case 3:
                // Going on without the old daemon: its boot scripts go.
                DeleteFile("/etc/rc2.d", "KVelkoPrintD");
                DeleteFile("/etc/rc2.d", "SVelkoPrintD");
                return true;
            case 4:
                exit_app(0);
            default:
                break;  // no answer: ask again
        }
    }
}

void FreeSpaceForInstall(const char* work, const char* target, const char* maker) {
    const double i = DeclaredSize("isize");
    const double t = DeclaredSize("tsize");

    // Work side; an old work area is removed before it is filled again.
    int workExists = 0;
    const velko::PoolStr workNear(FindExistingPath(work, &workExists));
    DiskSpaceInfo a{};
    const bool measured = GetDiskSpace(workNear.get(), &a);
    if (!measured) return;
    if (workExists) a.avail += DUPath(work);

    // Install side; an old installation is replaced.
    const velko::PoolStr app(SaveStr("%s/%s/%s", target, maker, VELKO_PKGDIR));
    const velko::PoolStr makerDir(SaveStr("%s/%s", target, maker));
    const char* installSide;
    const char* testDir = nullptr;
    DiskSpaceInfo b{};
    if (FindFile(app.get(), nullptr)) {
        installSide = app.get();
        (void)GetDiskSpace(app.get(), &b);
        b.avail += DUPath(app.get());
    } else {
        if (FindFile(makerDir.get(), nullptr))
            installSide = makerDir.get();
        else if (FindFile(target, nullptr))
            installSide = target;
        else
            installSide = "/";
        testDir = installSide;
        (void)GetDiskSpace(installSide, &b);
    }

    if (testDir != nullptr) {
        DiskSpaceInfo c{};
        (void)GetDiskSpace(testDir, &c);
        if (c.avail <= 17) {
            std::printf(nlsSetupStrCvt(SETUP_MSG_INSTALL_SPACE), testDir, Bytes(i));
            EndForSpace(nlsSetupStrCvt(SETUP_MSG_INSTALL_SPACE));
        }
    }

    if (!SameFileSystem(a.line, b.line)) {
        if (t > a.avail) {
            std::printf(nlsSetupStrCvt(SETUP_MSG_WORK_SPACE), work, Bytes(t));
            EndForSpace(nlsSetupStrCvt(SETUP_MSG_WORK_SPACE));
        }
        if (i > b.avail) {
            std::printf(nlsSetupStrCvt(SETUP_MSG_INSTALL_SPACE), target, Bytes(i));
            EndForSpace(nlsSetupStrCvt(SETUP_MSG_INSTALL_SPACE));
        }
    } else {
        // One file system: each tree that will be replaced counts once.
        DiskSpaceInfo c{};
        (void)GetDiskSpace(installSide, &c);
        const double room = (a.avail > c.avail || b.avail > c.avail) ? b.avail - c.avail + a.avail
                                                                     : MaxD(a.avail, b.avail);
        if (i + t > room) {
            std::printf(nlsSetupStrCvt(SETUP_MSG_SHARED_SPACE), work, target, Bytes(i + t));
            EndForSpace(nlsSetupStrCvt(SETUP_MSG_SHARED_SPACE));
        }
    }
}

bool QuitForRunningProcesses(const char* list) {
    const char* running = nlsSetupStrCvt(SETUP_MSG_RUNNING);
    const char* choose = nlsSetupStrCvt(SETUP_MSG_CHOOSE);
    const char* wait = nlsSetupStrCvt(SETUP_MSG_WAIT);
    const char* quit = nlsSetupStrCvt(SETUP_MSG_QUIT);
    const char* select = nlsSetupStrCvt(SETUP_MSG_SELECT);
    for (;;) {
        velko::PoolStr report(CheckProcTableForExecs(list));
        if (report == nullptr) return false;
        std::fputs(running, stdout);
        std::printf("%s\n", report.get());
        report.reset();
        std::fputs(choose, stdout);
        std::fputs(wait, stdout);
        std::fputs(quit, stdout);
        std::fputs(select, stdout);
        std::fflush(stdout);

        const int answer = std::getchar();
        if (answer == EOF) {
            // No answer can come any more: as "quit".
            std::fputs("\n", stdout);
            return true;
        }
        if (answer != '\n') (void)std::getchar();  // the rest of a one-character answer
        if (answer == '2') return true;
        if (answer != '1') continue;
        for (int look = 0; look < 6; ++look) {
            sleep(5);
            report.reset(CheckProcTableForExecs(list));
            if (report == nullptr) return false;
        }
    }
}
