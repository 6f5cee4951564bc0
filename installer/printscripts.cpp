// printscripts.cpp - the print-subsystem flags file, the interface scripts
// and the launchers.
//
// The print subsystem (System V lp, LPRng, CUPS; BSD lpd and AIX queues too)
// hands each job to one of three interface scripts in {app}; the flags file
// {app}/.vp_cfg tells them at run time which subsystem they serve. The
// scripts' templates are the shell files installer/scripts/*.sh, compiled in
// (installer/scripts.cmake); each "%s" in a template is filled with a value,
// in order. The paths filled in are escaped for the double quotes that
// surround them, so that an unusual installation directory stays one word of
// the script.
#include <grp.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "commands/cmdarg.h"
#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "installer/internal.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"

using setup_internal::pDriverInterfaceTemplate;
using setup_internal::pFilterInterfaceTemplate;
using setup_internal::pPrintInterfaceTemplate;
using velko::EscapeForDoubleQuotes;

// The banner: five lines of 63 characters, then an empty line.
#define VELKO_SCRIPT_BANNER                                               \
    "###############################################################\n" \
    "##                                                           ##\n" \
    "##      Copyright (c) %d %s. All rights reserved.       ##\n"       \
    "##                                                           ##\n" \
    "###############################################################\n" \
    "\n"

namespace {

// The template with each "%s" replaced by the next value, in order, and "%%"
// by "%"; false, with a message naming the script, when the template's places
// and the values given differ in number or the template holds another "%".
// The templates are never used as printf formats: one with a place too many
// would read a value that was never passed.
bool FillTemplate(const char* path, const char* tmpl, std::initializer_list<std::string_view> values,
                  std::string& body) {
    body.clear();
    auto next = values.begin();
    for (const char* c = tmpl; *c != '\0'; ++c) {
        if (*c != '%') {
            body.push_back(*c);
            continue;
        }
        if (c[1] == '%') {
            body.push_back('%');
        } else if (c[1] == 's' && next != values.end()) {
            body.append(*next++);
        } else {
            std::fprintf(stderr, "ERROR: the template of %s does not fit its values\n", path);
            return false;
        }
        ++c;
    }
    if (next != values.end()) {
        std::fprintf(stderr, "ERROR: the template of %s does not fit its values\n", path);
        return false;
    }
    return true;
}

int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Writes a script: the first line, the banner and the body; mode 755. A
// symbolic link in the script's place is replaced, never written through: an
// earlier link at a launcher's path may point at the very program the
// launcher is to start. False when the file cannot be opened ("ERROR: can't
// open file, %s") or the text did not reach it.
bool WriteScript(const char* path, const char* first, const std::string& body) {
    if (GetFileType(path) == 2) SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", CmdArg(path).c_str());
    FILE* fp = OpenFile(nullptr, path, "w+", ERRMSG_WARNING);
    if (fp == nullptr) return false;
    char* banner = GenScriptBanner(CurrentYear());
    std::fprintf(fp, "%s\n%s", first, banner);
    PutMem(banner);
    std::fputs(body.c_str(), fp);
    bool written = !std::ferror(fp);
    if (std::fclose(fp) != 0) written = false;
    if (!written) std::fprintf(stderr, "ERROR: couldn't write %s\n", path);
    SysCmd(CMD_CHMOD, SYSCMD_QUIET, "755 %s", CmdArg(path).c_str());
    return written;
}

}  // namespace

namespace setup_internal {

const char* PrintFilterGroup(const char* app) {
    const velko::PoolStr path(SaveStr("%s/.%sp_cfg", app, "v"));
    std::ifstream in(path.get());
    std::string word, subsystem;
    while (in >> word)
        if (word == "LPRng" || word == "V5" || word == "AIX" || word == "BSD" || word == "CUPS")
            subsystem = word;
    const char* group = subsystem == "LPRng" || subsystem == "BSD" ? "daemon" : "lp";
    return getgrnam(group) != nullptr ? group : nullptr;
}

}  // namespace setup_internal

const char* const pSimpleScriptTemplate =
    "\n"
    "VPrintFileSourceDir=$(pwd)\n"
    "export VPrintFileSourceDir\n"
    "cd \"%s\"\n"
    "exec \"%s/%s\" \"$@\"\n";

char* GenScriptBanner(int year) {
    return SaveStr(VELKO_SCRIPT_BANNER, year, VELKO_MAKER);
}

void createPrintingSubsystemFile(const char* app) {
    const char* flags = " V5 ";
    if (SniffLprng()) flags = " LPRng ";
    if (SniffCUPS()) flags = " CUPS ";
    char* path = SaveStr("%s/.%sp_cfg", app, "v");
    (void)CreateTextFile(path, "wt", 0644, "%s", flags);
    PutMem(path);
}

bool generateVelkoPrintvpzzScript(const char* path, const char* first, const char* tmpl) {
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    std::string body;
    return FillTemplate(path, tmpl, {app, VELKO_PKGDIR, "vprintvpzz", VELKO_PKGDIR, VELKO_PKGDIR},
                        body) &&
           WriteScript(path, first, body);
}

bool generatev4DriverScript(const char* path, const char* first, const char* tmpl) {
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    std::string body;
    return FillTemplate(path, tmpl, {app, "v"}, body) && WriteScript(path, first, body);
}

bool generateVelkoVSFScript(const char* path, const char* first, const char* tmpl,
                            const char* spool) {
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    const std::string spoolDir = EscapeForDoubleQuotes(spool);
    std::string body;
    return FillTemplate(path, tmpl, {app, "v", spoolDir, "v", "v", "v", "v", "v"}, body) &&
           WriteScript(path, first, body);
}

void GenSimpleScript(const char* path, const char* first, const char* tmpl, const char* v1,
                     const char* v2, const char* v3) {
    std::string body;
    if (FillTemplate(path, tmpl, {EscapeForDoubleQuotes(v1), EscapeForDoubleQuotes(v2), EscapeForDoubleQuotes(v3)}, body))
        (void)WriteScript(path, first, body);
}

void createQueueScripts(const char* spool) {
    char* print = SaveStr("%s/%s", pAppDir, "VelkoPrintvpzz");
    char* driver = SaveStr("%s/%s", pAppDir, "v4DriverScript");
    char* filter = SaveStr("%s/%s%s", pAppDir, VELKO_MAKER, "VSF");
    char* spoolDir = SaveStr("%s/%s", spool, VELKO_PKGDIR);
    (void)generateVelkoPrintvpzzScript(print, "#!/bin/sh", pPrintInterfaceTemplate);
    (void)generatev4DriverScript(driver, "#!/bin/sh", pDriverInterfaceTemplate);
    (void)generateVelkoVSFScript(filter, "#!/bin/sh", pFilterInterfaceTemplate, spoolDir);

    constexpr const char* kPrintconf = "/usr/share/printconf/util";
    if (SniffLprng() && FindFile(kPrintconf, nullptr) && !FindFile(kPrintconf, "VelkoPrintvpzz")) {
        char* linked =
            SaveStr("%s/%s/%s/VelkoPrintvpzz", pTargetInstallDir, VELKO_MAKER, VELKO_PKGDIR);
        SysCmd(CMD_LN, SYSCMD_LOGGED, "-s %s %s/VelkoPrintvpzz", CmdArg(linked).c_str(),
               kPrintconf);
        PutMem(linked);
    }
    PutMem(print);
    PutMem(driver);
    PutMem(filter);
    PutMem(spoolDir);
}
