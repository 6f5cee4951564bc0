// cmdcore.h - what the command runner (syscmd.cpp) and the machine queries
// (sysquery.cpp) both stand on. Private to commands/: not part of the
// library's interface; C++ only.
//
// cmdcore.cpp holds the argument quoting (QuoteArg, QuoteArgStr, CmdArg),
// the command table's resolution (InitSysCmdList, TestCmd, GetCmd,
// GetCmdNoFlags, SysCmdUnableToLocate), the direct path's reading of a
// command text (SysCmdPlainWords, SysCmdSetDirectPath) and the output
// capture (GetCmdResponse, GetCmdResponseStr, FreeResponseList); the
// declarations below are the pieces of it that the runner uses as well.
//
// Layering inside commands/: cmdcore.cpp uses neither of the other two;
// sysquery.cpp reads command output through it; syscmd.cpp runs commands
// through it and asks sysquery.cpp for the process list of its settle wait.
#ifndef VELKO_COMMANDS_CMDCORE_H
#define VELKO_COMMANDS_CMDCORE_H

#include <string>
#include <string_view>
#include <vector>

#include "commands/syscmd.h"

namespace velko_cmd {

constexpr int kShell = CMD_SH;                // entry through which every table command runs
constexpr const char* kBinShell = "/bin/sh";  // the C library's shell

// "<dir>/<name>" of an entry; the entry must be resolved.
std::string CommandPath(int index);

// The entry an index names (its sign dropped); an index outside the table
// ends the program like an unresolved entry.
int EntryOf(int index);
// The lookups SysCmd and the capture functions make in lazy mode before
// they build a line: the entry's (index 2 and up) and the shell's.
void LazyLookup(int index);
// Ends the program when the entry, or with needShell the shell, is not
// resolved (SysCmdUnableToLocate).
void RequireEntry(int index, bool needShell);

// The direct path. A command text made only of plain words and the
// runner's own quoting is what the shell would turn into one argument
// vector and start at once, so the runner starts it itself and spares the
// shell's process. Plain: words separated by blanks or tabs, each made of
// the characters QuoteArgStr leaves bare, single-quoted runs (any byte but
// the quote) and \' (the quote inside QuoteArgStr's quoting). The first word
// must name the program by a path (a "/" in it: no built-in, function or
// PATH search) and hold no "=" (no assignment). Anything else (expansion,
// redirection, pipe, list, glob, other escapes, double quotes, a comment, a
// line end) goes to the shell.
//
// True when text is plain (words then holds the argument vector); false
// when it needs the shell or the direct path is off (SysCmdSetDirectPath),
// and words then holds nothing of use.
bool PlainWords(std::string_view text, std::vector<std::string>& words);

// The environment the shell hands the commands it starts: the variables
// with valid names (the last of a name wins), and PWD naming the working
// directory (kept when it does, else the physical path). Order is of no
// meaning to a program; the shell's own is that of its hash table. Taken
// from environ when made; get() lives as long as the object.
class ShellEnvironment {
  public:
    ShellEnvironment();
    ShellEnvironment(const ShellEnvironment&) = delete;
    ShellEnvironment& operator=(const ShellEnvironment&) = delete;
    char* const* get() const { return entries_.data(); }

  private:
    static bool NamesWorkingDirectory(const char* path);
    std::vector<char*> entries_;
    std::string own_;  // a PWD of our own, when the inherited one is wrong
};

}  // namespace velko_cmd

#endif
