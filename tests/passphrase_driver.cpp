// passphrase_driver - the pass-phrase reader in a program of its own, for
// tests/passphrase_test.cpp to run in a terminal of tests/pty_harness.h.
//
//   passphrase_driver ask
//     prints "ready", asks with "Phrase: ", prints
//     "got [PHRASE] len N wiped W" (W 1 when the module buffer was wiped),
//     then reads a line with the terminal's own echo and prints
//     "echoed line: LINE", to show that echo is back.
//   passphrase_driver ignored-interrupt
//     ignores SIGINT, asks with "One: " and prints
//     "first [PHRASE] signo N", then asks with "Two: " and prints
//     "second [PHRASE] action ignored" while SIGINT is still ignored
//     ("changed" otherwise).
//
// Exit status 0, 2 for an unknown case; a signal passed on by the reader
// ends it as that signal does.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "menus/passphrase.h"

namespace {

int AskAndShow() {
    printf("ready\n");
    fflush(stdout);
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

int IgnoredInterrupt() {
    signal(SIGINT, SIG_IGN);
    char* first = GetPassPhrase("One: ");
    printf("first [%s] signo %d\n", first, static_cast<int>(signo));
    fflush(stdout);
    char* second = GetPassPhrase("Two: ");
    printf("second [%s] action %s\n", second,
           signal(SIGINT, SIG_IGN) == SIG_IGN ? "ignored" : "changed");
    fflush(stdout);
    WipePassPhrase(first);
    WipePassPhrase(second);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argc == 2 ? argv[1] : "";
    if (name == "ask") return AskAndShow();
    if (name == "ignored-interrupt") return IgnoredInterrupt();
    fprintf(stderr, "usage: passphrase_driver ask|ignored-interrupt\n");
    return 2;
}
