// passphrase.cpp - the pass-phrase reader: terminal, signal and descriptor
// guards around one line read without echo.
#include "menus/passphrase.h"

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "memory/pool.h"
#include "support/strings.h"

char buf[PASSPHRASE_MAX + 1];
volatile int signo = 0;

namespace {

// The signals caught while the prompt holds the terminal, in this order.
constexpr std::array<int, 7> kSignals = {SIGINT, SIGHUP, SIGQUIT, SIGTERM,
                                         SIGTSTP, SIGTTIN, SIGTTOU};

bool IsStopSignal(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

// The descriptor of one prompt: the terminal of the process, or standard
// input (read) and standard error (write) when there is none. Closes the
// terminal on the way out; standard input is never closed.
class Channel {
  public:
    Channel() {
        fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) {
            in_ = out_ = fd_;
        } else {
            in_ = STDIN_FILENO;
            out_ = STDERR_FILENO;
        }
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() {
        if (fd_ >= 0) close(fd_);
    }
    int in() const { return in_; }
    int out() const { return out_; }

  private:
    int fd_ = -1;
    int in_ = STDIN_FILENO;
    int out_ = STDERR_FILENO;
};

// Installs handler for the seven signals and puts the earlier actions back
// when it goes.
class SignalGuard {
  public:
    SignalGuard() {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no restart: a signal ends the wait for input
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &saved_[i]);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard() {
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    }

  private:
    std::array<struct sigaction, kSignals.size()> saved_{};
};

// Turns echo off on the input's terminal and back on when it goes. Both
// changes wait for pending output and discard pending input, so nothing
// typed before the prompt is taken for the phrase and nothing typed into
// the silent prompt is echoed later. When echo was off, the user's Return
// was not shown: a line break is written before the mode is put back.
class EchoGuard {
  public:
    EchoGuard(int in, int out) : in_(in), out_(out) {
        if (tcgetattr(in_, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~(ECHO | ECHONL);
        if (tcsetattr(in_, TCSAFLUSH, &quiet) != 0) return;
        changed_ = true;
        silent_ = (quiet.c_lflag & ECHO) == 0;
    }
    EchoGuard(const EchoGuard&) = delete;
    EchoGuard& operator=(const EchoGuard&) = delete;
    ~EchoGuard() {
        if (silent_) (void)!write(out_, "\n", 1);
        if (changed_) tcsetattr(in_, TCSAFLUSH, &saved_);
    }

  private:
    int in_;
    int out_;
    struct termios saved_ {};
    bool changed_ = false;
    bool silent_ = false;
};

// Writes all of text, going on after interruptions.
void WriteAll(int fd, const char* text, size_t len) {
    while (len) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

// Collects at most PASSPHRASE_MAX characters into buf: each awaited for at
// most the time-out, up to the end of the line. Returns the errno of the
// moment the reading stopped.
int Collect(int in) {
    size_t len = 0;
    while (len < PASSPHRASE_MAX) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(in, &readable);
        // Set anew for every wait: select may count the time it waited down.
        struct timeval timeout = {PASSPHRASE_TIMEOUT, 0};
        int ready = select(in + 1, &readable, nullptr, nullptr, &timeout);
        if (ready < 0 && errno == EAGAIN) continue;
        if (ready <= 0) break;
        char c;
        if (read(in, &c, 1) != 1) break;
        if (c == '\n' || c == '\r') break;
        buf[len++] = c;
    }
    buf[len] = '\0';
    return errno;
}

}  // namespace

void handler(int sig) { signo = sig; }

char* GetPassPhrase(const char* prompt) {
    int saved_errno;
    for (;;) {
        memset(buf, 0, sizeof buf);
        {
            Channel channel;
            if (prompt) WriteAll(channel.out(), prompt, strlen(prompt));
            SignalGuard signals;
            EchoGuard echo(channel.in(), channel.out());
            saved_errno = Collect(channel.in());
            // Leaving the block puts the mode back, then the signal
            // actions, then closes the terminal.
        }
        const int caught = signo;
        if (!caught) break;
        // The earlier action is in force again: a terminating signal ends
        // the program here, a stop stops it until it is continued.
        signo = 0;
        kill(getpid(), caught);
        if (!IsStopSignal(caught)) break;
    }
    char* phrase = SaveStr_(buf);
    explicit_bzero(buf, sizeof buf);
    errno = saved_errno;
    return phrase;
}

void WipePassPhrase(char* phrase) {
    if (!phrase) return;
    explicit_bzero(phrase, strlen(phrase));
    PutMem(phrase);
}
