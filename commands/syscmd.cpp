// syscmd.cpp - the command runner: SysCmd builds a table command's line,
// logs it, runs it (directly or through the shell), reports its failure by
// the mode and waits the settle time. The quoting, the table's resolution,
// the direct path's reading of a text and the output capture, which the
// machine queries use too, are in cmdcore.cpp; the table itself is in
// comlist.cpp.
#include "commands/syscmd.h"
#include "commands/cmdarg.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/cmdcore.h"
#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/process.h"

using namespace velko_cmd;

namespace {

// Private state of the runner.
struct RunnerState {
    std::string lastLine;  // whole line built by the last SysCmd
};
RunnerState runner;

// ---- running -------------------------------------------------------------

// How one run ended (see support/process.h).
using RunOutcome = ProcOutcome;

// SysCmd's result for an outcome; 0 only for exit status 0.
int ResultOf(const RunOutcome& outcome) {
    return ProcResult(outcome);
}

// What happened, for the failure line of the run log.
std::string DescribeFailure(const char* name, const RunOutcome& outcome) {
    char text[256];
    DescribeProcOutcome(name, outcome, text, sizeof text);
    return text;
}

// ---- the direct path ------------------------------------------------------
//
// What the shell would make of a plain text (cmdcore.h) is started by the
// runner itself; what follows keeps its outcome the shell's.

// How a shell reports a command it started that was killed by a signal.
// A shell that forks for the command (dash does) waits for it, writes the
// signal's description on its standard error and ends with status 128 + S;
// one that hands its process over (bash does for one command) passes the
// signal through. Asked of each shell once, the first time it matters, by
// letting it start a shell that kills itself.
struct SignalReport {
    bool asStatus;    // the shell turns a signal into exit status 128 + S
    bool writesText;  // and writes the description on its standard error
};

SignalReport ShellSignalReport(const std::string& shell) {
    static std::unordered_map<std::string, SignalReport> known;
    auto found = known.find(shell);
    if (found != known.end()) return found->second;
    SignalReport report = {false, false};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        fds[0] = KeepAboveStd(fds[0]);
        fds[1] = KeepAboveStd(fds[1]);
        std::string text = QuoteArgStr(shell) + " -c 'kill -TERM $$'";
        ProcOutcome probe = fds[0] >= 0 && fds[1] >= 0
                                ? RunShellText(shell.c_str(), shell.c_str(), text.c_str(),
                                               {PROC_INHERIT, PROC_INHERIT, fds[1]})
                                : ProcOutcome{PROC_NOT_RUN, 0, 0};
        if (fds[1] >= 0) close(fds[1]);
        char said[256] = {};
        ssize_t got = fds[0] >= 0 ? read(fds[0], said, sizeof said - 1) : -1;
        if (fds[0] >= 0) close(fds[0]);
        report.asStatus = probe.kind == PROC_EXITED && probe.code == 128 + SIGTERM;
        report.writesText = report.asStatus && got > 0 &&
                            std::string_view(said) == std::string(strsignal(SIGTERM)) + "\n";
    }
    known.emplace(shell, report);
    return report;
}

// Runs the words as the shell would have run the text they came from. False
// when the program could not even be started: the shell then gets the text,
// so that what it says and the status it gives stay what they always were.
bool RunWords(std::vector<std::string>& words, ProcIo io, const std::string& shell,
              RunOutcome* outcome) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ShellEnvironment env;
    *outcome = RunProcess(argv[0], argv.data(), env.get(), io);
    if (outcome->kind == PROC_NOT_RUN && outcome->detail == 1) return false;
    if (outcome->kind == PROC_SIGNALLED) {
        SignalReport report = ShellSignalReport(shell);
        if (report.asStatus) {
            const int sig = outcome->code;
            // The shell is silent about an interrupt and a broken pipe.
            if (report.writesText && sig != SIGINT && sig != SIGPIPE) {
                std::string text = std::string(strsignal(sig)) +
                                   (outcome->detail == 1 ? " (core dumped)\n" : "\n");
                int err = io.err == PROC_INHERIT ? STDERR_FILENO : io.err;
                std::fflush(stderr);
                (void)!write(err, text.data(), text.size());
            }
            *outcome = {PROC_EXITED, 128 + sig, 0};
        }
    }
    return true;
}

