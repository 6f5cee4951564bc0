// pty_session.h - a program part run on a pseudo-terminal of a chosen size,
// driven by keystrokes and read back as the screen a person would see.
//
// PtySession::Start(rows, cols, body) forks a child on a new pseudo-terminal
// (its controlling terminal, standard input, output and error). Like a
// login shell with job control, that child starts body in a process group
// of its own in the foreground of the terminal and waits for it: when body
// is stopped (^Z), it writes "[stopped]" and continues it in the
// foreground again, as a user typing "fg" would; when body ends, the child
// exits with body's result, or 128 + N when body died of signal N.
//
// The test writes keys with Send and reads with WaitFor, which feeds
// everything the terminal shows into a small ECMA-48 screen (printable
// characters with wrapping at the right edge, CR, LF, BS, cursor position
// "CSI row;col H", erase "CSI J"/"CSI K" and scrolling) until a text
// appears on it. Row(n) and Screen() give the screen's text; Raw() all
// bytes received. EchoOn() tells the terminal's echo mode as the program
// left it. Everything here is for tests only; a failure shows as an empty
// or unexpected screen in the test's assertion.
#ifndef VELKO_TESTS_PTY_SESSION_H
#define VELKO_TESTS_PTY_SESSION_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ptytest {

class PtySession {
  public:
    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Starts body on a terminal of rows x cols; false when no
    // pseudo-terminal can be had.
    bool Start(int rows, int cols, std::function<int()> body) {
        Resize(rows, cols, false);
        // Nothing buffered in this process may come out on the terminal.
        fflush(nullptr);
        struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) return false;
        if (pid_ == 0) _exit(RunAsShell(body));
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Types text (control characters as they are: "\r" Return, "\x03" ^C).
    void Send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(master_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                Pump(10);
            }
        }
    }

    // Reads until text is on the screen (or in the raw output when raw is
    // set); false after timeout_ms without it.
    bool WaitFor(const std::string& text, int timeout_ms = 5000, bool raw = false) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if ((raw ? raw_ : Screen()).find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            Pump(20);
        }
    }

    // Reads until the program has turned echo off (on when on is set).
    bool WaitEcho(bool on, int timeout_ms = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (EchoOn() != on) {
            if (std::chrono::steady_clock::now() >= until) return false;
            Pump(10);
        }
        return true;
    }

    // The terminal's echo mode (the slave's mode, read through the master).
    bool EchoOn() const {
        struct termios t;
        return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
    }

    // Reads whatever arrives for ms milliseconds.
    void Settle(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) Pump(10);
    }

    // Waits for the session to end; its exit status (see above), -1 when it
    // did not end within timeout_ms.
    int Finish(int timeout_ms = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status;
        for (;;) {
            Pump(10);
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() >= until) return -1;
        }
        pid_ = -1;
        Pump(10);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Changes the terminal's size (the program gets SIGWINCH) and the
    // screen's, which is cleared.
    void Resize(int rows, int cols, bool tell = true) {
        rows_ = rows;
        cols_ = cols;
        cells_.assign(static_cast<size_t>(rows) * cols, ' ');
        row_ = col_ = 0;
        wrap_ = false;
        if (tell) {
            struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
            ioctl(master_, TIOCSWINSZ, &ws);
        }
    }

    // Row n (from 0) of the screen, trailing blanks removed.
    std::string Row(int n) const {
        if (n < 0 || n >= rows_) return "";
        std::string r(cells_.begin() + static_cast<long>(n) * cols_,
                      cells_.begin() + static_cast<long>(n + 1) * cols_);
        r.erase(r.find_last_not_of(' ') + 1);
        return r;
    }
    // The whole screen, one line per row.
    std::string Screen() const {
        std::string s;
        for (int r = 0; r < rows_; ++r) s += Row(r) + "\n";
        return s;
    }
    const std::string& Raw() const { return raw_; }
    // Forgets the raw output received so far (the screen stays).
    void ClearRaw() { raw_.clear(); }
    int CursorRow() const { return row_; }
    int CursorCol() const { return col_; }

  private:
    static int RunAsShell(const std::function<int()>& body) {
        signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job < 0) return 125;
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            // Standard output on a terminal is line-buffered, as in any
            // program started there.
            setvbuf(stdout, nullptr, _IOLBF, 0);
            int rc = body();
            fflush(stdout);
            _exit(rc);
        }
        setpgid(job, job);
        tcsetpgrp(STDIN_FILENO, job);
        for (;;) {
            int status;
            if (waitpid(job, &status, WUNTRACED) < 0) return 125;
            if (WIFSTOPPED(status)) {
                const char note[] = "[stopped]\r\n";
                (void)!write(STDOUT_FILENO, note, sizeof note - 1);
                tcsetpgrp(STDIN_FILENO, job);
                kill(-job, SIGCONT);
                continue;
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    void Pump(int ms) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) return;
            raw_.append(chunk, static_cast<size_t>(n));
            for (ssize_t i = 0; i < n; ++i) Feed(chunk[i]);
        }
    }

    void LineFeed() {
        if (++row_ >= rows_) {
            cells_.erase(cells_.begin(), cells_.begin() + cols_);
            cells_.insert(cells_.end(), static_cast<size_t>(cols_), ' ');
            row_ = rows_ - 1;
        }
    }

    void Feed(char c) {
        if (esc_ == 1) {
            esc_ = c == '[' ? 2 : 0;
            params_.clear();
            return;
        }
        if (esc_ == 2) {
            if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
                params_ += c;
                return;
            }
            esc_ = 0;
            Control(c);
            return;
        }
        switch (c) {
            case '\x1b': esc_ = 1; return;
            case '\r': col_ = 0; wrap_ = false; return;
            case '\n': LineFeed(); wrap_ = false; return;
            case '\b': if (col_ > 0) --col_; wrap_ = false; return;
            case '\a': return;
            default: break;
        }
        if (wrap_) {
            col_ = 0;
            LineFeed();
            wrap_ = false;
        }
        cells_[static_cast<size_t>(row_) * cols_ + col_] = c;
        if (col_ == cols_ - 1) {
            wrap_ = true;
        } else {
            ++col_;
        }
    }

    // One control sequence "CSI params final".
    void Control(char final) {
        std::vector<int> p;
        for (size_t i = 0; i <= params_.size();) {
            size_t j = params_.find(';', i);
            if (j == std::string::npos) j = params_.size();
            std::string field = params_.substr(i, j - i);
            p.push_back(field.empty() || field[0] == '?' ? 0 : atoi(field.c_str()));
            i = j + 1;
        }
        auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
        wrap_ = false;
        switch (final) {
            case 'H':
            case 'f':
                row_ = std::min(arg(0, 1), rows_) - 1;
                col_ = std::min(arg(1, 1), cols_) - 1;
                break;
            case 'J': {
                int mode = p.empty() ? 0 : p[0];
                size_t at = static_cast<size_t>(row_) * cols_ + col_;
                if (mode == 2 || mode == 3) {
                    std::fill(cells_.begin(), cells_.end(), ' ');
                } else if (mode == 0) {
                    std::fill(cells_.begin() + static_cast<long>(at), cells_.end(), ' ');
                } else {
                    std::fill(cells_.begin(), cells_.begin() + static_cast<long>(at) + 1, ' ');
                }
                break;
            }
            case 'K': {
                size_t start = static_cast<size_t>(row_) * cols_;
                std::fill(cells_.begin() + static_cast<long>(start + col_),
                          cells_.begin() + static_cast<long>(start + cols_), ' ');
                break;
            }
            default:
                break;
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int rows_ = 24;
    int cols_ = 80;
    std::vector<char> cells_;
    int row_ = 0;
    int col_ = 0;
    bool wrap_ = false;
    int esc_ = 0;
    std::string params_;
    std::string raw_;
};

}  // namespace ptytest

#endif
