// upgrade.cpp - upgrade of the registered system package from its package map.
//
// An upgrade does not add the package again: every regular file of the new
// package map is copied over the installed one and registered with the
// platform's install-file tool, the registration is closed, and the version
// in the package's record is rewritten. Every map word reaches the shell as
// one argument. Every path of the map is checked before the first file is
// copied. Each file is copied to a temporary beside the installed one, given
// the map's owner, group and mode, and renamed over it, so that an installed
// file is always whole, the old one or the new one; a file that cannot be
// copied, or a record that cannot be rewritten and replaced whole, ends the
// program (status 1) with a message naming it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cmdarg.h"
#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "installer/internal.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

using setup_internal::GetListLine;
using setup_internal::Keyword;
using setup_internal::RegularFile;
using velko::SplitWords;

namespace {

// Directories of the toolkit that the package's programs load their modules
// from, made when the installation has no "lib" yet.
constexpr const char* kToolkitDirs[] = {
    "%s/lib/gtk",
    "%s/lib/gtk/modules",
    "%s/lib/gtk/modules/2.2.0",
    "%s/lib/gtk/modules/2.2.0/engines",
    "%s/lib/gtk/modules/2.2.0/immodules",
    "%s/lib/gtk/modules/2.2.0/loaders",
    "%s/lib/gtk/modules/etc",
    "%s/lib/gtk/modules/etc/gtk-2.0",
    "%s/lib/gtk/modules/etc/pango",
    "%s/lib/gtk/modules/include",
    "%s/lib/gtk/modules/modules",
    "%s/lib/gtk/modules/pango",
    "%s/lib/gtk/modules/pango/1.2.0",
    "%s/lib/gtk/modules/pango/1.2.0/modules",
};

// Runs the line through the shell; true when it ended with status 0.
bool RunShell(const char* line) {
    return ProcResult(RunShellText(nullptr, nullptr, line, ProcIo PROC_IO_INHERIT)) == 0;
}

// A failure that ends the upgrade: an error on stderr and in the run log.
[[noreturn]] void Fail(char* text) {
    PutLogMsg("ERROR: %s\n", text);
    ErrorMsg(ERRMSG_FATAL, 1, "%s", text);
    exit_app(1);
}

// True when the map path has no empty, "." or ".." component: an absolute
// path then names what it says, and a relative one stays below
// {target}/Velko, as the package tool demands of every package.
bool PlainPath(std::string_view path) {
    if (path.empty()) return false;
    std::string_view rest = path.starts_with("/") ? path.substr(1) : path;
    for (;;) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        rest = rest.substr(slash + 1);
    }
}

// One regular file of the map: class, path, type, mode, owner, group.
struct MapFile {
    std::string cls, path, type, mode, owner, group;
};

void MakeToolkitDirs() {
    if (FindFile(pAppDir, "lib")) return;
    const velko::PoolStr lib(SaveStr("%s/lib", pAppDir));
    CreateFile(lib.get(), nullptr, "755", nullptr, nullptr);
    for (const char* format : kToolkitDirs) {
        // The formats are fixed texts of this program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const velko::PoolStr dir(SaveStr(format, pAppDir));
#pragma GCC diagnostic pop
        SysCmd(CMD_MKDIR, SYSCMD_FATAL, "%s", CmdArg(dir.get()).c_str());
    }
}

