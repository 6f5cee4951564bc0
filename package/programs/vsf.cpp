// vsf - the package's print filter: turns text into what the printer takes.
//
//   vsf [OPTION]... [FILE]...
//
// Reads the files (or standard input when none is named), ends every line
// with carriage return and line feed, ends every job with a form feed, and
// writes the result on standard output. Options (words starting with '-') are
// accepted and ignored: the print subsystems pass their own. Exit status 0,
// or 1 when a file cannot be read or the output cannot be written (the
// interface scripts run the filter again until it succeeds).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vpzz.h"

namespace {

bool Filter(FILE* in, FILE* out) {
    int c;
    int last = '\n';
    while ((c = getc(in)) != EOF) {
        if (c == '\n' && last != '\r') putc('\r', out);
        putc(c, out);
        last = c;
    }
    putc('\f', out);
    return !ferror(in);
}

}  // namespace

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-' || argv[i][1] == '\0') files.emplace_back(argv[i]);
    int status = 0;
    if (files.empty() && !Filter(stdin, stdout)) {
        vpzz::Complain("vsf", std::string("cannot read standard input: ") + strerror(errno));
        status = 1;
    }
    for (const std::string& name : files) {
        FILE* in = name == "-" ? stdin : fopen(name.c_str(), "r");
        if (!in) {
            vpzz::Complain("vsf", "cannot read " + name + ": " + strerror(errno));
            status = 1;
            continue;
        }
        if (!Filter(in, stdout)) {
            vpzz::Complain("vsf", "cannot read " + name + ": " + strerror(errno));
            status = 1;
        }
        if (in != stdin) fclose(in);
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        vpzz::Complain("vsf", std::string("cannot write the output: ") + strerror(errno));
        status = 1;
    }
    return status;
}
