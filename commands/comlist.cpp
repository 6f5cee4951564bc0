// comlist.cpp - the command table.
#include "commands/syscmd.h"

SysCmdEntry ComList[SYSCMD_ENTRIES] = {};
const char* const SearchPaths = "/usr/bin:/usr/ucb:/usr/sbin:/bin:/sbin:/usr/lib:/usr/lib/lp";
