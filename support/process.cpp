// process.cpp - starting a program and waiting for it (see process.h).
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/descriptors.h"

// Starts programs with posix_spawn and turns the way they end into a ProcOutcome. RunProcess
// readies the redirections, changes the program's signal handling, spawns and waits; RunShellText
// only builds an argument list for it. StartProcessReading returns while the child still runs, so
// its caller must read the pipe, close it and then call WaitProcess. ProcResult and
// DescribeProcOutcome turn an outcome into a number or a line of text.
extern char** environ;

namespace {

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
        // With SIGCHLD held back, a handler of the program cannot reap this child before
        // WaitProcess collects its status.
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
        // Ignored signals stay ignored across exec, so without this reset the child would inherit
        // the guard's SIG_IGN. A signal the program already ignored beforehand is left out and
        // stays ignored in the child.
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

// Spawn attributes and file actions, owned for one start.
class SpawnSetup {
  public:
    explicit SpawnSetup(ProcIo io) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        Redirect(io.in, STDIN_FILENO);
        Redirect(io.out, STDOUT_FILENO);
        Redirect(io.err, STDERR_FILENO);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The actions run in the child in the order added: in, out, err. With {PROC_INHERIT, 5, 5},
    // descriptor 5 is copied onto both 1 and 2.
    void Redirect(int from, int to) {
        if (from != PROC_INHERIT) posix_spawn_file_actions_adddup2(&actions_, from, to);
    }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attr() { return &attr_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

char* const* EnvOrOwn(char* const env[]) {
    return env ? env : environ;
}

}  // namespace

ProcOutcome WaitProcess(pid_t pid) {
    int status = 0;
    pid_t got;
    // A signal handler can interrupt the wait while the child is still running, so EINTR means
    // wait again.
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Detail stays 0 because the child may well have run; only its status could not be collected.
    if (got < 0) return {PROC_NOT_RUN, errno, 0};
    if (WIFEXITED(status)) return {PROC_EXITED, WEXITSTATUS(status), 0};
    if (WIFSIGNALED(status)) return {PROC_SIGNALLED, WTERMSIG(status), WCOREDUMP(status) ? 1 : 0};
    return {PROC_NOT_RUN, ECHILD, 0};
}

ProcOutcome RunProcess(const char* path, char* const argv[], char* const env[], ProcIo io) {
    std::fflush(stdout);
    std::fflush(stderr);
    SpawnSetup setup(io);
    // The guard lives until WaitProcess has delivered its result, so the old signal handling
    // returns only after the child has ended. PrepareChild must come before the spawn, as it
    // copies the saved state into the attributes.
    ChildSignalGuard guard;
    guard.PrepareChild(setup.attr());
    pid_t pid = 0;
    int err = posix_spawn(&pid, path, setup.actions(), setup.attr(), argv, EnvOrOwn(env));
    // posix_spawn returns its error number directly, so errno is not consulted here.
    if (err != 0) return {PROC_NOT_RUN, err, 1};
    return WaitProcess(pid);
}

ProcOutcome RunShellText(const char* shell, const char* argv0, const char* text, ProcIo io) {
    // argv0 counts only when a shell is given; with a null shell the name is "sh".
    char* argv[] = {const_cast<char*>(shell ? argv0 : "sh"), const_cast<char*>("-c"),
                    const_cast<char*>(text), nullptr};
    return RunProcess(shell ? shell : "/bin/sh", argv, nullptr, io);
}

int StartProcessReading(const char* path, char* const argv[], char* const env[], int* readFd,
                        pid_t* pid) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on descriptor
    // 1 lacks the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    // Either end on a standard number would be taken for the program's own
    // stream (and the write end's dup2 onto 1 would be a no-op that keeps
    // close-on-exec).
    fds[0] = KeepAboveStd(fds[0]);
    fds[1] = KeepAboveStd(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        // Saved first, because close may change errno.
        int err = errno;
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        return err;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    int err;
    {
        // No ChildSignalGuard here: the program keeps its own signal handling while it reads the
        // output.
        SpawnSetup setup({PROC_INHERIT, fds[1], PROC_INHERIT});
        err = posix_spawn(pid, path, setup.actions(), setup.attr(), argv, EnvOrOwn(env));
    }
    // The program must give up its write end, or the reader would never see end of file after the
    // child exits.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return err;
    }
    *readFd = fds[0];
    return 0;
}

int ProcResult(ProcOutcome outcome) {
    switch (outcome.kind) {
        case PROC_EXITED:
            return outcome.code;
        case PROC_SIGNALLED:
            // Signal 9 gives 137, the same number as a plain exit with status 137; only kind tells
            // them apart.
            return 128 + outcome.code;
        default:
            return -1;
    }
}

// A return value of size or more means the text in buf was cut.
int DescribeProcOutcome(const char* name, ProcOutcome outcome, char* buf, size_t size) {
    if (!name) name = "command";
    switch (outcome.kind) {
        case PROC_EXITED:
            return std::snprintf(buf, size, "%s exited with status %d", name, outcome.code);
        case PROC_SIGNALLED:
            return std::snprintf(buf, size, "%s killed by signal %d (%s)", name, outcome.code,
                                 strsignal(outcome.code));
        case PROC_TOO_LONG:
            return std::snprintf(buf, size,
                                 "%s not run: command line of %d characters is longer than %d",
                                 name, outcome.code, outcome.detail);
        default:
            return std::snprintf(buf, size, "%s could not be run: %s", name,
                                 std::strerror(outcome.code));
    }
}
