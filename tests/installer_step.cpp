// installer_step.cpp - runs one step of the installer by itself, for the
// installer's tests inside the sandbox (never on the machine itself).
//
//   installer_step STEP [ARG]...
//
// Every step starts like `setup` does (run log on, my_name "setup", command
// table built) with the run state given by the environment:
//   VELKO_WORK    pVelkoInstallDir      VELKO_SETUP   pPathToSetup
//   VELKO_TARGET  pTargetInstallDir     VELKO_CURRENT pCurrentInstallDir
//   VELKO_APP     pAppDir (default {target}/Velko/vpzz)
//   VELKO_PKG     pVelkoPkgName
// Steps (the result, where there is one, is printed as "result=N" on stdout):
//   pkglist SUB     ProcessPkgList
//   upgrade         upgradeSolarisPackage with {pkg} and {work}
//   flags           createPrintingSubsystemFile with {app}
//   scripts SPOOL   createQueueScripts
//   spooltree       the spool tree given to the print subsystem's group
//   ready           readyForInstallation
//   space           FreeSpaceForInstall with {work}, {target} and "Velko"
//   procs LIST      QuitForRunningProcesses
//   locate          locatePreviousInstallation ("result=<dir>" or "result=none")
//   install         installFromSite with {work}
//   zfile           genZFile
//   bat PATH NAME   GenSimpleScript with the launcher template, {app}, {app}, NAME
//   driver PATH TEMPLATE  generatev4DriverScript with that template (result 1
//                   when written)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "installer/internal.h"
#include "installer/setup.h"
#include "support/messages.h"
#include "support/strings.h"

namespace {

char* FromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? SaveStr_(value) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: installer_step STEP [ARG]...\n");
        return 64;
    }
    my_name = "setup";
    flUseLog = true;
    InitSysCmdList();
    pVelkoInstallDir = FromEnv("VELKO_WORK");
    pPathToSetup = FromEnv("VELKO_SETUP");
    pTargetInstallDir = FromEnv("VELKO_TARGET");
    if (pTargetInstallDir == nullptr) pTargetInstallDir = SaveStr_("/opt");
    pCurrentInstallDir = FromEnv("VELKO_CURRENT");
    pAppDir = FromEnv("VELKO_APP");
    if (pAppDir == nullptr) pAppDir = SaveStr("%s/Velko/vpzz", pTargetInstallDir);
    pVelkoPkgName = FromEnv("VELKO_PKG");

    const char* step = argv[1];
    const char* arg = argc > 2 ? argv[2] : "";
    int result = 0;
    if (std::strcmp(step, "pkglist") == 0) {
        result = ProcessPkgList(arg);
    } else if (std::strcmp(step, "upgrade") == 0) {
        result = upgradeSolarisPackage(pVelkoPkgName, pVelkoInstallDir);
    } else if (std::strcmp(step, "flags") == 0) {
        createPrintingSubsystemFile(pAppDir);
    } else if (std::strcmp(step, "scripts") == 0) {
        createQueueScripts(arg);
    } else if (std::strcmp(step, "spooltree") == 0) {
        setup_internal::ShareSpoolTree();
    } else if (std::strcmp(step, "ready") == 0) {
        result = readyForInstallation() ? 1 : 0;
        std::printf("exitflag=%d\n", flExitTextMenu ? 1 : 0);
    } else if (std::strcmp(step, "space") == 0) {
        FreeSpaceForInstall(pVelkoInstallDir, pTargetInstallDir, "Velko");
    } else if (std::strcmp(step, "procs") == 0) {
        result = QuitForRunningProcesses(arg) ? 1 : 0;
    } else if (std::strcmp(step, "locate") == 0) {
        char* dir = locatePreviousInstallation();
        std::printf("result=%s\n", dir != nullptr ? dir : "none");
        return 0;
    } else if (std::strcmp(step, "install") == 0) {
        result = installFromSite(pVelkoInstallDir);
    } else if (std::strcmp(step, "zfile") == 0) {
        genZFile();
    } else if (std::strcmp(step, "driver") == 0 && argc > 3) {
        result = generatev4DriverScript(argv[2], "#!/bin/sh", argv[3]) ? 1 : 0;
    } else if (std::strcmp(step, "bat") == 0 && argc > 3) {
        GenSimpleScript(argv[2], "#!/bin/sh", pSimpleScriptTemplate, pAppDir, pAppDir, argv[3]);
    } else {
        std::fprintf(stderr, "installer_step: unknown step %s\n", step);
        return 64;
    }
    std::printf("\nresult=%d\n", result);
    return 0;
}