// Descriptor for a command's output, owned: the run log, opened safely
// (when it cannot be, the output goes to /dev/null after a word on stderr),
// or /dev/null itself. -1 when not even /dev/null can be opened.
class OutputFd {
  public:
    explicit OutputFd(bool runLog) : fd_(runLog ? OpenRunLog(false) : -1) {
        if (runLog && fd_ < 0) std::fprintf(stderr, "ERROR: couldn't open %s\n", RunLogPath());
        if (fd_ < 0) fd_ = OpenAboveStd("/dev/null", O_WRONLY, 0);
    }
    ~OutputFd() {
        if (fd_ >= 0) close(fd_);
    }
    OutputFd(const OutputFd&) = delete;
    OutputFd& operator=(const OutputFd&) = delete;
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

}  // namespace

// ---- public interface ------------------------------------------------------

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

    const bool logged = mode == SYSCMD_LOGGED || mode == SYSCMD_FATAL;
    if (logAllowed && flSysCmdLog && logged) {
        std::fputc('.', stdout);
        std::fflush(stdout);
        PutLogMsg("%s\n", line.c_str());
    }

    // Redirection. The run log is not opened by the shell but handed to the
    // command by the runner, so no link planted at its path is followed.
    // The /dev/null redirections are the runner's own too: on the direct
    // path the runner opens /dev/null itself, for the shell they are text.
    std::unique_ptr<OutputFd> logOutput;
    std::string redirect;
    bool toNull = false;
    if (mode == SYSCMD_QUIET) {
        redirect = " 1>/dev/null 2>/dev/null";
        toNull = true;
    } else if (logged && logAllowed && flUseLog) {
        std::string log = "/tmp/" + QuoteArgStr(my_name ? my_name : "") + ".log";
        redirect = " 1>>" + log + " 2>>" + log;
        logOutput = std::make_unique<OutputFd>(true);
    } else if (logged && logAllowed) {
        redirect = " 1>>/dev/null 2>>/dev/null";
        toNull = true;
    }
    line += table ? velko::EscapeForDoubleQuotes(redirect) + "\"" : redirect;
    runner.lastLine = line;

    RunOutcome outcome;
    if (line.size() > static_cast<size_t>(SYSCMD_MAX_LINE)) {
        outcome = {PROC_TOO_LONG, static_cast<int>(line.size()), SYSCMD_MAX_LINE};
    } else {
        const std::string shell = table ? CommandPath(kShell) : kBinShell;
        std::unique_ptr<OutputFd> null;
        int out = logOutput ? logOutput->fd() : PROC_INHERIT;
        std::vector<std::string> words;
        bool ran = false;
        if (PlainWords(command, words)) {
            if (toNull) {
                null = std::make_unique<OutputFd>(false);
                out = null->fd();
            }
            if (!toNull || out >= 0)
                ran = RunWords(words, {PROC_INHERIT, out, out}, shell, &outcome);
            if (toNull) out = PROC_INHERIT;  // the shell makes its own redirection
        }
        if (!ran) {
            if (toNull) command += redirect;
            outcome = RunShellText(shell.c_str(), table ? shell.c_str() : "sh", command.c_str(),
                                   {PROC_INHERIT, out, out});
        }
    }
    logOutput.reset();

    int result = ResultOf(outcome);
    if (result != 0 && logged) {
        std::string what = DescribeFailure(name, outcome);
        PutLogMsg("%s: %s\n", mode == SYSCMD_FATAL ? "ERROR" : "WARNING_MSG", what.c_str());
        if (mode == SYSCMD_FATAL) {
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
