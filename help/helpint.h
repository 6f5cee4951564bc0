// helpint.h - what the help viewer's sources share among themselves (not
// part of the public interface, C++ only).
#ifndef VELKO_HELP_HELPINT_H
#define VELKO_HELP_HELPINT_H

#include "help/help.h"

// True when name is tag, compared without regard to case (none: false).
bool HtmlTagIs(const char* name, const char* tag);
// True for a reference to a remote page ("http://" or "https://", any case).
bool HtmlIsRemote(const char* reference);

#endif
