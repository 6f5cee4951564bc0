// unpack.cpp - distribution files into the work area, the archive joined and
// unpacked, and the fresh installation or the upgrade.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cmdarg.h"
#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "installer/internal.h"
#include "installer/nls.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

using setup_internal::ChangeDir;
using setup_internal::RegularFile;
using velko::SplitWords;

namespace {

constexpr std::string_view kEndOfList = "end_of_list";


// The distribution list's names, line by line, until the end marker: a line
// that is exactly "end_of_list" ends the list, the word inside a line ends
// that line.
std::vector<std::string> ListedNames(std::string_view list) {
    std::vector<std::string> names;
    for (std::string_view line : SplitWords(list, "\r\n")) {
        if (line == kEndOfList) break;
        for (std::string_view name : SplitWords(line, " \t\r\n")) {
            if (name == kEndOfList) break;
            names.emplace_back(name);
        }
    }
    return names;
}

}  // namespace

namespace {

// Only the list's first 4095 bytes are read: a longer list must end within
// them, or names would be lost without a word.
void RefuseCutList(const char* dir, const char* name) {
    if (std::strstr(LineBuf, "end_of_list") != nullptr) return;
    const velko::PoolStr path(SaveStr("%s/%s", dir, name));
    const long size = GetFileSize(path.get());
    if (size >= static_cast<long>(sizeof LineBuf))
        ErrorMsg(ERRMSG_FATAL, 1,
                 "distribution list %s is longer than %zu bytes and has no end_of_list in them",
                 path.get(), sizeof LineBuf - 1);
}

}  // namespace

int GetDisksData(const char* dir) {
    if (RegularFile(dir, "disks") && GetFileContent(dir, "disks")) {
        RefuseCutList(dir, "disks");
        return 1;
    }
    if (!RegularFile(dir, "DISKS") || !GetFileContent(dir, "DISKS"))
        ErrorMsg(ERRMSG_FATAL, 1, "%s", nlsSetupFormat(SETUP_MSG_NO_DISKS, VELKO_MAKER).c_str());
    RefuseCutList(dir, "DISKS");
    // Media that show file names in capitals: the names before the end
    // marker are read in capitals too.
    char* end = std::strstr(LineBuf, "end_of_list");
    for (char* c = LineBuf; *c != '\0' && c != end; ++c)
        *c = velko::ToAsciiUpper(static_cast<unsigned char>(*c));
    return 1;
}

int installFromSite(const char* work) {
    // The work area lies in a directory every user can write to: it is only
    // used when this program made it itself, and it is private to the user
    // who runs the program, so that no other user can put or change anything
    // in it between the unpacking and the use.
    DeleteFile(work, nullptr);
    if (mkdir(work, 0700) != 0 || chmod(work, 0700) != 0) {
        nlsSetupPrintf(SETUP_MSG_CANT_OPEN, work);
        std::printf("\n\n");
        exit_app(2);
    }

    GetDisksData(pPathToSetup);
    const CmdArg to(work);
    const std::vector<std::string> names = ListedNames(LineBuf);
    // Each listed file is a regular one (a missing one is the copy's to tell).
    for (const std::string& name : names) (void)RegularFile(pPathToSetup, name.c_str());
    for (const std::string& name : names) {
        const velko::PoolStr from(SaveStr("%s/%s", pPathToSetup, name.c_str()));
        SysCmd(CMD_CP, SYSCMD_FATAL, "%s %s", CmdArg(from.get()).c_str(), to.c_str());
    }

    (void)Install();
    return 0;
}

void genZFile() {
    ChangeDir(pVelkoInstallDir);
    GetDisksData(pVelkoInstallDir);
    const std::string list(LineBuf);
    const velko::PoolStr archive(SaveStr("%s/%s.tar.Z", pVelkoInstallDir, VELKO_ARCHIVE));
    const CmdArg to(archive.get());
    // Split at blanks and line ends only: a tab belongs to the word.
    for (std::string_view word : SplitWords(list, " \r\n")) {
        if (word == kEndOfList) break;
        if (!word.starts_with("pkg_tar.") && !word.starts_with("PKG_TAR.")) continue;
        const std::string name(word);
        if (!FindFile(pVelkoInstallDir, name.c_str())) continue;
        const velko::PoolStr part(SaveStr("%s/%s", pVelkoInstallDir, name.c_str()));
        SysCmd(-CMD_CAT, SYSCMD_FATAL, "%s >> %s", CmdArg(part.get()).c_str(), to.c_str());
    }
}

