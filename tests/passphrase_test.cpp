// Tests of the pass-phrase reader, as a person uses it: in a program on a
// real terminal (tests/pty_harness.h), typing keys and reading back the
// screen (echo, line break, the terminal after a signal, the prompt after a
// stop and "fg"), and without any terminal, reading standard input.
#include "menus/passphrase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "pty_harness.h"
#include "test_files.h"

namespace {

using ptyharness::Pause;
using ptyharness::Terminal;

// Starts a case of tests/passphrase_driver (TERMINAL_DRIVER) in term:
// "ask" shows the phrase between brackets, then reads a line with the
// terminal's own echo, to show that echo is back; "ignored-interrupt" asks
// twice with SIGINT ignored.
::testing::AssertionResult StartCase(Terminal& term, const char* name) {
    if (!Terminal::Available())
        return ::testing::AssertionFailure() << "tmux is missing (Debian package tmux):\n  apt-get install -y tmux";
    if (!term.Start({TERMINAL_DRIVER, name})) return ::testing::AssertionFailure() << "cannot start " << name;
    return ::testing::AssertionSuccess();
}

TEST(PassPhrase, TypedWithoutEchoAndFollowedByALineBreak) {
    Terminal term(80, 24);
    ASSERT_TRUE(StartCase(term, "ask"));
    ASSERT_TRUE(term.WaitFor("Phrase:"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Line("open sesame");
    ASSERT_TRUE(term.WaitFor("got [")) << term.Screen();
    EXPECT_EQ(term.Row(1), "Phrase:");  // nothing echoed behind the prompt
    EXPECT_EQ(term.Row(2), "got [open sesame] len 11 wiped 1");  // on the next line
    ASSERT_TRUE(term.WaitForOutput("got ["));
    std::string output = term.Output();
    EXPECT_EQ(output.find("open sesame"), output.find("got [") + 5);
    ASSERT_TRUE(term.WaitEcho(true));
    term.Line("visible");
    EXPECT_TRUE(term.WaitFor("echoed line: visible")) << term.Screen();
    EXPECT_EQ(term.Row(3), "visible");  // the terminal echoes again
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST(PassPhrase, KeepsTheFirst256Characters) {
    Terminal term(400, 24);
    ASSERT_TRUE(StartCase(term, "ask"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Line(std::string(256, 'a') + std::string(44, 'b'));
    ASSERT_TRUE(term.WaitFor("len ")) << term.Screen();
    EXPECT_NE(term.Screen().find("got [" + std::string(256, 'a') + "] len 256"), std::string::npos)
        << term.Screen();
    // The rest of the line is discarded with the mode change, not read later.
    ASSERT_TRUE(term.WaitEcho(true));
    term.Line("next");
    EXPECT_TRUE(term.WaitFor("echoed line: next")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST(PassPhrase, InterruptRestoresTheTerminalAndEndsTheProgram) {
    Terminal term(80, 24);
    ASSERT_TRUE(StartCase(term, "ask"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Keys("half");
    Pause(100);
    term.Key("C-c");
    EXPECT_EQ(term.ExitStatus(), 128 + SIGINT);
    EXPECT_TRUE(term.EchoOn());  // as the program left the terminal
    EXPECT_EQ(term.Screen().find("got ["), std::string::npos) << term.Screen();
    EXPECT_EQ(term.Output().find("half"), std::string::npos);
}

TEST(PassPhrase, StopAndContinueAsksAgainAndForgetsWhatWasTyped) {
    Terminal term(80, 24);
    ASSERT_TRUE(StartCase(term, "ask"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Keys("forgotten");
    Pause(100);
    ASSERT_TRUE(term.Suspend()) << term.Screen();  // ^Z: the program stops
    // The terminal was given back echoing while the program was stopped.
    EXPECT_TRUE(term.EchoOn());
    ASSERT_TRUE(term.Foreground());  // "fg"
    ASSERT_TRUE(term.WaitFor("[stopped]\nPhrase:")) << term.Screen();
    ASSERT_TRUE(term.WaitEcho(false));
    term.Line("second");
    ASSERT_TRUE(term.WaitFor("got [")) << term.Screen();
    EXPECT_NE(term.Screen().find("got [second] len 6"), std::string::npos) << term.Screen();
    term.Line("x");
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST(PassPhrase, IgnoredInterruptIsNotPassedOnTwice) {
    // A program that ignores SIGINT survives it; the record is cleared, so
    // the next call does not pass the same signal on again.
    Terminal term(80, 24);
    ASSERT_TRUE(StartCase(term, "ignored-interrupt"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Keys("ab");
    Pause(100);
    term.Key("C-c");
    ASSERT_TRUE(term.WaitFor("first [")) << term.Screen();
    // Without Return the characters were still in the terminal's line, which
    // the interrupt discards.
    EXPECT_NE(term.Screen().find("first [] signo 0"), std::string::npos) << term.Screen();
    ASSERT_TRUE(term.WaitFor("Two:"));
    ASSERT_TRUE(term.WaitEcho(false));
    term.Line("cd");
    ASSERT_TRUE(term.WaitFor("second [")) << term.Screen();
    EXPECT_NE(term.Screen().find("second [cd] action ignored"), std::string::npos) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST(PassPhrase, WithoutATerminalReadsTheFirstLineOfStandardInput) {
    char tmpl[] = "/tmp/velko_passphrase_XXXXXX";
    int in = mkstemp(tmpl);
    ASSERT_GE(in, 0);
    testfiles::WriteFile(tmpl, "first line\nsecond line\n");
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        char* phrase = GetPassPhrase("Phrase: ");
        printf("[%s]", phrase);
        fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd) {
        std::string text;
        char chunk[256];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
        close(fd);
        return text;
    };
    std::string said = drain(out[0]);
    std::string prompt = drain(err[0]);
    int status;
    waitpid(pid, &status, 0);
    close(in);
    unlink(tmpl);
    EXPECT_EQ(said, "[first line]");
    EXPECT_EQ(prompt, "Phrase: ");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
