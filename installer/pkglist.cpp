// pkglist.cpp - the package list interpreter.
//
// A fresh installation ends by running the package's own list
// {work}/{sub}/pkg.list. Each line is a command (its word and operands)
// followed by attribute pairs that act on {app}/NAME, NAME being the
// command's first operand. Words are separated by blanks, carriage returns
// and newlines; a tab belongs to the word. Names, modes, users, groups and
// paths reach their commands as single arguments; the value of a "sed"
// attribute is the package's own stream-editor script and is passed to the
// shell as written. A copy, creation or edit that fails (a full file system)
// ends the program with status 1 and a message naming the file: a package
// list that went on would leave a half-installed package behind.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

using setup_internal::GetListLine;
using setup_internal::Keyword;
using setup_internal::RegularFile;
using velko::SplitWords;

namespace {

constexpr const char* kCommands = ",dir,dirto,t,c,m,#,v,s,newdir,checkps";
enum Command {
    kUnknown = 0,
    kDir,
    kDirTo,
    kTouch,
    kCopy,
    kIfExists,
    kComment,
    kRelease,
    kSame,
    kNewDir,
    kCheckPs
};

constexpr const char* kAttributes = ",mode,bat,owner,group,link,name,sed";
enum Attribute { kOther = 0, kMode, kBat, kOwner, kGroup, kLink, kName, kSed };

constexpr const char* kSeparators = " \r\n";

// One line of the list, split into words; `after` gives the text behind a
// word, for the "sed" value, and `from` the text from a word on, for a
// command that follows a release test.
class Words {
  public:
    explicit Words(std::string_view text) : text_(text), words_(SplitWords(text, kSeparators)) {}
    size_t size() const { return words_.size(); }
    std::string word(size_t i) const { return std::string(words_[i]); }
    // From one character after word i (past the one separator that ended it)
    // to the end of the line, the line end removed.
    std::string_view after(size_t i) const {
        size_t pos = offset(i) + words_[i].size() + 1;
        if (pos > text_.size()) return {};
        std::string_view rest = text_.substr(pos);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
        return rest;
    }
    std::string_view from(size_t i) const { return text_.substr(offset(i)); }

