// pkglist.cpp - the package list interpreter.
#include "installer/setup.h"

int ProcessPkgList(const char*) {
    return 0;
}