void createInstallationDirectories(const char* target) {
    if (std::strcmp(target, VELKO_DEFAULT_TARGET) == 0) {
        CreateFile(pAppDir, nullptr, "755", nullptr, nullptr);
        return;
    }
    const velko::PoolStr app(SaveStr("%s/%s/%s", target, VELKO_MAKER, VELKO_PKGDIR));
    CreateFile(app.get(), nullptr, "775", nullptr, nullptr);
    const velko::PoolStr optMaker(SaveStr("%s/%s", "/opt", VELKO_MAKER));
    if (GetFileType(optMaker.get()) == 0)
        CreateFile(optMaker.get(), nullptr, "775", nullptr, nullptr);
    // A link left by an unfinished run goes first: ln would make its link
    // inside the directory that one points at.
    const velko::PoolStr known(SaveStr("%s/%s/%s", "/opt", VELKO_MAKER, VELKO_PKGDIR));
    if (GetFileType(known.get()) == 2) SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", known.get());
    SysCmd(CMD_LN, SYSCMD_FATAL, "-s %s %s/%s/%s", CmdArg(app.get()).c_str(), "/opt", VELKO_MAKER,
           VELKO_PKGDIR);
}

int Install() {
    if (!readyForInstallation()) return 0;

    genZFile();
    const velko::PoolStr archive(SaveStr("%s/%s.tar.Z", pVelkoInstallDir, VELKO_ARCHIVE));
    SysCmd(CMD_UNCOMPRESS, SYSCMD_FATAL, "%s", CmdArg(archive.get()).c_str());
    ChangeDir(pVelkoInstallDir);
    const velko::PoolStr tarFile(SaveStr("%s/%s.tar", pVelkoInstallDir, VELKO_ARCHIVE));
    SysCmd(CMD_TAR_X, SYSCMD_FATAL, "%s", CmdArg(tarFile.get()).c_str());
    const velko::PoolStr tarName(SaveStr("%s.tar", VELKO_ARCHIVE));
    DeleteFile(pVelkoInstallDir, tarName.get());

    const velko::PoolStr download(
        SaveStr("%s/%s/__%spa_download__", VELKO_SPOOL_DIR, VELKO_PKGDIR, "v"));
    const bool fresh = pCurrentInstallDir == nullptr;
    if (fresh) {
        // Until its last step, a later run finds this installation unfinished
        // and does it again.
        recordUnfinished(kUnfinishedFresh, nullptr, pTargetInstallDir);
        createInstallationDirectories(pTargetInstallDir);
        createPrintingSubsystemFile(pAppDir);
        ChangeDir(pVelkoInstallDir);
        const velko::PoolStr record(SaveStr("/var/sadm/pkg/%s/pkginfo", pVelkoPkgName));
        if (flFinishingInstall && FindFile(record.get(), nullptr)) {
            // The package tool of the unfinished run added the package; its
            // files are brought up to this distribution as an upgrade would.
            upgradePackageFiles(pVelkoPkgName, pVelkoInstallDir);
        } else {
            // The package tool talks with the administrator directly.
            SysCmd(-CMD_PKGADD, SYSCMD_FATAL, "-d %s %s", CmdArg(pVelkoInstallDir).c_str(),
                   CmdArg(pVelkoPkgName).c_str());
        }
        createQueueScripts(VELKO_SPOOL_DIR);
        CreateFile(VELKO_SPOOL_DIR, nullptr, "775", nullptr, nullptr);
        CreateFile(download.get(), nullptr, "777", nullptr, nullptr);
        setup_internal::ShareSpoolTree();
        if (ProcessPkgList(".") == 1) return 1;
    } else {
        (void)upgradeSolarisPackage(pVelkoPkgName, pVelkoInstallDir);
        createPrintingSubsystemFile(pAppDir);
        createQueueScripts(VELKO_SPOOL_DIR);
        setup_internal::ShareSpoolTree();
    }

    const velko::PoolStr maker(SaveStr("%s/%s", pTargetInstallDir, VELKO_MAKER));
    SysCmd(CMD_CHMOD, SYSCMD_QUIET, "755 %s", CmdArg(maker.get()).c_str());
    if (fresh) clearUnfinished();
    return 0;
}

namespace setup_internal {

void ShareSpoolTree() {
    const char* group = PrintFilterGroup(pAppDir);
    if (group == nullptr)
        std::fprintf(stderr, "WARNING: the print subsystem's group is unknown here: %s stays root's\n",
                     VELKO_SPOOL_DIR);
    const velko::PoolStr packageSpool(SaveStr("%s/%s", VELKO_SPOOL_DIR, VELKO_PKGDIR));
    CreateFile(VELKO_SPOOL_DIR, nullptr, "775", nullptr, group);
    CreateFile(packageSpool.get(), nullptr, "775", nullptr, group);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(packageSpool.get(), ec)) {
        const std::string queue = entry.path().string();
        if (!entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        if (entry.path().filename().string().starts_with("__")) continue;
        CreateFile(queue.c_str(), nullptr, "g+rwx", nullptr, group);
    }
}

}  // namespace setup_internal