  private:
    size_t offset(size_t i) const { return static_cast<size_t>(words_[i].data() - text_.data()); }
    std::string_view text_;
    std::vector<std::string_view> words_;
};

// The release test of "v": the system's release against VERSION, compared as
// plain text. Reports message 60 and answers false when the release cannot be
// had.
bool ReleaseTest(const std::string& op, const std::string& version) {
    struct utsname system;
    if (uname(&system) != 0) {
        std::perror(nlsSetupStrCvt(SETUP_MSG_NO_VERSION));
        return false;
    }
    int order = std::strcmp(system.release, version.c_str());
    switch (Keyword(op, ",<,<=,=,>,>=,")) {
        case 1:
            return order < 0;
        case 2:
            return order <= 0;
        case 3:
            return order == 0;
        case 4:
            return order > 0;
        case 5:
            return order >= 0;
        default:
            return false;
    }
}

// The stream-editor temporary lives in /tmp, which every user can write to:
// it is made exclusively under a fresh name, and an exit through a failing
// edit still removes it.
char gPendingTemp[512];

void RemovePendingTemp() {
    if (gPendingTemp[0] != '\0') {
        unlink(gPendingTemp);
        gPendingTemp[0] = '\0';
    }
}

// Makes the temporary for editing target; a failure ends the program
// (status 1).
char* MakeSedTemp(const char* target) {
    static bool registered = false;
    if (!registered) {
        std::atexit(RemovePendingTemp);
        registered = true;
    }
    std::snprintf(gPendingTemp, sizeof gPendingTemp, "/tmp/%s.XXXXXX.tmp", my_name);
    int fd = mkstemps(gPendingTemp, 4);
    if (fd < 0) {
        // As a failing edit does: the run cannot go on with the file unedited.
        std::string name(gPendingTemp);
        gPendingTemp[0] = '\0';
        SysError("couldn't create %s", name.c_str());
    }
    // The copy back (cp -p) carries the temporary's permissions and owner
    // onto the edited file: they are the file's own, so an edit changes its
    // text only (a program stays executable, a private file private). Set-id
    // bits are not given to a file in /tmp.
    struct stat edited;
    if (stat(target, &edited) == 0) {
        (void)!fchown(fd, edited.st_uid, edited.st_gid);
        fchmod(fd, edited.st_mode & 0777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    close(fd);
    return SaveStr_(gPendingTemp);
}

void EditWithSed(const std::string& script, const char* target) {
    const velko::PoolStr temp(MakeSedTemp(target));
    const CmdArg file(target), tmp(temp.get());
    SysCmd(-CMD_SED, SYSCMD_FATAL, "%s %s > %s", script.c_str(), file.c_str(), tmp.c_str());
    if (SysCmd(CMD_CP, SYSCMD_QUIET, "%s %s", tmp.c_str(), file.c_str()) != 0)
        ErrorMsg(ERRMSG_FATAL, 1, "couldn't write the edited %s", target);
    SysCmd(CMD_RM, SYSCMD_QUIET, "%s", tmp.c_str());
    RemovePendingTemp();
}

// The value of a "mode" pair as chmod gets it. A word of octal digits and
// symbolic clauses ("755", "go-w", "-x") is a mode and nothing else to chmod
// and needs no quoting; the "./" that keeps other values from reading as
// options would turn a mode such as "-w" into no mode at all.
std::string ModeArg(const std::string& mode) {
    if (!mode.empty() && !mode.starts_with("--") &&
        mode.find_first_not_of("01234567ugoa+-=rwxXst,") == std::string::npos)
        return mode;
    return CmdArg(mode.c_str()).c_str();
}

// True when the symbolic link that a "link" pair asks for is already there,
// left by an earlier installation of the package: nothing is to be made. A
// dangling link in its place is stale and is removed, so that ln can make the
// new one; any other entry there is left to ln, which refuses it.
bool LinkInPlace(const std::string& link, const char* target) {
    struct stat entry;
    if (lstat(link.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return false;
    std::string points(static_cast<size_t>(entry.st_size) + 1, '\0');
    const ssize_t n = readlink(link.c_str(), points.data(), points.size());
    if (n >= 0 && static_cast<size_t>(n) < points.size()) {
        points.resize(static_cast<size_t>(n));
        if (points == target) return true;
    }
    if (stat(link.c_str(), &entry) != 0)
        SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", CmdArg(link.c_str()).c_str());
    return false;
}

// Acts on the attribute pairs that start at word `first`.
void ApplyAttributes(const Words& words, size_t first, const std::string& name) {
    const velko::PoolStr target(SaveStr("%s/%s", pAppDir, name.c_str()));
    const CmdArg path(target.get());
    for (size_t i = first; i < words.size(); i += 2) {
        const std::string key = words.word(i);
        const int attribute = Keyword(key, kAttributes);
        if (attribute == kSed && i == first) {
            // The first pair's script is the rest of the line.
            std::string_view script = words.after(i);
            if (script.empty()) break;
            EditWithSed(std::string(script), target.get());
            break;
        }
        if (i + 1 >= words.size()) break;
        const std::string value = words.word(i + 1);
        const CmdArg arg(value.c_str());
        switch (attribute) {
            case kMode:
                SysCmd(CMD_CHMOD, SYSCMD_FATAL, "%s %s", ModeArg(value).c_str(), path.c_str());
                break;
            case kBat: {
                const velko::PoolStr launcher(SaveStr("/usr/bin/%s", value.c_str()));
                GenSimpleScript(launcher.get(), "#!/bin/sh", pSimpleScriptTemplate, pAppDir,
                                pAppDir, name.c_str());
                break;
            }
            case kOwner:
                SysCmd(CMD_CHOWN, SYSCMD_FATAL, "-R %s %s", arg.c_str(), path.c_str());
                break;
            case kGroup:
                SysCmd(CMD_CHGRP, SYSCMD_FATAL, "-R %s %s", arg.c_str(), path.c_str());
                break;
            case kLink:
                if (!LinkInPlace(value, target.get()))
                    SysCmd(CMD_LN, SYSCMD_FATAL, "-s %s %s", path.c_str(), arg.c_str());
                break;
            case kName: {
                const velko::PoolStr renamed(SaveStr("%s/%s", pAppDir, value.c_str()));
                SysCmd(CMD_MV, SYSCMD_FATAL, "%s %s", path.c_str(), CmdArg(renamed.get()).c_str());
                break;
            }
            case kSed:
                EditWithSed(value, target.get());
                break;
            default:
                break;  // unknown key: its value is passed over
        }
    }
}

// Copies {work}/{sub}/NAME into dest with the given table entry (CMD_CP or
// CMD_CP_R), where it lands under NAME's last component. The copy is made
// beside its place under a temporary name and renamed into place, so that
// a copy that fails (a full file system) leaves the copied file or tree
// absent or whole, never cut: a cut program would look installed. A copy
// that fails ends the program, its temporary removed. (A tree into a
// directory that exists already is merged into it, see below.)
void CopyIn(int entry, const char* sub, const std::string& name, const char* dest) {
    const velko::PoolStr from(SaveStr("%s/%s/%s", pVelkoInstallDir, sub, name.c_str()));
    std::string last = name;
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    if (const size_t slash = last.find_last_of('/'); slash != std::string::npos)
        last.erase(0, slash + 1);
    if (last.empty() || last == "." || last == "..") {
        // No name of its own to land under: copied into dest as it is.
        if (SysCmd(entry, SYSCMD_LOGGED, "%s %s", CmdArg(from.get()).c_str(),
                   CmdArg(dest).c_str()) != 0)
            ErrorMsg(ERRMSG_FATAL, 1, "couldn't copy %s to %s", from.get(), dest);
        return;
    }
    const velko::PoolStr target(SaveStr("%s/%s", dest, last.c_str()));
    struct stat there;
    const bool directoryThere = lstat(target.get(), &there) == 0 && S_ISDIR(there.st_mode);
    // A file does not replace a directory (mv would move it into it).
    if (entry != CMD_CP_R && directoryThere)
        ErrorMsg(ERRMSG_FATAL, 1, "couldn't copy %s to %s: %s is a directory", from.get(), dest,
                 target.get());
    if (directoryThere) {
        // A tree copied into a directory that is there already (made by the
        // package tool or an earlier line) is merged into it, as cp does: it
        // may hold files of its own. A run that fails here stays unfinished,
        // and the next one copies every file again.
        if (SysCmd(entry, SYSCMD_LOGGED, "%s %s", CmdArg(from.get()).c_str(),
                   CmdArg(dest).c_str()) != 0)
            ErrorMsg(ERRMSG_FATAL, 1, "couldn't copy %s to %s", from.get(), dest);
        return;
    }
    const velko::PoolStr temp(SaveStr("%s.vpzz-new", target.get()));
    const CmdArg targetArg(target.get()), tempArg(temp.get());
    SysCmd(CMD_RM_R, SYSCMD_QUIET, " %s", tempArg.c_str());
    bool copied =
        SysCmd(entry, SYSCMD_LOGGED, "%s %s", CmdArg(from.get()).c_str(), tempArg.c_str()) == 0;
    if (copied)
        copied = SysCmd(CMD_MV, SYSCMD_LOGGED, "%s %s", tempArg.c_str(), targetArg.c_str()) == 0;
    if (!copied) {
        SysCmd(CMD_RM_R, SYSCMD_QUIET, " %s", tempArg.c_str());
        ErrorMsg(ERRMSG_FATAL, 1, "couldn't copy %s to %s", from.get(), dest);
    }
}

bool AppHas(const std::string& name) {
    return FindFile(pAppDir, name.c_str());
}

// Runs one line (or the rest of a line after a true release test). Returns
// true when a checkps command ended the list at the user's request.
bool RunLine(std::string_view text, const char* sub) {
    const Words words(text);
    if (words.size() == 0) return false;
    const std::string command = words.word(0);
    const int kind = Keyword(command, kCommands);
    if (kind == kComment) return false;
    if (words.size() < 2) return false;  // every other command needs an operand
    const std::string name = words.word(1);
    size_t attributes = 2;

    switch (kind) {
        case kDir:
            CopyIn(CMD_CP_R, sub, name, pAppDir);
            break;
        case kDirTo: {
            if (words.size() < 3) return false;
            CopyIn(CMD_CP_R, sub, name, words.word(2).c_str());
            attributes = 3;
            break;
        }
        case kTouch: {
            const velko::PoolStr target(SaveStr("%s/%s", pAppDir, name.c_str()));
            if (SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg(target.get()).c_str()) != 0)
                ErrorMsg(ERRMSG_FATAL, 1, "couldn't create %s", target.get());
            break;
        }
        case kIfExists:
        case kSame:
            if (!AppHas(name)) return false;
            break;
        case kRelease: {
            if (words.size() < 4) return false;
            if (!ReleaseTest(name, words.word(2))) return false;
            return RunLine(words.from(3), sub);
        }
        case kNewDir: {
            // Done again after an unfinished run, the directory gets its
            // attributes even though that run made it.
            if (AppHas(name) && !flFinishingInstall) return false;
            const velko::PoolStr target(SaveStr("%s/%s", pAppDir, name.c_str()));
            CreateFile(target.get(), nullptr, "775", nullptr, nullptr);
            break;
        }
        case kCheckPs:
            if (QuitForRunningProcesses(name.c_str())) return true;
            break;
        case kCopy:
        default:
            CopyIn(CMD_CP, sub, name, pAppDir);
            break;
    }
    ApplyAttributes(words, attributes, name);
    return false;
}

}  // namespace

int ProcessPkgList(const char* sub) {
    const velko::PoolStr list(SaveStr("%s/%s/pkg.list", pVelkoInstallDir, sub));
    (void)RegularFile(list.get(), nullptr);
    (void)OpenInputFile(list.get(), ERRMSG_FATAL);
    int result = 0;
    while (GetListLine(list.get())) {
        const std::string line(LineBuf);
        if (RunLine(line, sub)) {
            CloseInputFile();
            result = 1;
            break;
        }
    }
    return result;
}
