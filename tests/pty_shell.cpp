// pty_shell - the small job-control shell that tests/pty_harness.h runs in
// each of its terminals, around the program under test.
//
//   pty_shell DIR [NAME=VALUE ...] -- PROGRAM [ARG ...]
//
// It does for one program what a login shell with job control does for a
// command typed at its prompt, and tells the harness through files of DIR
// (the harness's scratch directory) what it sees:
//
//   1. It waits for the harness's "go" on the FIFO DIR/control, so that
//      the harness can start copying the terminal's output before the
//      program writes anything.
//   2. It starts PROGRAM (searched in PATH, the NAME=VALUE pairs added to
//      the environment) in a process group of its own and makes that group
//      the terminal's foreground group. Nothing is written on the terminal
//      before the program, and the terminal's modes are never touched, so
//      the program finds the terminal as it is and leaves it as the test
//      then reads it.
//   3. When the program is stopped (^Z, SIGTTIN, SIGTTOU), it takes the
//      terminal back, writes "[stopped]" on a line of its own, and makes
//      DIR/stopped. It then waits for "fg" on DIR/control, gives the
//      terminal to the program's group again, continues it (SIGCONT) and
//      removes DIR/stopped, as "fg" at a shell prompt does.
//   4. When the program has ended, it takes the terminal back and writes
//      the exit status (128 + N for a program ended by signal N; 127 when it
//      could not be started) to DIR/status (written whole, then renamed into
//      place). It then stays, without reading or writing, until the
//      terminal goes away: the pane keeps the program's last screen and the
//      terminal's modes as the program left them.
//
// Exit status: 125 (with a message on standard error) when it is used
// wrongly or cannot wait for the program; otherwise it does not exit on its
// own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "pty_shell: %s: %s\n", what, std::strerror(errno));
    return 125;
}

// Waits for the next word the harness writes to DIR/control; "" when the
// FIFO cannot be read.
std::string NextCommand(const std::string& control) {
    int fd;
    do {
        fd = open(control.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return "";
    std::string word;
    char c;
    for (ssize_t n; (n = read(fd, &c, 1)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (c == '\n') break;
        word += c;
    }
    close(fd);
    return word;
}

// Writes text to path as a whole: to a temporary first, then renamed, so
// that a reader sees either nothing or all of it.
bool Publish(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

// The terminal to the process group pgrp (the shell's own or the job's).
void GiveTerminal(pid_t pgrp) {
    while (tcsetpgrp(STDIN_FILENO, pgrp) != 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pty_shell DIR [NAME=VALUE ...] -- PROGRAM [ARG ...]\n");
        return 125;
    }
    const std::string dir = argv[1];
    int at = 2;
    std::vector<std::string> env;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) env.push_back(argv[at]);
    if (at + 1 >= argc) {
        std::fprintf(stderr, "pty_shell: no program after \"--\"\n");
        return 125;
    }
    char** command = argv + at + 1;
    const std::string control = dir + "/control";

    // Like an interactive shell: the terminal's job-control signals never
    // stop or end the shell itself, and it may change the foreground group
    // while it is not in it.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);

    if (NextCommand(control) != "go") return Fail("no start from the harness");

    // Everything the child needs is ready before the fork.
    for (std::string& e : env) putenv(e.data());
    pid_t job = fork();
    if (job < 0) return Fail("fork");
    if (job == 0) {
        setpgid(0, 0);
        GiveTerminal(getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
        execvp(command[0], command);
        std::fprintf(stderr, "pty_shell: %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    // Both parent and child set the group, whichever runs first.
    setpgid(job, job);
    GiveTerminal(job);

    int status = 0;
    for (;;) {
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            return Fail("wait");
        }
        if (!WIFSTOPPED(status)) break;
        GiveTerminal(getpgrp());
        static const char kNote[] = "[stopped]\r\n";
        (void)!write(STDOUT_FILENO, kNote, sizeof kNote - 1);
        if (!Publish(dir + "/stopped", "")) return Fail("cannot record the stop");
        if (NextCommand(control) != "fg") return Fail("no \"fg\" from the harness");
        GiveTerminal(job);
        kill(-job, SIGCONT);
        unlink((dir + "/stopped").c_str());
    }
    GiveTerminal(getpgrp());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!Publish(dir + "/status", std::to_string(code) + "\n"))
        return Fail("cannot record the status");
    for (;;) pause();
}
