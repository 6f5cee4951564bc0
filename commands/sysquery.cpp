// sysquery.cpp - directories, processes and disk space. Command output is
// read through the capture of cmdcore.cpp; nothing here uses the runner.
#include "commands/sysquery.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cmdarg.h"
#include "commands/syscmd.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

namespace {

using velko::Dir;
using velko::ResponseList;

// Words of a line separated by blanks, tabs and newlines; SplitWords keeps
// the program-wide token scan of the callers intact.
using velko::SplitWords;

// Name list text of the entries of path that keep() accepts; none when the
// directory cannot be opened, or, with emptyIsNone, when nothing was kept.
template <typename Keep>
char* ListEntries(const char* path, Keep keep, bool emptyIsNone) {
    Dir dir(path ? OpenDirAboveStd(path) : nullptr);
    if (!dir.get()) return nullptr;
    std::string list;
    while (const char* name = ReadDir(dir.get())) {
        if (!keep(std::string_view(name))) continue;
        list += ' ';
        list += name;
    }
    if (list.empty() && emptyIsNone) return nullptr;
    list += ' ';
    return SaveStr_(list.c_str());
}

}  // namespace

const char* ReadDir(DIR* dir) {
    if (!dir) return nullptr;
    const dirent* entry = readdir(dir);
    return entry ? entry->d_name : nullptr;
}

char* GetDirFileList(const char* path) {
    return ListEntries(
        path, [](std::string_view) { return true; }, false);
}

char* SearchDirFileList(const char* path, const char* ext) {
    if (!ext) {
        return ListEntries(
            path, [](std::string_view name) { return name != "." && name != ".."; }, true);
    }
    std::string_view wanted(ext);
    return ListEntries(
        path,
        [wanted](std::string_view name) {
            size_t dot = name.rfind('.');
            return dot != std::string_view::npos && name.substr(dot + 1) == wanted;
        },
        true);
}

char* GetSysPsIdList(const char* name) {
    Line[0] = '\0';
    if (!name || !*name) return nullptr;
    ResponseList out(GetCmdResponse(CMD_PS, name, "%s", ""));
    size_t len = 0;
    for (CmdResponseLine* l = out.get(); l; l = l->next) {
        std::vector<std::string_view> words = SplitWords(l->text);
        if (words.size() < 4 || words[3] != name) continue;
        // " <pid>", and room for the closing blank and the end mark.
        if (len + 1 + words[0].size() + 2 > sizeof Line) break;
        Line[len++] = ' ';
        memcpy(Line + len, words[0].data(), words[0].size());
        len += words[0].size();
    }
    if (len == 0) return nullptr;
    Line[len++] = ' ';
    Line[len] = '\0';
    return SaveStr_(Line);
}

char* CheckProcTableForExecs(const char* list) {
    if (!list) return nullptr;
    std::string_view names(list);
    names = names.substr(0, 511);
    std::string report;
    size_t pos = 0;
    while (pos <= names.size()) {
        size_t comma = names.find(',', pos);
        if (comma == std::string_view::npos) comma = names.size();
        std::string name(names.substr(pos, comma - pos));
        pos = comma + 1;
        if (name.empty()) continue;
        char* ids = GetSysPsIdList(name.c_str());
        if (!ids) continue;
        report += name + " (" + ids + ")\n";
        PutMem(ids);
    }
    return report.empty() ? nullptr : SaveStr_(report.c_str());
}

int KillProcessByName(const char* name) {
    char* ids = GetSysPsIdList(name);
    if (ids) {
        for (std::string_view id : SplitWords(ids)) {
            // Only a whole positive number is a process: 0 or a negative
            // value would signal a whole process group.
            char* end = nullptr;
            std::string text(id);
            long pid = strtol(text.c_str(), &end, 10);
            if (*end != '\0' || pid <= 0) continue;
            if (kill(static_cast<pid_t>(pid), SIGKILL) != 0 && errno == EPERM) break;
        }
        PutMem(ids);
    }
    sleep(1);
    return 0;
}

bool GetDiskSpace(const char* path, DiskSpaceInfo* info) {
    if (!info) return false;
    info->avail = 0;
    info->line[0] = '\0';
    if (!path) return false;
    ResponseList out(GetCmdResponse(CMD_DF, "", "%s", CmdArg(path).c_str()));
    if (!out.get()) return false;
    std::vector<std::string_view> heading = SplitWords(out.get()->text);
    size_t column = 0;
    while (column < heading.size() &&
           !(heading[column].size() >= 5 && strncasecmp(heading[column].data(), "avail", 5) == 0)) {
        ++column;
    }
    if (column == heading.size()) return false;
    const CmdResponseLine* data = out.get()->next;
    if (!data) return false;
    snprintf(info->line, sizeof info->line, "%s", data->text);
    std::vector<std::string_view> words = SplitWords(data->text);
    if (column >= words.size()) return false;
    info->avail = strtod(std::string(words[column]).c_str(), nullptr);
    return true;
}

bool AvailSpace(const char* dir, const char* name, double needed) {
    if (!dir) return false;
    DiskSpaceInfo info;
    if (name && *name && FindFile(dir, name)) {
        // The entry will be replaced: its usage counts as room, on top of
        // what df gives for the directory (nothing when df fails).
        double used = DUPath((std::string(dir) + "/" + name).c_str());
        (void)GetDiskSpace(dir, &info);
        return info.avail + used >= needed;
    }
    // A directory df cannot answer for is replaced by its parent, up to "/"
    // (or "." for a relative path), which is its own parent: there the
    // answer is no.
    std::string work = dir;
    for (;;) {
        if (GetDiskSpace(work.c_str(), &info)) return info.avail >= needed;
        std::string up(velko::PathDirPart(work));
        if (up == work) return false;
        work = up;
    }
}

double DUPath(const char* path) {
    if (!path) return 0;
    ResponseList out(GetCmdResponse(CMD_DU, "", "%s", CmdArg(path).c_str()));
    return out.get() ? strtod(out.get()->text, nullptr) : 0;
}
