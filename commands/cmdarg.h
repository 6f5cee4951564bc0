// cmdarg.h - C++ forms of the runner's argument quoting (commands/syscmd.h).
//
// C++ only: the C interface is QuoteArg, which returns a pool text. These
// forms quote the same way (see Quoting in commands/syscmd.h) into a
// std::string, so that a call site needs nothing to give back:
//     SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(dir).c_str());
// CmdArg's text lives until the end of the full expression when it is used
// as CmdArg(v).c_str() in a call; a none value quotes as the empty text ('').
#ifndef VELKO_COMMANDS_CMDARG_H
#define VELKO_COMMANDS_CMDARG_H

#ifndef __cplusplus
#error "commands/cmdarg.h is a C++ header; C programs use QuoteArg (commands/syscmd.h)"
#endif

#include <string>
#include <string_view>

#include "syscmd.h"

// The value quoted as one command-line argument.
std::string QuoteArgStr(std::string_view value);

// The value quoted as one command-line argument, held for one call.
class CmdArg {
  public:
    explicit CmdArg(const char* value);
    const char* c_str() const { return text_.c_str(); }

  private:
    std::string text_;
};

#endif
