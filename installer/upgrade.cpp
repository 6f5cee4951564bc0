// upgrade.cpp - upgrade of the registered system package from its package map.
//
// An upgrade does not add the package again: every regular file of the new
// package map is copied over the installed one and registered with the
// platform's install-file tool, the registration is closed, and the version
// in the package's record is rewritten. Every map word reaches the shell as
// one argument. A file that cannot be copied is reported and the upgrade goes
// on; the record is replaced only by a complete rewrite.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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

// A failure the upgrade goes on after: a warning on stderr and in the run
// log, so that a half-upgraded package does not pass for a whole one.
void Warn(char* text) {
    ErrorMsg(1, 0, "%s", text);
    PutLogMsg("WARNING_MSG: %s\n", text);
    PutMem(text);
}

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
        SysCmd(CMD_MKDIR, 2, "%s", CmdArg(dir.get()).c_str());
    }
}

// Registers and copies one regular file of the map.
void UpgradeFile(const char* pkg, const char* work, const std::string& cls, const std::string& path,
                 const std::string& type, const std::string& mode, const std::string& owner,
                 const std::string& group) {
    const bool absolute = path.starts_with("/");
    const velko::PoolStr installedText(
        absolute ? SaveStr_(path.c_str())
                 : SaveStr("%s/%s/%s", pTargetInstallDir, VELKO_MAKER, path.c_str()));
    const velko::PoolStr sourceText(absolute ? SaveStr("%s/%s/root%s", work, pkg, path.c_str())
                                             : SaveStr("%s/%s/reloc/%s", work, pkg, path.c_str()));
    const char* installed = installedText.get();
    const char* source = sourceText.get();
    const velko::PoolStr registration(
        SaveStr("%s -c %s %s %s %s %s %s %s 1>/dev/null 2>/dev/null", pPathToInstallf,
                CmdArg(cls.c_str()).c_str(), CmdArg(pkg).c_str(), CmdArg(installed).c_str(),
                CmdArg(type.c_str()).c_str(), CmdArg(mode.c_str()).c_str(),
                CmdArg(owner.c_str()).c_str(), CmdArg(group.c_str()).c_str()));
    const velko::PoolStr copy(
        SaveStr("cp %s %s", CmdArg(source).c_str(), CmdArg(installed).c_str()));
    (void)RunShell(registration.get());
    if (!RunShell(copy.get())) Warn(SaveStr("couldn't copy %s to %s", source, installed));
    std::printf(".");
    std::fflush(stdout);
}

}  // namespace

int upgradeSolarisPackage(const char* pkg, const char* work) {
    MakeToolkitDirs();

    const velko::PoolStr map(SaveStr("%s/%s/pkgmap", work, VELKO_PKG_NAME));
    (void)OpenInputFile(map.get(), 2);
    while (GetListLine(map.get())) {
        const std::string line(LineBuf);
        const std::vector<std::string_view> words = SplitWords(line, " \r\n");
        if (words.size() < 7) continue;
        // Only regular files are upgraded; directories, information files
        // and every other type are left as they are.
        if (Keyword(words[1], ",f,d,i,") != 1) continue;
        UpgradeFile(pkg, work, std::string(words[2]), std::string(words[3]), std::string(words[1]),
                    std::string(words[4]), std::string(words[5]), std::string(words[6]));
    }

    const CmdArg name(pkg);
    const velko::PoolStr close(
        SaveStr("%s -f %s 1>/dev/null 2>/dev/null", pPathToInstallf, name.c_str()));
    (void)RunShell(close.get());

    const velko::PoolStr record(SaveStr("/var/sadm/pkg/%s/pkginfo", pkg));
    const velko::PoolStr temp(SaveStr("/var/sadm/pkg/%s/pkginfo.tmp", pkg));
    const CmdArg recordArg(record.get()), tempArg(temp.get());
    SysCmd(CMD_RM, 1, "%s", tempArg.c_str());
    const velko::PoolStr rewrite(SaveStr("sed -e\"s/VERSION=[0-9.].*/VERSION=%s/\" %s >> %s",
                                         VELKO_VERSION, recordArg.c_str(), tempArg.c_str()));
    const bool rewritten = RunShell(rewrite.get());
    std::printf(".");
    std::fflush(stdout);
    if (rewritten) {
        SysCmd(CMD_MV, 1, "%s %s", tempArg.c_str(), recordArg.c_str());
    } else {
        // A missing record or a cut copy (a full file system) must not take
        // the record's place: the package keeps its record and old version.
        Warn(SaveStr("couldn't rewrite the version in %s", record.get()));
        SysCmd(CMD_RM, 1, "%s", tempArg.c_str());
    }
    return 1;
}
