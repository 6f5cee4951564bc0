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
//   EXPECT_EQ(term.ExitStatus(), 0);            // the same, as a value
//   std::string all = term.Text();              // scrollback and screen
//
//   Job control, as at a shell prompt:
//   ASSERT_TRUE(term.Suspend());                // ^Z; the program stopped
//   ASSERT_TRUE(term.Foreground());             // "fg": it runs again
//
// What is read
//   Text() is the whole terminal content as tmux renders it: the scrollback
//   and the visible rows, one line each, trailing blanks cut, wrapped lines
//   joined. Screen() is the visible rows only (for full-screen programs:
//   cursor moves and overwrites are already applied), one line per row with
//   the blanks at its end cut; Row(n) is row n of it, counted from 0 at the
//   top, and Cursor() where the cursor stands. WaitFor() searches Text()
//   from a mark that each match moves past the matched text, so a sequence
//   of WaitFor calls follows the dialogue in order, the way expect does;
//   Mark() moves the mark to the end of what is shown now.
//   Output() is every byte the terminal received from the program since it
//   started (control sequences, and what the terminal echoed of the keys
//   typed, included), as the program wrote it; WaitForOutput() follows it
//   with a mark of its own, the same way. It tells what was written even
//   when the screen no longer shows it, and it tells a screen drawn anew
//   from the same screen left standing. The copy may lag a little behind
//   the screen: wait for a text in it before reading it with Output().
//   EchoOn() is the terminal's echo mode at the moment it is called (read
//   from the terminal itself, also after the program ended: as the program
//   left it); WaitEcho() waits for a mode, e.g. for a program to turn echo
//   off before a secret is typed.
//
// Size
//   Terminal(columns, rows) sets the terminal's size before the program
//   starts; Resize() changes it while it runs (the program gets SIGWINCH).
//
// Job control
//   The program runs below tests/pty_shell, a small job-control shell
//   (its path is PTY_SHELL, which the test rules define; see
//   velko_terminal_test in tests/CMakeLists.txt). The shell starts the
//   program in a process group of its own in the terminal's foreground,
//   as a shell does for a command typed at its prompt, and never changes
//   the terminal's modes. Suspend() types ^Z and waits until the program
//   has really stopped (false when it did not stop in time: it ignored or
//   kept the signal); the shell has then taken the terminal back and
//   written "[stopped]" on a line of its own. Foreground() gives the
//   terminal back to the stopped program and continues it, as "fg" does. A
//   program stopped some other way (SIGTTIN, SIGTTOU) is shown and
//   continued the same way. Between the two, EchoOn() tells the mode the
//   program left the terminal in when it stopped.
//
// Lifetime
//   Each Terminal runs its own tmux server (a socket of its own in a
//   scratch directory, no user configuration), which the destructor kills
//   with the program in it. The shell records the program's exit status
//   and stays, so the terminal, with the program's last screen and modes,
//   can still be read after it ended. Available() tells whether tmux is
//   installed; a test that needs it fails or says why it skipped.
//
// Waiting
//   Every Wait... call, Suspend(), Foreground() and Resize() polls until
//   what it waits for holds or its time (milliseconds, 10 s by default) is
//   up, and returns false then. Pause() only waits, e.g. between keys that
//   must reach the program apart.
//
// Not thread-safe; one Terminal per test is the normal use.
#ifndef VELKO_TESTS_PTY_HARNESS_H
#define VELKO_TESTS_PTY_HARNESS_H

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef PTY_SHELL
#error "PTY_SHELL must name tests/pty_shell (velko_terminal_test in tests/CMakeLists.txt)"
#endif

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

