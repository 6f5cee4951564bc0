// fsutil.cpp - file-system, user and environment functions.
#include "commands/fsutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/cmdarg.h"
#include "commands/syscmd.h"
#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

namespace {

// "dir/name", or dir alone when no name (or an empty one) is given.
std::string Target(const char* dir, const char* name) {
    std::string target = dir;
    if (name && *name) {
        target += '/';
        target += name;
    }
    return target;
}

bool Given(const char* text) {
    return text && *text;
}

// Removes path/name (or path) when it exists: rm -rf, logged, failure warned.
void RemoveIfPresent(const char* path, const char* name) {
    if (!path || !FindFile(path, name)) return;
    SysCmd(CMD_RM_R, SYSCMD_LOGGED, "%s", CmdArg(Target(path, name).c_str()).c_str());
}

// Text up to the first carriage return or newline.
void CutAtLineEnd(char* text) {
    text[strcspn(text, "\r\n")] = '\0';
}

// Runs program (no shell, no arguments) and reads the first line of its
// standard output into buf; false when it cannot be started or prints
// nothing.
bool ReadFirstLine(const char* program, char* buf, int size) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    int fd = -1;
    pid_t pid = 0;
    if (StartProcessReading(program, argv, nullptr, &fd, &pid) != 0) return false;
    FILE* out = fdopen(fd, "r");
    bool got = false;
    if (out) {
        got = fgets(buf, size, out) != nullptr;
        fclose(out);
    } else {
        close(fd);
    }
    (void)WaitProcess(pid);
    return got;
}

}  // namespace

void CreateFile(const char* dir, const char* name, const char* mode, const char* owner,
                const char* group) {
    if (!Given(dir)) return;
    // The directory exists when its last component is an entry of its
    // directory part; FindFile with the path alone splits it so.
    if (!FindFile(dir, nullptr)) SysCmd(CMD_MKDIR, SYSCMD_FATAL, "%s", CmdArg(dir).c_str());
    const CmdArg target(Target(dir, name).c_str());
    if (Given(name)) SysCmd(CMD_TOUCH, SYSCMD_FATAL, "%s", target.c_str());
    if (Given(mode)) SysCmd(CMD_CHMOD, SYSCMD_FATAL, "%s %s", CmdArg(mode).c_str(), target.c_str());
    if (Given(owner))
        SysCmd(CMD_CHOWN, SYSCMD_FATAL, "%s %s", CmdArg(owner).c_str(), target.c_str());
    if (Given(group))
        SysCmd(CMD_CHGRP, SYSCMD_FATAL, "%s %s", CmdArg(group).c_str(), target.c_str());
}

void DeleteFile(const char* dir, const char* name) {
    if (!dir) {
        dir = name;
        name = nullptr;
    }
    RemoveIfPresent(dir, name);
}

void DeleteFile_(const char* path, const char* name) {
    RemoveIfPresent(path, name);
}

void RenameFile(const char* dir, const char* oldname, const char* newname) {
    if (!Given(oldname) || !Given(newname)) return;
    if (dir) {
        if (!FindFile(dir, oldname)) return;
        SysCmd(-CMD_MV, SYSCMD_LOGGED, "%s %s", CmdArg(Target(dir, oldname).c_str()).c_str(),
               CmdArg(Target(dir, newname).c_str()).c_str());
        return;
    }
    // Without a directory the old name is a path of its own.
    if (!FindFile(nullptr, oldname)) return;
    SysCmd(-CMD_MV, SYSCMD_LOGGED, "%s %s", CmdArg(oldname).c_str(), CmdArg(newname).c_str());
}

char* GetHostname() {
    char name[257];
    if (gethostname(name, 256) != 0) return nullptr;
    name[256] = '\0';
    CutAtLineEnd(name);
    return SaveStr_(name);
}

