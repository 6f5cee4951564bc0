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

#include "commands/syscmd.h"
#include "installer/internal.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/fsutil.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/textfile.h"

using setup_internal::GetListLine;
using setup_internal::Keyword;
using setup_internal::SplitWords;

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
    char* lib = SaveStr("%s/lib", pAppDir);
    CreateFile(lib, nullptr, "755", nullptr, nullptr);
    PutMem(lib);
    for (const char* format : kToolkitDirs) {
        // The formats are fixed texts of this program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        char* dir = SaveStr(format, pAppDir);
#pragma GCC diagnostic pop
        SysCmd(26, 2, "%s", CmdArg(dir).c_str());
        PutMem(dir);
    }
}

// Registers and copies one regular file of the map.
void UpgradeFile(const char* pkg, const char* work, const std::string& cls, const std::string& path,
                 const std::string& type, const std::string& mode, const std::string& owner,
                 const std::string& group) {
    char* installed;
    char* source;
    if (path.starts_with("/")) {
        installed = SaveStr_(path.c_str());
        source = SaveStr("%s/%s/root%s", work, pkg, path.c_str());
    } else {
        installed = SaveStr("%s/%s/%s", pTargetInstallDir, VELKO_MAKER, path.c_str());
        source = SaveStr("%s/%s/reloc/%s", work, pkg, path.c_str());
    }
    char* registration =
        SaveStr("%s -c %s %s %s %s %s %s %s 1>/dev/null 2>/dev/null", pPathToInstallf,
                CmdArg(cls.c_str()).c_str(), CmdArg(pkg).c_str(), CmdArg(installed).c_str(),
                CmdArg(type.c_str()).c_str(), CmdArg(mode.c_str()).c_str(),
                CmdArg(owner.c_str()).c_str(), CmdArg(group.c_str()).c_str());
    char* copy = SaveStr("cp %s %s", CmdArg(source).c_str(), CmdArg(installed).c_str());
    (void)RunShell(registration);
    if (!RunShell(copy)) Warn(SaveStr("couldn't copy %s to %s", source, installed));
    std::printf(".");
    std::fflush(stdout);
    PutMem(installed);
    PutMem(source);
    PutMem(registration);
    PutMem(copy);
}

}  // namespace

int upgradeSolarisPackage(const char* pkg, const char* work) {
    MakeToolkitDirs();

    char* map = SaveStr("%s/%s/pkgmap", work, VELKO_PKG_NAME);
    (void)OpenInputFile(map, 2);
    while (GetListLine(map)) {
        const std::string line(LineBuf);
        const std::vector<std::string_view> words = SplitWords(line, " \r\n");
        if (words.size() < 7) continue;
        // Only regular files are upgraded; directories, information files
        // and every other type are left as they are.
        if (Keyword(words[1], ",f,d,i,") != 1) continue;
        UpgradeFile(pkg, work, std::string(words[2]), std::string(words[3]), std::string(words[1]),
                    std::string(words[4]), std::string(words[5]), std::string(words[6]));
    }
    PutMem(map);

    const CmdArg name(pkg);
    char* close = SaveStr("%s -f %s 1>/dev/null 2>/dev/null", pPathToInstallf, name.c_str());
    (void)RunShell(close);
    PutMem(close);

    char* record = SaveStr("/var/sadm/pkg/%s/pkginfo", pkg);
    char* temp = SaveStr("/var/sadm/pkg/%s/pkginfo.tmp", pkg);
    const CmdArg recordArg(record), tempArg(temp);
    SysCmd(29, 1, "%s", tempArg.c_str());
    char* rewrite = SaveStr("sed -e\"s/VERSION=[0-9.].*/VERSION=%s/\" %s >> %s", VELKO_VERSION,
                            recordArg.c_str(), tempArg.c_str());
    const bool rewritten = RunShell(rewrite);
    std::printf(".");
    std::fflush(stdout);
    if (rewritten) {
        SysCmd(25, 1, "%s %s", tempArg.c_str(), recordArg.c_str());
    } else {
        // A missing record or a cut copy (a full file system) must not take
        // the record's place: the package keeps its record and old version.
        Warn(SaveStr("couldn't rewrite the version in %s", record));
        SysCmd(29, 1, "%s", tempArg.c_str());
    }
    PutMem(record);
    PutMem(temp);
    PutMem(rewrite);
    return 1;
}
