// Starting programs: every outcome the runner documents with its result and
// its description, values passed as single arguments, the child's streams,
// its environment, and reading a program's output.
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Describe(const char* name, ProcOutcome o) {
    char text[160];
    int length = DescribeProcOutcome(name, o, text, sizeof text);
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    return text;
}

ProcOutcome Shell(const char* text) {
    return RunShellText(nullptr, nullptr, text, PROC_IO_INHERIT);
}

// Everything a descriptor holds from its start to its end.
std::string ReadAll(int fd) {
    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    return out;
}

TEST(Process, EveryOutcomeWithItsResultAndText) {
    char* missing[] = {(char*)"prog", nullptr};
    struct Case {
        const char* what;
        ProcOutcome outcome;
        int kind, code, detail, result;
        std::string text;
    } cases[] = {
        {"exit 0", Shell("exit 0"), PROC_EXITED, 0, 0, 0, "sh exited with status 0"},
        {"exit 3", Shell("exit 3"), PROC_EXITED, 3, 0, 3, "sh exited with status 3"},
        {"signal", Shell("kill -TERM $$"), PROC_SIGNALLED, SIGTERM, 0, 128 + SIGTERM,
         std::string("sh killed by signal 15 (") + strsignal(SIGTERM) + ")"},
        {"missing", RunProcess("/nonexistent/prog", missing, nullptr, PROC_IO_INHERIT),
         PROC_NOT_RUN, ENOENT, 1, -1, std::string("sh could not be run: ") + strerror(ENOENT)},
        {"too long", ProcOutcome{PROC_TOO_LONG, 5000, 4096}, PROC_TOO_LONG, 5000, 4096, -1,
         "sh not run: command line of 5000 characters is longer than 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.outcome.kind, c.kind);
        EXPECT_EQ(c.outcome.code, c.code);
        EXPECT_EQ(c.outcome.detail, c.detail);
        EXPECT_EQ(ProcResult(c.outcome), c.result);
        EXPECT_EQ(Describe("sh", c.outcome), c.text);
    }
    // A child that was never waited for is not run, but something was started.
    ProcOutcome none = WaitProcess(getpid() + 100000);
    EXPECT_EQ(none.kind, PROC_NOT_RUN);
    EXPECT_EQ(none.code, ECHILD);
    EXPECT_EQ(none.detail, 0);
    // Without a name the text says "command"; a short buffer is cut, and the
    // whole length is still returned.
    char small[8];
    EXPECT_EQ(DescribeProcOutcome(nullptr, ProcOutcome{PROC_EXITED, 1, 0}, small, sizeof small),
              static_cast<int>(std::strlen("command exited with status 1")));
    EXPECT_STREQ(small, "command");
}

// A value in argv is one argument whatever it holds, and env replaces the
// program's environment.
TEST(Process, ArgumentsAreNeverShellTextAndEnvironmentIsTheCallers) {
    int fd;
    pid_t pid;
    char* argv[] = {(char*)"sh", (char*)"-c", (char*)"printf '[%s]' \"$1\" \"$V\"", (char*)"sh",
                    (char*)"a b; echo gotcha $(id)", nullptr};
    char* env[] = {(char*)"V=set", nullptr};
    ASSERT_EQ(StartProcessReading("/bin/sh", argv, env, &fd, &pid), 0);
    EXPECT_GT(fd, STDERR_FILENO);
    EXPECT_EQ(ReadAll(fd), "[a b; echo gotcha $(id)][set]");
    close(fd);
    ProcOutcome o = WaitProcess(pid);
    EXPECT_EQ(ProcResult(o), 0);

    EXPECT_EQ(StartProcessReading("/nonexistent/prog", argv, nullptr, &fd, &pid), ENOENT);
}

// The child's streams go where the caller says; the caller's descriptors
// stay open and its own, and what it had buffered is written first.
TEST(Process, StreamsGoWhereTheCallerSays) {
    char name[] = "/tmp/velko-process-XXXXXX";
    int out = mkstemp(name);
    ASSERT_GE(out, 0);
    unlink(name);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], "from stdin", 10), 10);
    close(in[1]);
    char* argv[] = {(char*)"sh", (char*)"-c", (char*)"cat; echo ' to err' >&2", nullptr};
    ProcOutcome o = RunProcess("/bin/sh", argv, nullptr, ProcIo{in[0], out, out});
    EXPECT_EQ(ProcResult(o), 0);
    EXPECT_NE(fcntl(in[0], F_GETFD), -1);
    EXPECT_NE(fcntl(out, F_GETFD), -1);
    lseek(out, 0, SEEK_SET);
    EXPECT_EQ(ReadAll(out), "from stdin to err\n");
    close(in[0]);
    close(out);
}

// While the child runs, the program ignores SIGINT (the terminal sends it to
// the child) and gets its own handling back afterwards.
TEST(Process, InterruptsGoToTheChildWhileItRuns) {
    struct sigaction old;
    sigaction(SIGINT, nullptr, &old);
    ProcOutcome o = Shell("kill -INT $PPID; exit 4");
    EXPECT_EQ(ProcResult(o), 4);
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, old.sa_handler);
}

}  // namespace