// Waits a moment, e.g. so that keys typed reach the program before the next
// ones (a ^C after a partly typed line).
inline void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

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
    // False when the terminal or its shell could not be started.
    bool Start(const std::vector<std::string>& command, const std::vector<std::string>& env = {},
               const std::string& cwd = "") {
        if (dir_.empty() || command.empty() || started_) return false;
        if (mkfifo(Path("control").c_str(), 0600) != 0) return false;
        std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x",
                                         std::to_string(columns_), "-y", std::to_string(rows_)};
        if (!cwd.empty()) {
            args.push_back("-c");
            args.push_back(cwd);
        }
        args.insert(args.end(), {PTY_SHELL, dir_});
        for (const std::string& e : env) args.push_back(e);
        args.push_back("--");
        for (const std::string& c : command) args.push_back(c);
        int status = -1;
        Tmux(args, &status);
        started_ = status == 0;
        if (!started_) return false;
        // The copy of the output begins before the shell starts the program.
        // The scratch directory's name is the harness's own (mkdtemp).
        Tmux({"pipe-pane", "-O", "-t", "t", "exec cat >>'" + Path("output") + "'"}, &status);
        if (status != 0) return false;
        tty_ = Trim(Tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"}));
        return Tell("go");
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
    // Row n of the screen (0 the top row), trailing blanks cut; "" outside.
    std::string Row(int n) {
        std::istringstream rows(Screen());
        std::string row;
        for (int i = 0; std::getline(rows, row); ++i)
            if (i == n) return row;
        return "";
    }
    // Where the cursor stands: its row and column, from 0.
    void Cursor(int* row, int* column) {
        std::istringstream at(Tmux({"display-message", "-p", "-t", "t", "#{cursor_y} #{cursor_x}"}));
        *row = *column = -1;
        at >> *row >> *column;
    }

    // Waits until the text appears after the mark; moves the mark past it.
    bool WaitFor(const std::string& text, int milliseconds = 10000) {
        return Follow([this] { return Text(); }, &mark_, text, milliseconds);
    }
    // Moves the mark to the end of what is shown now.
    void Mark() { mark_ = Text().size(); }

    // Everything the program wrote to the terminal so far.
    std::string Output() {
        std::ifstream in(Path("output"), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Waits until the text appears in Output() after its own mark; moves
    // that mark past it.
    bool WaitForOutput(const std::string& text, int milliseconds = 10000) {
        return Follow([this] { return Output(); }, &output_mark_, text, milliseconds);
    }

    // The terminal's echo mode now; false also when it cannot be read.
    bool EchoOn() {
        int fd = Open();
        if (fd < 0) return false;
        struct termios mode;
        bool on = tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO);
        close(fd);
        return on;
    }
    // Waits until the terminal's echo mode is on (or off).
    bool WaitEcho(bool on, int milliseconds = 10000) {
        return Until([&] { return EchoOn() == on; }, milliseconds);
    }

    // Changes the terminal's size and waits until the terminal has it (the
    // program gets SIGWINCH).
    bool Resize(int columns, int rows, int milliseconds = 10000) {
        int status = -1;
        Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)}, &status);
        if (status != 0) return false;
        columns_ = columns;
        rows_ = rows;
        return Until(
            [&] {
                int fd = Open();
                struct winsize size = {};
                bool ok = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == columns &&
                          size.ws_row == rows;
                if (fd >= 0) close(fd);
                return ok;
            },
            milliseconds);
    }

    // Types ^Z and waits until the program has stopped.
    bool Suspend(int milliseconds = 10000) {
        Key("C-z");
        return Until([this] { return access(Path("stopped").c_str(), F_OK) == 0; }, milliseconds);
    }
    // Continues the stopped program in the foreground; waits until it runs.
    bool Foreground(int milliseconds = 10000) {
        return Tell("fg", milliseconds) &&
               Until([this] { return access(Path("stopped").c_str(), F_OK) != 0; }, milliseconds);
    }

    // Waits for the program to end; its exit status in *status (128 + N
    // for a program ended by signal N).
    bool WaitExit(int* status, int milliseconds = 10000) {
        return Until(
            [&] {
                std::ifstream in(Path("status"));
                std::string line;
                if (!std::getline(in, line) || !in.good() || line.empty()) return false;
                if (status) *status = std::atoi(line.c_str());
                return true;
            },
            milliseconds);
    }

    // The same as a value: the exit status, -1 when the program did not end
    // in time.
    int ExitStatus(int milliseconds = 10000) {
        int status = -1;
        return WaitExit(&status, milliseconds) ? status : -1;
    }

  private:
    using Clock = std::chrono::steady_clock;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string Tmux(std::vector<std::string> args, int* status = nullptr) {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", Path("tmux.conf")});
        return RunCapture(args, status);
    }

    // The terminal's device, to read its modes and size; -1 when it cannot
    // be opened. The caller closes it at once: held open, it would keep the
    // terminal from hanging up when the program and its shell are gone.
    int Open() const {
        return tty_.empty() ? -1 : open(tty_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }

    static std::string Trim(std::string text) {
        text.erase(text.find_last_not_of("\r\n ") + 1);
        return text;
    }

    // Polls done() until it holds or the time is up.
    template <typename Done>
    static bool Until(Done done, int milliseconds) {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (done()) return true;
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits until text appears in read() after *mark; moves *mark past it.
    template <typename Read>
    static bool Follow(Read read, size_t* mark, const std::string& text, int milliseconds) {
        return Until(
            [&] {
                std::string all = read();
                size_t at = all.find(text, *mark <= all.size() ? *mark : all.size());
                if (at == std::string::npos) return false;
                *mark = at + text.size();
                return true;
            },
            milliseconds);
    }

    // Writes a word to the shell's control FIFO, once the shell waits for
    // one (the open fails until it reads the FIFO).
    bool Tell(const std::string& word, int milliseconds = 10000) {
        int fd = -1;
        if (!Until(
                [&] {
                    fd = open(Path("control").c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                    return fd >= 0 || errno != ENXIO;
                },
                milliseconds) ||
            fd < 0)
            return false;
        std::string line = word + "\n";
        bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        return ok;
    }

    int columns_;
    int rows_;
    std::string dir_;
    std::string socket_;
    std::string tty_;
    bool started_ = false;
    size_t mark_ = 0;
    size_t output_mark_ = 0;
};

}  // namespace ptyharness

#endif
