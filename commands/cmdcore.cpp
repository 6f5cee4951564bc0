// cmdcore.cpp - what the command runner and the machine queries share
// (commands/cmdcore.h): the argument quoting, the command table's
// resolution, the direct path's reading of a command text and the
// environment the shell would give it, and the output capture. The table
// itself is in comlist.cpp.
#include "commands/cmdcore.h"
#include "commands/cmdarg.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/direct.h"
#include "commands/syscmd.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/process.h"
#include "support/strings.h"
#include "support/textfile.h"

extern char** environ;

char* FullSearchPath = nullptr;
bool flInitSysCmd = true;
bool flSysCmdLog = false;

using namespace velko_cmd;

namespace {

constexpr int kLastEntry = 81;  // highest index with a command

// Private state of the shared part.
struct CoreState {
    char* shellEnv;  // "SHELL=..." handed to putenv; must live for the run
    bool direct;     // plain texts start without the shell
};
CoreState core = {nullptr, true};

// ---- quoting ---------------------------------------------------------------

bool IsPlainChar(unsigned char c) {
    if (velko::IsAsciiAlnum(c)) return true;
    return std::strchr("/._-+,:@=%", c) != nullptr && c != '\0';
}

}  // namespace

// One shell word that the shell turns back into exactly value.
std::string QuoteArgStr(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 4);
    // A leading "-" would make the argument an option; "./-x" names the same
    // file and cannot be one.
    if (!value.empty() && value.front() == '-') out += "./";
    bool plain = !value.empty();
    for (unsigned char c : value) plain = plain && IsPlainChar(c);
    if (plain) {
        out += value;
        return out;
    }
    out += '\'';
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

namespace {

// Commands that a Linux machine does not have of itself, with where they
// come from: told after the "unable to locate" line, so that the
// administrator learns what to install.
struct CommandSource {
    const char* name;
    const char* source;
};
constexpr CommandSource kCommandSources[] = {
    {"pkgadd", "pkgadd is an SVR4 package tool: on Linux install the project's stand-ins "
               "pkgadd and installf into /usr/sbin (see platform/README.md)"},
    {"installf", "installf is an SVR4 package tool: on Linux install the project's stand-ins "
                 "pkgadd and installf into /usr/sbin (see platform/README.md)"},
};

}  // namespace

void SysCmdUnableToLocate(const char* name) {
    std::fprintf(stderr, "ERROR: unable to locate system command '%s'\n", name ? name : "");
    for (const CommandSource& known : kCommandSources)
        if (name && std::strcmp(name, known.name) == 0) std::fprintf(stderr, "%s\n", known.source);
    std::exit(1);
}

// ---- resolution ----------------------------------------------------------

namespace {

bool EntryHasName(int index) {
    return ComList[index].name && ComList[index].name[0] != '\0';
}

void BuildFullSearchPath() {
    if (FullSearchPath) return;
    const char* path = std::getenv("PATH");
    FullSearchPath = SaveStr("%s:%s", SearchPaths, path ? path : "");
}

// Calls visit(directory) for each non-empty directory of a ":" list, in
// order, until visit returns false.
template <typename Visit>
void ForEachDirectory(const char* list, Visit visit) {
    if (!list) return;
    std::string_view rest(list);
    while (true) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty() && !visit(dir)) return;
        if (colon == std::string_view::npos) return;
        rest.remove_prefix(colon + 1);
    }
}

// Lazy lookup of one entry: the first directory of FullSearchPath that has
// an entry of its name.
bool FillCmdPath(int index) {
    if (!EntryHasName(index)) return false;
    BuildFullSearchPath();
    ForEachDirectory(FullSearchPath, [&](const std::string& dir) {
        if (!FindFile(dir.c_str(), ComList[index].name)) return true;
        ComList[index].directory = SaveStr_(dir.c_str());
        return false;
    });
    return ComList[index].directory != nullptr;
}

// Resolution of the whole table from one directory listing per directory.
// The directory is read with readdir itself rather than as a blank-separated
// name list: an entry whose name holds a blank ("x rm") must not pass for a
// command of the name after the blank.
class TableResolver {
  public:
    TableResolver() {
        for (int i = 2; EntryHasName(i); ++i)
            if (!ComList[i].directory) unresolved_[ComList[i].name].push_back(i);
    }
    bool Done() const { return unresolved_.empty(); }

    // FillCmdPaths: resolves every unresolved entry that dir holds. A
    // directory already listed under another name (/bin -> /usr/bin, PATH
    // repeating a built-in directory) cannot resolve anything new and is not
    // listed again.
    void Fill(const std::string& dir) {
        DIR* handle = OpenDirAboveStd(dir.c_str());
        if (!handle) return;
        velko::Dir guard(handle);
        struct stat st;
        if (fstat(dirfd(handle), &st) == 0 && !seen_.insert({st.st_dev, st.st_ino}).second) return;
        char* saved = nullptr;
        while (struct dirent* entry = readdir(handle)) {
            auto found = unresolved_.find(std::string_view(entry->d_name));
            if (found == unresolved_.end()) continue;
            if (!saved) saved = SaveStr_(dir.c_str());
            for (int index : found->second) ComList[index].directory = saved;
            unresolved_.erase(found);
            if (Done()) return;
        }
    }

