// unpack.cpp - distribution files into the work area, the archive joined and
// unpacked, and the fresh installation or the upgrade.
#include "installer/setup.h"

int installFromSite(const char*) {
    return 0;
}
int GetDisksData(const char*) {
    return 1;
}
void genZFile() {}
int Install() {
    return 0;
}
void createInstallationDirectories(const char*) {}
