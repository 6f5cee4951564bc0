// checks.cpp - readiness, disk space and running-process checks.
#include "installer/setup.h"

// The text-menu engine owns this flag; the weak definition lets the installer
// link on its own.
[[gnu::weak]] bool flExitTextMenu = false;

bool readyForInstallation() {
    return false;
}
void FreeSpaceForInstall(const char*, const char*, const char*) {}
bool QuitForRunningProcesses(const char*) {
    return true;
}