  private:
    std::unordered_map<std::string_view, std::vector<int>> unresolved_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

[[noreturn]] void UnableToLocate(const char* name) {
    SysCmdUnableToLocate(name);
}

}  // namespace

namespace velko_cmd {

std::string CommandPath(int index) {
    std::string path = ComList[index].directory;
    path += '/';
    path += ComList[index].name;
    return path;
}

int EntryOf(int index) {
    if (index < -kLastEntry || index > kLastEntry) UnableToLocate(std::to_string(index).c_str());
    return index < 0 ? -index : index;
}

void LazyLookup(int index) {
    if (!flInitSysCmd) return;
    if (index >= 2 && !ComList[index].directory) FillCmdPath(index);
    if (!ComList[kShell].directory) FillCmdPath(kShell);
}

void RequireEntry(int index, bool needShell) {
    if (!ComList[index].directory) UnableToLocate(ComList[index].name);
    if (needShell && !ComList[kShell].directory) UnableToLocate(ComList[kShell].name);
}

}  // namespace velko_cmd

// ---- the direct path ------------------------------------------------------

namespace {

// A name the shell takes for a variable: a letter or "_", then letters,
// digits and "_".
bool IsShellName(std::string_view name) {
    if (name.empty() || velko::IsAsciiDigit(name[0])) return false;
    for (unsigned char c : name)
        if (c != '_' && !velko::IsAsciiAlnum(c)) return false;
    return true;
}

}  // namespace

namespace velko_cmd {

bool PlainWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    if (!core.direct) return false;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == n) break;
        const bool first = words.empty();
        std::string word;
        while (i < n && text[i] != ' ' && text[i] != '\t') {
            const char c = text[i];
            if (c == '\'') {
                size_t close = text.find('\'', i + 1);
                if (close == std::string_view::npos) return false;
                word.append(text.substr(i + 1, close - i - 1));
                i = close + 1;
            } else if (c == '\\') {
                if (i + 1 >= n || text[i + 1] != '\'') return false;
                word += '\'';
                i += 2;
            } else if (IsPlainChar(static_cast<unsigned char>(c)) && !(first && c == '=')) {
                word += c;
                ++i;
            } else {
                return false;
            }
        }
        if (first && word.find('/') == std::string::npos) return false;
        words.push_back(std::move(word));
    }
    return !words.empty();
}

ShellEnvironment::ShellEnvironment() {
    std::unordered_map<std::string_view, size_t> at;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos || !IsShellName(entry.substr(0, eq))) continue;
        auto [it, fresh] = at.emplace(entry.substr(0, eq), entries_.size());
        if (fresh)
            entries_.push_back(*e);
        else
            entries_[it->second] = *e;
    }
    auto pwd = at.find("PWD");
    const char* given = pwd == at.end() ? nullptr : entries_[pwd->second] + 4;
    if (!NamesWorkingDirectory(given)) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) {
            own_ = std::string("PWD=") + cwd;
            if (pwd == at.end())
                entries_.push_back(own_.data());
            else
                entries_[pwd->second] = own_.data();
        }
    }
    entries_.push_back(nullptr);
}

bool ShellEnvironment::NamesWorkingDirectory(const char* path) {
    struct stat there, here;
    return path && path[0] == '/' && stat(path, &there) == 0 && stat(".", &here) == 0 &&
           there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

}  // namespace velko_cmd

// ---- capture ---------------------------------------------------------------

namespace {

// The command text of a capture: "<dir>/<name> <flags> <text>", or the text;
// an entry whose output is read by name gets the C locale in front.
std::string CaptureLine(int index, const char* fmt, va_list ap) {
    int n = EntryOf(index);
    LazyLookup(n);
    std::string line;
    if (n >= 2) {
        RequireEntry(n, false);
        if (CaptureInCLocale(n)) line = "LC_ALL=C ";
        line += QuoteArgStr(CommandPath(n)) + ' ' + ComList[n].flags + ' ';
    }
    line += velko::FormatV(fmt, ap);
    return line;
}

// Starts the capture's command with its output on a pipe: directly when the
// line is plain words (see the direct path), else through /bin/sh -c as
// popen(3) would. A read end above the standard descriptors, or -1.
int StartCapture(const std::string& line, pid_t* pid) {
    int fd = -1;
    std::vector<std::string> words;
    if (PlainWords(line, words)) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ShellEnvironment env;
        if (StartProcessReading(argv[0], argv.data(), env.get(), &fd, pid) == 0) return fd;
    }
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(line.c_str()), nullptr};
    if (StartProcessReading(kBinShell, argv, nullptr, &fd, pid) == 0) return fd;
    return -1;
}

