// direct.h - the runner's direct path, for tests and diagnosis (C++ only,
// not part of the C interface).
//
// SysCmd and the capture functions start a command without the shell when
// its text is plain words and the runner's own quoting (see the direct path
// in cmdcore.h): the line shown and logged, the status, the signal, a
// start failure, the output in the run log and the settle time are those
// the shell would have given. These two functions let a test run the same
// text both ways and compare.
#ifndef VELKO_COMMANDS_DIRECT_H
#define VELKO_COMMANDS_DIRECT_H

#include <string>
#include <vector>

// True when text is plain words (then words holds the argument vector the
// shell would have made of it); false when it needs the shell.
bool SysCmdPlainWords(const std::string& text, std::vector<std::string>* words);

// Turns the direct path on (the default) or off; returns the former setting.
bool SysCmdSetDirectPath(bool on);

#endif
