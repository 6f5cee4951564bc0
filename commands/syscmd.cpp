// syscmd.cpp - resolution of the command table, the command runner and the
// output capture. The table itself is in comlist.cpp.
#include "commands/syscmd.h"
#include "commands/cmdarg.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

extern char** environ;

char* FullSearchPath = nullptr;
bool flInitSysCmd = true;
bool flSysCmdLog = false;

namespace {

constexpr int kShell = CMD_SH;                // entry through which every table command runs
constexpr int kLastEntry = 81;                // highest index with a command
constexpr const char* kBinShell = "/bin/sh";  // the C library's shell

// Private state of the runner.
struct RunnerState {
    std::string lastLine;  // whole line built by the last SysCmd
    char* shellEnv;        // "SHELL=..." handed to putenv; must live for the run
};
RunnerState runner = {std::string(), nullptr};

// ---- texts ---------------------------------------------------------------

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

std::string CommandPath(int index) {
    std::string path = ComList[index].directory;
    path += '/';
    path += ComList[index].name;
    return path;
}

// ---- resolution ----------------------------------------------------------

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
        DIR* handle = opendir(dir.c_str());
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

[[noreturn]] void UnableToLocate(const char* name);

// The entry an index names (its sign dropped); an index outside the table
// ends the program like an unresolved entry.
int EntryOf(int index) {
    if (index < -kLastEntry || index > kLastEntry) UnableToLocate(std::to_string(index).c_str());
    return index < 0 ? -index : index;
}

// Lazy lookups SysCmd and the capture functions make before resolving.
void LazyLookup(int index) {
    if (!flInitSysCmd) return;
    if (index >= 2 && !ComList[index].directory) FillCmdPath(index);
    if (!ComList[kShell].directory) FillCmdPath(kShell);
}

[[noreturn]] void UnableToLocate(const char* name) {
    std::fprintf(stderr, "ERROR: unable to locate system command '%s'\n", name);
    std::exit(0);
}

// Ends the program when the index names no usable table command.
void RequireEntry(int index, bool needShell) {
    if (!ComList[index].directory) UnableToLocate(ComList[index].name);
    if (needShell && !ComList[kShell].directory) UnableToLocate(ComList[kShell].name);
}

// ---- running -------------------------------------------------------------

// While a command runs the program ignores SIGINT and SIGQUIT (the terminal
// sends them to the command) and blocks SIGCHLD, as system(3) does.
class ChildSignalGuard {
  public:
    ChildSignalGuard() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInt_);
        sigaction(SIGQUIT, &ignore, &oldQuit_);
        sigset_t chld;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        sigprocmask(SIG_BLOCK, &chld, &oldMask_);
    }
    ~ChildSignalGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGQUIT, &oldQuit_, nullptr);
        sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    ChildSignalGuard(const ChildSignalGuard&) = delete;
    ChildSignalGuard& operator=(const ChildSignalGuard&) = delete;

    // The child gets back what the program had before.
    void PrepareChild(posix_spawnattr_t* attr) const {
        sigset_t dflt;
        sigemptyset(&dflt);
        if (oldInt_.sa_handler != SIG_IGN) sigaddset(&dflt, SIGINT);
        if (oldQuit_.sa_handler != SIG_IGN) sigaddset(&dflt, SIGQUIT);
        posix_spawnattr_setsigdefault(attr, &dflt);
        posix_spawnattr_setsigmask(attr, &oldMask_);
        posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

  private:
    struct sigaction oldInt_;
    struct sigaction oldQuit_;
    sigset_t oldMask_;
};

// How one run ended.
struct RunOutcome {
    enum Kind { kExited, kSignalled, kNotRun, kTooLong } kind;
    int code;  // exit status, signal number, error number or line length
};