// Reads the command's output, calling keep(piece) for every kept piece of at
// most 4095 characters. False when the command could not be started.
template <typename Keep>
bool ReadCommandOutput(const std::string& line, const char* pattern, Keep keep) {
    if (line.size() > static_cast<size_t>(SYSCMD_MAX_LINE)) return false;
    pid_t pid = 0;
    int fd = StartCapture(line, &pid);
    if (fd < 0) return false;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(fdopen(fd, "r"), std::fclose);
        if (!pipe) close(fd);
        char piece[4096];
        bool filter = pattern && pattern[0] != '\0';
        while (pipe && std::fgets(piece, sizeof piece, pipe.get())) {
            if (filter && !std::strstr(piece, pattern)) continue;
            if (!keep(std::string_view(piece))) break;
        }
    }
    (void)WaitProcess(pid);  // the exit status of a capture is not examined
    return true;
}

}  // namespace

// ---- public interface ------------------------------------------------------

void InitSysCmdList() {
    flInitSysCmd = false;
    BuildFullSearchPath();
    TableResolver resolver;
    auto fill = [&](const std::string& dir) {
        resolver.Fill(dir);
        return !resolver.Done();
    };
    ForEachDirectory(SearchPaths, fill);
    if (!resolver.Done()) ForEachDirectory(std::getenv("PATH"), fill);

    if (ComList[kShell].directory) {
        // The environment keeps the text itself: it stays until a later
        // resolution has put its successor in.
        char* previous = core.shellEnv;
        core.shellEnv = SaveStr("SHELL=%s/%s ", ComList[kShell].directory, ComList[kShell].name);
        putenv(core.shellEnv);
        PutMem(previous);
    }
    if (flUseLog) {
        flSysCmdLog = true;
        PutLogMsg("initializing system\n");
    }
}

bool TestCmd(int index) {
    if (index < 2 || index > kLastEntry) return false;
    if (flInitSysCmd && !ComList[index].directory) FillCmdPath(index);
    return ComList[index].directory != nullptr;
}

char* GetCmd(int index) {
    if (!TestCmd(index)) return nullptr;
    return SaveStr("%s %s", QuoteArgStr(CommandPath(index)).c_str(), ComList[index].flags);
}

char* GetCmdNoFlags(int index) {
    if (!TestCmd(index)) return nullptr;
    return SaveStr("%s/%s", ComList[index].directory, ComList[index].name);
}

CmdResponseLine* GetCmdResponse(int index, const char* pattern, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = CaptureLine(index, fmt, ap);
    va_end(ap);

    CmdResponseLine* head = nullptr;
    CmdResponseLine** tail = &head;
    bool complete = true;
    bool opened = ReadCommandOutput(line, pattern, [&](std::string_view piece) {
        auto* record =
            static_cast<CmdResponseLine*>(GetMem(sizeof(CmdResponseLine) + piece.size()));
        if (!record) return complete = false;
        record->text = reinterpret_cast<char*>(record + 1);
        std::memcpy(record->text, piece.data(), piece.size());
        *tail = record;
        tail = &record->next;
        return true;
    });
    if (!opened || !complete) {
        FreeResponseList(head);
        return nullptr;
    }
    return head;
}

char* GetCmdResponseStr(int index, const char* pattern, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = CaptureLine(index, fmt, ap);
    va_end(ap);

    char* text = nullptr;
    size_t length = 0;
    bool complete = true;
    bool opened = ReadCommandOutput(line, pattern, [&](std::string_view piece) {
        bool addNewline = piece.empty() || piece.back() != '\n';
        size_t grown = length + piece.size() + (addNewline ? 1 : 0);
        char* bigger = static_cast<char*>(AdjustMem(text, grown));
        if (!bigger) return complete = false;
        text = bigger;
        std::memcpy(text + length, piece.data(), piece.size());
        length += piece.size();
        if (addNewline) text[length++] = '\n';
        text[length] = '\0';
        return true;
    });
    if (!opened || !complete) {
        PutMem(text);
        return nullptr;
    }
    return text;
}

void FreeResponseList(CmdResponseLine* list) {
    while (list) {
        CmdResponseLine* next = list->next;
        PutMem(list);
        list = next;
    }
}

char* QuoteArg(const char* value) {
    if (!value) return nullptr;
    return SaveStr_(QuoteArgStr(value).c_str());
}

bool SysCmdPlainWords(const std::string& text, std::vector<std::string>* words) {
    std::vector<std::string> found;
    const bool was = core.direct;
    core.direct = true;
    bool plain = PlainWords(text, found);
    core.direct = was;
    if (words) *words = plain ? found : std::vector<std::string>();
    return plain;
}

bool SysCmdSetDirectPath(bool on) {
    const bool was = core.direct;
    core.direct = on;
    return was;
}

CmdArg::CmdArg(const char* value) : text_(QuoteArgStr(value ? value : "")) {}