char* GetUserName() {
    if (!TestCmd(CMD_WHOAMI)) {
        uid_t uid = getuid();
        if (uid == 0) return SaveStr_("root");
        return SaveStr("User ID:  %d", static_cast<int>(uid));
    }
    // whoami is run directly, not through a shell: its directory came from
    // the search path and must not be read as shell text.
    char* program = GetCmdNoFlags(CMD_WHOAMI);
    if (!program) return nullptr;
    char line[256];
    bool got = ReadFirstLine(program, line, sizeof line);
    PutMem(program);
    if (!got) return nullptr;
    CutAtLineEnd(line);
    // A whoami that prints nothing names nobody.
    return line[0] ? SaveStr_(line) : nullptr;
}

char* GetEnv(const char* name) {
    const char* value = name ? getenv(name) : nullptr;
    return value ? SaveStr_(value) : nullptr;
}

char* pToolPath = nullptr;

char* GetToolPath(const char* startName) {
    if (!startName) return nullptr;
    std::string dir(velko::PathDirPart(startName));
    if (startName[0] == '/') return SaveStr_(dir.c_str());
    char cwdBuf[512];
    if (!getcwd(cwdBuf, sizeof cwdBuf)) return nullptr;
    std::string cwd = cwdBuf;
    std::string result;
    if (dir.size() > 2 && dir.compare(0, 2, "./") == 0) {
        result = cwd + "/" + dir.substr(2);
    } else if (dir.compare(0, 3, "../") == 0) {
        std::string level = cwd;
        size_t pos = 0;
        while (dir.compare(pos, 3, "../") == 0) {
            level = velko::PathDirPart(level);
            pos += 3;
        }
        result = pos < dir.size() ? level + "/" + dir.substr(pos) : level;
    } else {
        result = velko::PathDirPart(cwd + "/" + startName);
    }
    return SaveStr_(result.c_str());
}

char* FindExistingPath(const char* path, int* flag) {
    if (!path || strlen(path) >= 4096) return nullptr;
    std::string work = path;
    while (!FindFile(nullptr, work.c_str())) {
        std::string up(velko::PathDirPart(work));
        // "/" and "." end the walk even when they cannot be read.
        if (up == work) break;
        work = up;
    }
    if (work == path && flag) *flag = 1;
    return SaveStr_(work.c_str());
}

bool SniffLprng() {
    if (!TestCmd(CMD_LPD)) return false;
    CmdResponseLine* lines = GetCmdResponse(CMD_LPD, "LPRng", " -V 2>&1");
    bool found = lines != nullptr;
    FreeResponseList(lines);
    return found;
}

bool SniffCUPS() {
    char* report = CheckProcTableForExecs("cupsd");
    bool running = report != nullptr;
    PutMem(report);
    return running;
}

int SysCmdP(int type, const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    int n = fmt ? vsnprintf(line, sizeof line, fmt, ap) : -1;
    va_end(ap);
    bool report = type == SYSCMD_LOGGED || type == SYSCMD_FATAL;
    if (n < 0 || n >= static_cast<int>(sizeof line)) {
        // A cut command line would run another command: refuse it.
        if (report) fprintf(stderr, "ERROR: command line too long, not run\n");
        if (type == SYSCMD_FATAL) exit_app(1);
        return -1;
    }
    if (report) {
        printf("%s\n", line);
        fflush(stdout);
    }
    ProcOutcome outcome = RunShellText(nullptr, nullptr, line, ProcIo PROC_IO_INHERIT);
    int result = ProcResult(outcome);
    // The pause is a command of its own through the same shell call.
    (void)RunShellText(nullptr, nullptr, "/usr/bin/sleep 1", ProcIo PROC_IO_INHERIT);
    if (result != 0 && report) {
        char what[640];
        DescribeProcOutcome(line, outcome, what, sizeof what);
        fprintf(stderr, "ERROR: %s\n", what);
        if (type == SYSCMD_FATAL) exit_app(1);
    }
    return result;
}

double MaxD(double a, double b) {
    return a > b ? a : b;
}