// Starts shell with "-c text", output to outFd when it is not -1, and waits.
RunOutcome RunShellText(const char* shell, const char* argv0, const std::string& text, int outFd) {
    std::fflush(stdout);
    std::fflush(stderr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    RunOutcome outcome = {RunOutcome::kNotRun, 0};
    {
        ChildSignalGuard guard;
        guard.PrepareChild(&attr);
        char* argv[] = {const_cast<char*>(argv0), const_cast<char*>("-c"),
                        const_cast<char*>(text.c_str()), nullptr};
        pid_t pid = 0;
        int err = posix_spawn(&pid, shell, &actions, &attr, argv, environ);
        if (err != 0) {
            outcome.code = err;
        } else {
            int status = 0;
            pid_t got;
            while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (got < 0)
                outcome.code = errno;
            else if (WIFEXITED(status))
                outcome = {RunOutcome::kExited, WEXITSTATUS(status)};
            else if (WIFSIGNALED(status))
                outcome = {RunOutcome::kSignalled, WTERMSIG(status)};
        }
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

// SysCmd's result for an outcome; 0 only for exit status 0.
int ResultOf(const RunOutcome& outcome) {
    switch (outcome.kind) {
        case RunOutcome::kExited:
            return outcome.code;
        case RunOutcome::kSignalled:
            return 128 + outcome.code;
        default:
            return -1;
    }
}

// What happened, for the failure line of the run log.
std::string DescribeFailure(const char* name, const RunOutcome& outcome) {
    char text[160];
    switch (outcome.kind) {
        case RunOutcome::kExited:
            std::snprintf(text, sizeof text, "%s exited with status %d", name, outcome.code);
            break;
        case RunOutcome::kSignalled:
            std::snprintf(text, sizeof text, "%s killed by signal %d (%s)", name, outcome.code,
                          strsignal(outcome.code));
            break;
        case RunOutcome::kNotRun:
            std::snprintf(text, sizeof text, "%s could not be run: %s", name,
                          std::strerror(outcome.code));
            break;
        case RunOutcome::kTooLong:
            std::snprintf(text, sizeof text,
                          "%s not run: command line of %d characters is longer than %d", name,
                          outcome.code, SYSCMD_MAX_LINE);
            break;
    }
    return text;
}

// Descriptor for a logged command's output: the run log, opened safely.
// Owns it; -1 when the log could not be opened (output then goes nowhere).
class LogOutput {
  public:
    LogOutput() : fd_(OpenRunLog(false)) {
        if (fd_ < 0) {
            std::fprintf(stderr, "ERROR: couldn't open %s\n", RunLogPath());
            fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
        }
    }
    ~LogOutput() {
        if (fd_ >= 0) close(fd_);
    }
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Settle time after a run: sleep, or wait for the command's process.
void Settle(int index) {
    int settle = ComList[index].settle;
    if (settle > 0) {
        struct timespec rest = {settle, 0};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    } else if (settle == -1) {
        char* pids = GetSysPsIdList(ComList[index].name);
        for (int tries = 0; !pids && tries < 10; ++tries) {
            sleep(1);
            pids = GetSysPsIdList(ComList[index].name);
        }
        if (!pids)
            PutLogMsg("ERROR: Time out for command %s\n", ComList[index].name);
        else
            PutMem(pids);
    }
}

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

// Reads the command's output, calling keep(piece) for every kept piece of at
// most 4095 characters. False when the pipe could not be opened.
template <typename Keep>
bool ReadCommandOutput(const std::string& line, const char* pattern, Keep keep) {
    if (line.size() > static_cast<size_t>(SYSCMD_MAX_LINE)) return false;
    std::fflush(stdout);
    velko::Pipe pipe(popen(line.c_str(), "r"));
    if (!pipe) return false;
    char piece[4096];
    bool filter = pattern && pattern[0] != '\0';
    while (std::fgets(piece, sizeof piece, pipe.get())) {
        if (filter && !std::strstr(piece, pattern)) continue;
        if (!keep(std::string_view(piece))) break;
    }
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
        char* previous = runner.shellEnv;
        runner.shellEnv = SaveStr("SHELL=%s/%s ", ComList[kShell].directory, ComList[kShell].name);
        putenv(runner.shellEnv);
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

int SysCmd(int index, int mode, const char* fmt, ...) {
    const bool logAllowed = index > 0;
    const int n = EntryOf(index);
    LazyLookup(n);

    std::string line;     // the command line as the program shows it
    std::string command;  // what the shell that runs it is given
    const char* name = "command";
    const bool table = n >= 2;
    if (table) {
        RequireEntry(n, true);
        name = ComList[n].name;
        command = QuoteArgStr(CommandPath(n)) + ' ' + ComList[n].flags + ' ';
    }
    va_list ap;
    va_start(ap, fmt);
    command += velko::FormatV(fmt, ap);
    va_end(ap);
    if (table)
        line = QuoteArgStr(CommandPath(kShell)) + " -c \"" + velko::EscapeForDoubleQuotes(command);
    else
        line = command;

    const bool logged = mode == 1 || mode == 2;
    if (logAllowed && flSysCmdLog && logged) {
        std::fputc('.', stdout);
        std::fflush(stdout);
        PutLogMsg("%s\n", line.c_str());
    }

    // Redirection. The run log is not opened by the shell but handed to the
    // command by the runner, so no link planted at its path is followed.
    std::unique_ptr<LogOutput> logOutput;
    std::string redirect;
    if (mode == 0) {
        redirect = " 1>/dev/null 2>/dev/null";
        command += redirect;
    } else if (logged && logAllowed && flUseLog) {
        std::string log = "/tmp/" + QuoteArgStr(my_name ? my_name : "") + ".log";
        redirect = " 1>>" + log + " 2>>" + log;
        logOutput = std::make_unique<LogOutput>();
    } else if (logged && logAllowed) {
        redirect = " 1>>/dev/null 2>>/dev/null";
        command += redirect;
    }
    line += table ? velko::EscapeForDoubleQuotes(redirect) + "\"" : redirect;
    runner.lastLine = line;

    RunOutcome outcome;
    if (line.size() > static_cast<size_t>(SYSCMD_MAX_LINE)) {
        outcome = {RunOutcome::kTooLong, static_cast<int>(line.size())};
    } else {
        std::string shell = table ? CommandPath(kShell) : kBinShell;
        outcome = RunShellText(shell.c_str(), table ? shell.c_str() : "sh", command,
                               logOutput ? logOutput->fd() : -1);
    }
    logOutput.reset();

    int result = ResultOf(outcome);
    if (result != 0 && logged) {
        std::string what = DescribeFailure(name, outcome);
        PutLogMsg("%s: %s\n", mode == 2 ? "ERROR" : "WARNING_MSG", what.c_str());
        if (mode == 2) {
            std::fprintf(stdout, "%s: %s\n", "ERROR", what.c_str());
            std::exit(1);
        }
    }
    if (table) Settle(n);
    return result;
}

const char* GetLastCmdLine() {
    return runner.lastLine.c_str();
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

CmdArg::CmdArg(const char* value) : text_(QuoteArgStr(value ? value : "")) {}