// Registers and copies one regular file of the map: the copy goes to a
// temporary beside the installed file, which is then renamed over it. A copy
// that fails (a full file system) leaves the installed file as it was and
// ends the program.
void UpgradeFile(const char* pkg, const char* work, const MapFile& file) {
    const bool absolute = file.path.starts_with("/");
    const velko::PoolStr installedText(
        absolute ? SaveStr_(file.path.c_str())
                 : SaveStr("%s/%s/%s", pTargetInstallDir, VELKO_MAKER, file.path.c_str()));
    const velko::PoolStr sourceText(absolute
                                        ? SaveStr("%s/%s/root%s", work, pkg, file.path.c_str())
                                        : SaveStr("%s/%s/reloc/%s", work, pkg, file.path.c_str()));
    const char* installed = installedText.get();
    const char* source = sourceText.get();
    const velko::PoolStr temp(SaveStr("%s.vpzz-new", installed));
    const CmdArg tempArg(temp.get());
    const velko::PoolStr registration(
        SaveStr("%s -c %s %s %s %s %s %s %s 1>/dev/null 2>/dev/null", pPathToInstallf,
                CmdArg(file.cls.c_str()).c_str(), CmdArg(pkg).c_str(), CmdArg(installed).c_str(),
                CmdArg(file.type.c_str()).c_str(), CmdArg(file.mode.c_str()).c_str(),
                CmdArg(file.owner.c_str()).c_str(), CmdArg(file.group.c_str()).c_str()));
    // The copy gets the mode, owner and group of the map before it takes the
    // installed file's place ("?" leaves one as the copy has it).
    std::string attributes;
    if (file.owner != "?" || file.group != "?") {
        const std::string owner = (file.owner != "?" ? file.owner : std::string()) +
                                  (file.group != "?" ? ":" + file.group : std::string());
        attributes +=
            std::string(" && chown ") + CmdArg(owner.c_str()).c_str() + " " + tempArg.c_str();
    }
    if (file.mode != "?")
        attributes +=
            std::string(" && chmod ") + CmdArg(file.mode.c_str()).c_str() + " " + tempArg.c_str();
    const velko::PoolStr copy(SaveStr("rm -f %s && cp %s %s%s && mv -f %s %s", tempArg.c_str(),
                                      CmdArg(source).c_str(), tempArg.c_str(), attributes.c_str(),
                                      tempArg.c_str(), CmdArg(installed).c_str()));
    (void)RunShell(registration.get());
    if (!RunShell(copy.get())) {
        SysCmd(CMD_RM, SYSCMD_QUIET, "%s", tempArg.c_str());
        Fail(SaveStr("couldn't copy %s to %s", source, installed));
    }
    std::printf(".");
    std::fflush(stdout);
}

}  // namespace

int upgradeSolarisPackage(const char* pkg, const char* work) {
    MakeToolkitDirs();
    upgradePackageFiles(pkg, work);
    return 1;
}

void upgradePackageFiles(const char* pkg, const char* work) {
    const velko::PoolStr map(SaveStr("%s/%s/pkgmap", work, VELKO_PKG_NAME));
    (void)RegularFile(map.get(), nullptr);
    (void)OpenInputFile(map.get(), ERRMSG_FATAL);
    std::vector<MapFile> files;
    while (GetListLine(map.get())) {
        const std::string line(LineBuf);
        const std::vector<std::string_view> words = SplitWords(line, " \r\n");
        if (words.size() < 7) continue;
        // Only regular files are upgraded; directories, information files
        // and every other type are left as they are.
        if (Keyword(words[1], ",f,d,i,") != 1) continue;
        // The whole map is checked before the first file is touched.
        if (!PlainPath(words[3]))
            Fail(
                SaveStr("the package map %s names the file %s, which is not a plain path "
                        "(an empty, '.' or '..' component): nothing is upgraded",
                        map.get(), std::string(words[3]).c_str()));
        files.push_back({std::string(words[2]), std::string(words[3]), std::string(words[1]),
                         std::string(words[4]), std::string(words[5]), std::string(words[6])});
    }
    // Without the install-file tool no file would be registered, and the
    // upgrade would look done to the package tools while it was not.
    if (access(pPathToInstallf, X_OK) != 0) SysCmdUnableToLocate(StripPath(pPathToInstallf));
    for (const MapFile& file : files) UpgradeFile(pkg, work, file);

    const CmdArg name(pkg);
    const velko::PoolStr close(
        SaveStr("%s -f %s 1>/dev/null 2>/dev/null", pPathToInstallf, name.c_str()));
    (void)RunShell(close.get());

    const velko::PoolStr record(SaveStr("/var/sadm/pkg/%s/pkginfo", pkg));
    const velko::PoolStr temp(SaveStr("/var/sadm/pkg/%s/pkginfo.tmp", pkg));
    const CmdArg recordArg(record.get()), tempArg(temp.get());
    SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", tempArg.c_str());
    const velko::PoolStr rewrite(SaveStr("sed -e\"s/VERSION=[0-9.].*/VERSION=%s/\" %s >> %s",
                                         VELKO_VERSION, recordArg.c_str(), tempArg.c_str()));
    const bool rewritten = RunShell(rewrite.get());
    std::printf(".");
    std::fflush(stdout);
    if (!rewritten) {
        // A missing record or a cut copy (a full file system) must not take
        // the record's place: the package keeps its record and old version.
        SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", tempArg.c_str());
        Fail(SaveStr("couldn't rewrite the version in %s", record.get()));
    }
    if (SysCmd(CMD_MV, SYSCMD_LOGGED, "%s %s", tempArg.c_str(), recordArg.c_str()) != 0)
        Fail(SaveStr("couldn't replace %s with the rewritten record", record.get()));
}
