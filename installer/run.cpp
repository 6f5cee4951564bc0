// run.cpp - the installer's run state, run sequence, command line, the search
// for an earlier installation, its relocation and the final clean-up.
#include <cstdlib>

#include "installer/setup.h"

char* pPathToSetup = nullptr;
char* pVelkoInstallDir = nullptr;
bool flCreatedTmpDir = false;
char* pCmdLineInstallDir = nullptr;
char* pCurrentInstallDir = nullptr;
char* pTargetInstallDir = nullptr;
char* pAppDir = nullptr;
char* pVelkoPkgName = nullptr;
const char* pBinaryInstanceCheckList = ",vpadmin,vpqadmin,vprint,vprvpzztty,VPQ,VPRM,vsf,vpdrv,";
const char* pPathToInstallf = "/usr/sbin/installf";

void SetupMain(int, char**) {
    std::exit(0);
}
int parseCommandLineOptions(int argc, char**) {
    return argc;
}
char* locatePreviousInstallation() {
    return nullptr;
}
char* StripToBaseName(char* path) {
    return path;
}
void relocatePreviousInstallation() {}
void VelkoClean(const char*) {}
