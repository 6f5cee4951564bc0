// Tests of the pass-phrase reader, as a person uses it: on a real
// pseudo-terminal, typing keys and reading back the screen (echo, line
// break, the terminal after a signal, the prompt after a stop), and
// without any terminal, reading standard input.
#include "menus/passphrase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "pty_session.h"
#include "test_files.h"

namespace {

using ptytest::PtySession;

// The body run on the terminal: the phrase between brackets, then a line
// read with the terminal's own echo, to show that echo is back.
int AskAndShow() {
    printf("ready\n");
    fflush(stdout);
    errno = 0;
    char* phrase = GetPassPhrase("Phrase: ");
    bool wiped = true;
    for (char c : buf) wiped = wiped && c == '\0';
    printf("got [%s] len %zu wiped %d\n", phrase, strlen(phrase), wiped ? 1 : 0);
    WipePassPhrase(phrase);
    char line[64] = "";
    if (fgets(line, sizeof line, stdin)) printf("echoed line: %s", line);
    fflush(stdout);
    return 0;
}

TEST(PassPhrase, TypedWithoutEchoAndFollowedByALineBreak) {
    PtySession s;
    ASSERT_TRUE(s.Start(24, 80, AskAndShow));
    ASSERT_TRUE(s.WaitFor("Phrase:"));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("open sesame\r");
    ASSERT_TRUE(s.WaitFor("got [")) << s.Screen();
    EXPECT_EQ(s.Row(1), "Phrase:");  // nothing echoed behind the prompt
    EXPECT_EQ(s.Row(2), "got [open sesame] len 11 wiped 1");  // on the next line
    EXPECT_EQ(s.Raw().find("open sesame"), s.Raw().find("got [") + 5);
    ASSERT_TRUE(s.WaitEcho(true));
    s.Send("visible\r");
    EXPECT_TRUE(s.WaitFor("echoed line: visible")) << s.Screen();
    EXPECT_EQ(s.Row(3), "visible");  // the terminal echoes again
    EXPECT_EQ(s.Finish(), 0);
}

TEST(PassPhrase, KeepsTheFirst256Characters) {
    PtySession s;
    ASSERT_TRUE(s.Start(24, 400, AskAndShow));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send(std::string(256, 'a') + std::string(44, 'b') + "\r");
    ASSERT_TRUE(s.WaitFor("len ")) << s.Screen();
    EXPECT_NE(s.Screen().find("got [" + std::string(256, 'a') + "] len 256"), std::string::npos)
        << s.Screen();
    // The rest of the line is discarded with the mode change, not read later.
    ASSERT_TRUE(s.WaitEcho(true));
    s.Send("next\r");
    EXPECT_TRUE(s.WaitFor("echoed line: next")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST(PassPhrase, InterruptRestoresTheTerminalAndEndsTheProgram) {
    PtySession s;
    ASSERT_TRUE(s.Start(24, 80, AskAndShow));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("half");
    s.Settle(100);
    s.Send("\x03");  // ^C
    EXPECT_EQ(s.Finish(), 128 + SIGINT);
    EXPECT_TRUE(s.EchoOn());
    EXPECT_EQ(s.Screen().find("got ["), std::string::npos) << s.Screen();
    EXPECT_EQ(s.Raw().find("half"), std::string::npos);
}

TEST(PassPhrase, StopAndContinueAsksAgainAndForgetsWhatWasTyped) {
    PtySession s;
    ASSERT_TRUE(s.Start(24, 80, AskAndShow));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("forgotten");
    s.Settle(100);
    s.Send("\x1a");  // ^Z: the program stops, the session continues it
    ASSERT_TRUE(s.WaitFor("[stopped]")) << s.Screen();
    // The terminal was given back echoing while the program was stopped.
    ASSERT_TRUE(s.WaitFor("[stopped]\nPhrase:")) << s.Screen();
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("second\r");
    ASSERT_TRUE(s.WaitFor("got [")) << s.Screen();
    EXPECT_NE(s.Screen().find("got [second] len 6"), std::string::npos) << s.Screen();
    s.Send("x\r");
    EXPECT_EQ(s.Finish(), 0);
}

TEST(PassPhrase, IgnoredInterruptIsNotPassedOnTwice) {
    // A program that ignores SIGINT survives it; the record is cleared, so
    // the next call does not pass the same signal on again.
    PtySession s;
    ASSERT_TRUE(s.Start(24, 80, [] {
        signal(SIGINT, SIG_IGN);
        char* first = GetPassPhrase("One: ");
        printf("first [%s] signo %d\n", first, static_cast<int>(signo));
        fflush(stdout);
        char* second = GetPassPhrase("Two: ");
        printf("second [%s] action %s\n", second,
               signal(SIGINT, SIG_IGN) == SIG_IGN ? "ignored" : "changed");
        WipePassPhrase(first);
        WipePassPhrase(second);
        return 0;
    }));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("ab");
    s.Settle(100);
    s.Send("\x03");
    ASSERT_TRUE(s.WaitFor("first [")) << s.Screen();
    // Without Return the characters were still in the terminal's line, which
    // the interrupt discards.
    EXPECT_NE(s.Screen().find("first [] signo 0"), std::string::npos) << s.Screen();
    ASSERT_TRUE(s.WaitFor("Two:"));
    ASSERT_TRUE(s.WaitEcho(false));
    s.Send("cd\r");
    ASSERT_TRUE(s.WaitFor("second [")) << s.Screen();
    EXPECT_NE(s.Screen().find("second [cd] action ignored"), std::string::npos) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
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
