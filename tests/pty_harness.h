// pty_harness.h - terminal programs driven as a person uses them: started in
// a real pseudo-terminal of a private tmux server, fed keys, and read back
// from what the terminal shows.
//
// Use
//   ptyharness::Terminal term;                  // 80 x 24, own tmux server
//   ASSERT_TRUE(term.Start({"/path/prog", "-menu"}, {"LANG=C"}));
//   ASSERT_TRUE(term.WaitFor("Enter a selection"));  // expect-like
//   term.Line("2");                             // types "2" and Return
//   term.Key("C-d");                            // a tmux key name
//   int status = -1;
//   ASSERT_TRUE(term.WaitExit(&status));        // the program ended
//   std::string all = term.Text();              // scrollback and screen
//
// What is read
//   Text() is the whole terminal content as tmux renders it: the scrollback
//   and the visible rows, one line each, trailing blanks cut, wrapped lines
//   joined. Screen() is the visible rows only (for full-screen programs:
//   cursor moves and overwrites are already applied). WaitFor() searches
//   Text() from a mark that each match moves past the matched text, so a
//   sequence of WaitFor calls follows the dialogue in order, the way expect
//   does; Mark() moves the mark to the end of what is shown now.
//
// Lifetime
//   Each Terminal runs its own tmux server (a socket of its own in a
//   scratch directory, no user configuration), which the destructor kills
//   with the program in it. The program runs below a small shell that
//   records its exit status; the pane stays after it ends, so its last
//   screen can still be read. Available() tells whether tmux
//   is installed; a test that needs it fails or says why it skipped.
//
// Not thread-safe; one Terminal per test is the normal use.
#ifndef VELKO_TESTS_PTY_HARNESS_H
#define VELKO_TESTS_PTY_HARNESS_H

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ptyharness {

// Runs argv without a shell; returns its standard output and sets *status
// (the exit status, or -1 when it could not run or was ended by a signal).
inline std::string RunCapture(const std::vector<std::string>& argv, int* status = nullptr) {
    int fds[2];
    if (status) *status = -1;
    if (argv.empty() || pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "";
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (status && WIFEXITED(raw)) *status = WEXITSTATUS(raw);
    return out;
}

class Terminal {
  public:
    explicit Terminal(int columns = 80, int rows = 24) : columns_(columns), rows_(rows) {
        char dir[] = "/tmp/ptyharness_XXXXXX";
        if (mkdtemp(dir)) dir_ = dir;
        socket_ = dir_ + "/tmux";
        std::ofstream(dir_ + "/tmux.conf") << "set -g remain-on-exit on\n"
                                              "set -g history-limit 100000\n"
                                              "set -g status off\n";
    }
    ~Terminal() {
        if (started_) Tmux({"kill-server"});
        if (!dir_.empty()) {
            RunCapture({"rm", "-rf", dir_});
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether tmux can be run on this machine.
    static bool Available() {
        int status = -1;
        RunCapture({"tmux", "-V"}, &status);
        return status == 0;
    }

    // Starts the command (argv, no shell) with extra "NAME=VALUE" variables
    // in a new terminal; cwd is its working directory ("" for the current).
    bool Start(const std::vector<std::string>& command, const std::vector<std::string>& env = {},
               const std::string& cwd = "") {
        if (dir_.empty() || command.empty()) return false;
        std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x",
                                         std::to_string(columns_), "-y", std::to_string(rows_)};
        if (!cwd.empty()) {
            args.push_back("-c");
            args.push_back(cwd);
        }
        // A shell around the program writes its exit status into a file of
        // the scratch directory (tmux's own record of it is not reliable).
        args.insert(args.end(), {"sh", "-c", "\"$@\"; echo $? >'" + dir_ + "/status.tmp'; mv '" + dir_ +
                                                 "/status.tmp' '" + dir_ + "/status'",
                                 "sh", "env"});
        for (const std::string& e : env) args.push_back(e);
        for (const std::string& c : command) args.push_back(c);
        int status = -1;
        Tmux(args, &status);
        started_ = status == 0;
        return started_;
    }

    // Types text as it stands (no key names).
    void Keys(const std::string& text) {
        if (!text.empty()) Tmux({"send-keys", "-t", "t", "-l", text});
    }
    // Types text and Return.
    void Line(const std::string& text) {
        Keys(text);
        Key("Enter");
    }
    // Presses one key by its tmux name ("Enter", "C-d", "Up", "Escape").
    void Key(const std::string& name) { Tmux({"send-keys", "-t", "t", name}); }

    // Scrollback and screen, one line each.
    std::string Text() { return Tmux({"capture-pane", "-p", "-J", "-t", "t", "-S", "-", "-E", "-"}); }
    // The visible rows only.
    std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

    // Waits until the text appears after the mark; moves the mark past it.
    bool WaitFor(const std::string& text, int milliseconds = 10000) {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            std::string all = Text();
            size_t at = all.find(text, mark_ <= all.size() ? mark_ : all.size());
            if (at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Moves the mark to the end of what is shown now.
    void Mark() { mark_ = Text().size(); }

    // Waits for the program to end; its exit status in *status (128 + N
    // for a program ended by signal N).
    bool WaitExit(int* status, int milliseconds = 10000) {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            std::ifstream in(dir_ + "/status");
            std::string line;
            if (std::getline(in, line) && in.good() && !line.empty()) {
                if (status) *status = std::atoi(line.c_str());
                return true;
            }
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    using Clock = std::chrono::steady_clock;

    std::string Tmux(std::vector<std::string> args, int* status = nullptr) {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", dir_ + "/tmux.conf"});
        return RunCapture(args, status);
    }

    int columns_;
    int rows_;
    std::string dir_;
    std::string socket_;
    bool started_ = false;
    size_t mark_ = 0;
};

}  // namespace ptyharness

#endif
