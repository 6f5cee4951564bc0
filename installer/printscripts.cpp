// printscripts.cpp - the print-subsystem flags file, the interface scripts
// and the launchers.
//
// The print subsystem (System V lp, LPRng, CUPS; BSD lpd and AIX queues too)
// hands each job to one of three interface scripts in {app}; the flags file
// {app}/.vp_cfg tells them at run time which subsystem they serve. The
// scripts are printf formats of this program: a literal percent sign in them
// is written "%%". The paths filled into them are escaped for the double
// quotes that surround them, so that an unusual installation directory stays
// one word of the script.
#include <cstdio>
#include <ctime>
#include <string>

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

using velko::EscapeForDoubleQuotes;

namespace {

// The banner: five lines of 63 characters, then an empty line.
constexpr const char* kBanner =
    "###############################################################\n"
    "##                                                           ##\n"
    "##      Copyright (c) %d %s. All rights reserved.       ##\n"
    "##                                                           ##\n"
    "###############################################################\n"
    "\n";

// The job's texts (options, titles, file lists) are split into words where a
// case needs several, but never expanded as file name patterns: an option
// "*" of a print job is not the list of the files in the current directory.
#define VELKO_SCRIPT_NOGLOB "set -f\n"

// Reads the flags file and keeps the last word that names a print subsystem.
#define VELKO_SCRIPT_FLAGS                           \
    "flConfig=\n"                                    \
    "for Word in $CfgFlags\n"                        \
    "do\n"                                           \
    "    case \"$Word\" in\n"                        \
    "    LPRng|V5|AIX|BSD|CUPS) flConfig=$Word ;;\n" \
    "    esac\n"                                     \
    "done\n"                                         \
    "\n"

// The first five arguments of lp and CUPS are the job's description; what
// follows are the files.
#define VELKO_SCRIPT_SHIFT5 "    if [ $# -ge 5 ]; then shift 5; else set --; fi\n"

#define VELKO_SCRIPT_TOOLKIT                                                                      \
    "    PANGO_RC_FILE=\"${ToolPath}/lib/gtk/modules/etc/pango/pangorc\"\n"                       \
    "    GTK_IM_MODULE_FILE=\"${ToolPath}/lib/gtk/modules/etc/gtk-2.0/gtk.immodules\"\n"          \
    "    GDK_PIXBUF_MODULE_FILE=\"${ToolPath}/lib/gtk/modules/etc/gtk-2.0/gdk-pixbuf.loaders\"\n" \
    "    export PANGO_RC_FILE GTK_IM_MODULE_FILE GDK_PIXBUF_MODULE_FILE\n"

// The LPRng filter arguments: -P queue, -d spool directory, -e job file(s),
// -Z options, -n user, -h host.
#define VELKO_SCRIPT_LPRNG_ARGS                                                    \
    "    VPrintFileSourceDir=$(pwd)\n"                                             \
    "    export VPrintFileSourceDir\n"                                             \
    "    SPOOL_DIR=$(printf '%%s\\n' \"$2\" | sed \"s/-d//\")\n"                   \
    "    FFL=$(printf '%%s\\n' \"$3\" | sed \"s#-e#${SPOOL_DIR}/#\" | sed \"s#,# " \
    "${SPOOL_DIR}/#g\")\n"

// The System V lp and CUPS arguments: request-id user title copies options.
#define VELKO_SCRIPT_V5_ARGS        \
    "    VPrintRequest_id=\"$1\"\n" \
    "    VPrintUser_name=\"$2\"\n"  \
    "    VPrintCopies=\"$4\"\n"     \
    "    VPrintOption_list=\"$5\"\n"

#define VELKO_SCRIPT_V5_EXPORT                                                                 \
    "    export PATH VPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies " \
    "VPrintOption_list\n"

// The CUPS case of the print and filter interfaces, up to the program's run.
#define VELKO_SCRIPT_CUPS_VARS                                            \
    "    # CUPS: the printer comes from the environment.\n"               \
    "    PATH=\"/usr/sbin:/usr/bin\"\n"                                   \
    "    VPrintPrinter=\"$PRINTER\"\n" VELKO_SCRIPT_V5_ARGS               \
    "    VPrintTitle=\"$3\"\n" VELKO_SCRIPT_V5_EXPORT VELKO_SCRIPT_SHIFT5 \
    "    cd \"${ToolPath}\"\n"

// The print interface: {app}; "vpzz" and "vprintvpzz" (BSD); "vpzz" (V5);
// "vpzz" (CUPS).
constexpr const char* kPrintTemplate =
    "ToolPath=\"%s\"\n" VELKO_SCRIPT_NOGLOB
    "CfgFlags=$(cat \"${ToolPath}/.vp_cfg\" 2>/dev/null)\n" VELKO_SCRIPT_FLAGS
    "case \"${flConfig:-V5}\" in\n"
    "AIX)\n"
    "    # AIX queue backend: the AIX interface takes the job as it comes.\n"
    "    cd \"${ToolPath}\"\n"
    "    \"${ToolPath}/AixInterface\" \"$@\"\n"
    "    ;;\n"
    "BSD)\n"
    "    # BSD lpd filter: the current directory is the queue's spool directory.\n"
    "    VPrintQueue=$(pwd)\n"
    "    VPrintPrinter=$(basename \"$VPrintQueue\")\n"
    "    \"${ToolPath}/vpr%stty\" \"-d$VPrintPrinter\" -f >%s.log 2>&1\n"
    "    ;;\n"
    "LPRng)\n"
    "    # LPRng filter.\n" VELKO_SCRIPT_LPRNG_ARGS
    "    VPrintQueue=$(printf '%%s\\n' \"$1\" | sed \"s/-P//\")\n"
    "    options=$(printf '%%s\\n' \"$4\" | sed \"s/-Z/-o/\" | sed \"s/,/ -o/g\")\n"
    "    VPrintUser_name=$(printf '%%s\\n' \"$5\" | sed \"s/-n//\")\n"
    "    VPrintHost_name=$(printf '%%s\\n' \"$6\" | sed \"s/-h//\")\n"
    "    cd \"${ToolPath}\"\n"
    "    \"${ToolPath}/vprvpzztty\" \"-d${VPrintQueue}\" -f $options $FFL >>/dev/null "
    "2>>/dev/null\n"
    "    exit 0\n"
    "    ;;\n"
    "V5)\n"
    "    # System V lp interface: the printer is the name this script runs under.\n"
    "    PATH=\"/usr/sbin:/usr/bin\"\n"
    "    VPrintPrinter=$(basename \"$0\")\n" VELKO_SCRIPT_V5_ARGS
    "    VPrintTitle=$(printf '%%s\\n' \"$3\" | sed \"s/###[ "
    "0-9A-z#].*//\")\n" VELKO_SCRIPT_V5_EXPORT VELKO_SCRIPT_SHIFT5
    "    cd \"${ToolPath}\"\n"
    "    \"${ToolPath}/vpr%stty\" \"-d$VPrintPrinter\" -i \"$@\"\n"
    "    ;;\n"
    "CUPS)\n" VELKO_SCRIPT_CUPS_VARS
    "    \"${ToolPath}/vpr%stty\" \"-d$VPrintPrinter\" -i \"$@\"\n"
    "    ;;\n"
    "esac\n";

// The driver interface: {app}; "v" (the flags file's name).
constexpr const char* kDriverTemplate =
    "ToolPath=\"%s\"\n" VELKO_SCRIPT_NOGLOB
    "CfgFlags=$(cat \"${ToolPath}/.%sp_cfg\" 2>/dev/null)\n" VELKO_SCRIPT_FLAGS
    "case \"${flConfig:-V5}\" in\n"
    "AIX)\n"
    "    # AIX queue backend.\n"
    "    cd \"${ToolPath}\"\n" VELKO_SCRIPT_TOOLKIT
    "    \"${ToolPath}/vpdrv\" -f AIX \"$@\" >>/dev/null 2>>/dev/null\n"
    "    exit 0\n"
    "    ;;\n"
    "LPRng|BSD)\n"
    "    # LPRng and BSD lpd filter.\n" VELKO_SCRIPT_LPRNG_ARGS
    "    PRINTER=$(printf '%%s\\n' \"$1\" | sed \"s/-P//\")\n"
    "    OptionList=$(printf '%%s\\n' \"$4\" | sed \"s/-Z/-o/\" | sed \"s/,/ -o/g\")\n"
    "    UserName=$(printf '%%s\\n' \"$5\" | sed \"s/-n/-u /\")\n"
    "    VPrintHost_name=$(printf '%%s\\n' \"$6\" | sed \"s/-h//\")\n"
    "    cd \"${ToolPath}\"\n"
    "    \"${ToolPath}/vpdrv\" \"-d${PRINTER}\" $OptionList $FFL >>/dev/null 2>>/dev/null\n"
    "    exit 0\n"
    "    ;;\n"
    "V5)\n"
    "    # System V lp interface: the printer is the name this script runs under.\n"
    "    PATH=\"/usr/sbin:/usr/bin:/bin\"\n"
    "    PRINTER=$(basename \"$0\")\n"
    "    VPrintRequest_id=\"-o JobID=$1\"\n"
    "    UserName=\"-u$(printf '%%s\\n' \"$2\" | sed \"s/@.*//\")\"\n"
    "    Title=$(printf '%%s\\n' \"-t $3\" | sed \"s/###[ 0-9A-z#].*/-t /\")\n"
    "    # vpdrv gets the title as one word, without the tail.\n"
    "    TitleText=$(printf '%%s\\n' \"$3\" | sed \"s/###[ 0-9A-z#].*//\")\n"
    "    VPrintCopies=\"-oCopies=$4\"\n"
    "    OptList=\"$5\"\n"
    "    export PATH PRINTER VPrintRequest_id UserName Title VPrintCopies "
    "OptList\n" VELKO_SCRIPT_SHIFT5 VELKO_SCRIPT_TOOLKIT
    "    case $(uname -s) in\n"
    "    HP-UX)\n"
    "        OptionList=$(printf '%%s\\n' \"$OptList\" | sed \"s/ -oBSD[A-z0-9].*//g\" | sed \"s/ "
    "/ -o/g\")\n"
    "        OptionList=\" -o$OptionList\"\n"
    "        ;;\n"
    "    SunOS)\n"
    "        LD_LIBRARY_PATH=\"${ToolPath}/lib:${ToolPath}/lib/gtk:/lib:/usr/lib\"\n"
    "        OptionList=$(printf '%%s\\n' \"$OptList\" | sed \"s/flist=['A-z0-9].*//g\" | sed \"s/ "
    "/ -o/g\")\n"
    "        OptionList=\" -o$OptionList\"\n"
    "        export LD_LIBRARY_PATH OptionList\n"
    "        ;;\n"
    "    esac\n"
    "    DISPLAY=${DISPLAY:-:0.0}\n"
    "    export DISPLAY\n"
    "    cd \"${ToolPath}\"\n"
    "    \"${ToolPath}/vpdrv\" \"-d${PRINTER}\" \"$VPrintCopies\" \"$UserName\" -t \"$TitleText\" "
    "$OptionList \"$@\" "
    ">>/dev/null "
    "2>>/dev/null\n"
    "    exit 0\n"
    "    ;;\n"
    "CUPS)\n"
    "    # CUPS: the printer comes from the environment.\n"
    "    PATH=\"/usr/sbin:/usr/bin:/bin\"\n"
    "    # vpdrv gets the user and the title as one word each.\n"
    "    UserText=$(printf '%%s\\n' \"$2\" | sed 's/\"//g')\n"
    "    TitleText=$(printf '%%s\\n' \"$3\" | sed 's/\"//g')\n"
    "    UserName=\"-u $UserText\"\n"
    "    Title=\"-t $TitleText\"\n"
    "    Copies=\"-oCopies=$4\"\n"
    "    # No options, no -o: a bare one would take the job's first file.\n"
    "    OptionList=\n"
    "    if [ -n \"$5\" ]; then\n"
    "        OptionList=\"-o $(printf '%%s\\n' \"$5\" | sed 's/ / -o /g' | sed 's/\"//g')\"\n"
    "    fi\n" VELKO_SCRIPT_SHIFT5 "    cd \"${ToolPath}\"\n" VELKO_SCRIPT_TOOLKIT
    "    DISPLAY=${DISPLAY:-:0.0}\n"
    "    export DISPLAY\n"
    "    \"${ToolPath}/vpdrv\" \"-d${PRINTER}\" \"$Copies\" -u \"$UserText\" -t \"$TitleText\" "
    "$OptionList \"$@\" "
    ">>/dev/null "
    "2>>/dev/null\n"
    "    exit 0\n"
    "    ;;\n"
    "esac\n";

// The filter interface: {app}; "v" (the flags file's name); the spool
// directory; "v" five times (the filter program vsf in every case).
constexpr const char* kFilterTemplate =
    "ToolPath=\"%s\"\n"
    "CfgFlags=$(cat \"${ToolPath}/.%sp_cfg\" 2>/dev/null)\n"
    "SpoolDir=\"%s\"\n" VELKO_SCRIPT_FLAGS
    "# Runs the command again until it succeeds, at most ten times: a job that\n"
    "# keeps failing goes back to the print subsystem with the program's status\n"
    "# instead of holding the queue for ever. A program that cannot be run at\n"
    "# all (status 126 or 127) or that was killed (128 and more) is not retried.\n"
    "RunUntilDone()\n"
    "{\n"
    "    Tries=1\n"
    "    until \"$@\"\n"
    "    do\n"
    "        Status=$?\n"
    "        if [ $Status -ge 126 ] || [ $Tries -ge 10 ]; then return $Status; fi\n"
    "        Tries=$((Tries + 1))\n"
    "    done\n"
    "}\n"
    "\n"
    "case \"${flConfig:-V5}\" in\n"
    "AIX)\n"
    "    # AIX queue backend.\n"
    "    cd \"${ToolPath}\"\n"
    "    RunUntilDone \"${ToolPath}/%ssf\" \"$@\"\n"
    "    ;;\n"
    "BSD)\n"
    "    # BSD lpd filter: the job arrives on standard input.\n"
    "    VPrintQueue=$(pwd)\n"
    "    VPrintPrinter=$(basename \"$VPrintQueue\")\n"
    "    JobFile=\"${SpoolDir}/${VPrintPrinter}/${VPrintPrinter}.$$\"\n"
    "    # A job that could not be stored whole is not printed in part.\n"
    "    if cat >\"$JobFile\"; then\n"
    "        RunUntilDone \"${ToolPath}/%ssf\" \"$JobFile\"\n"
    "        Status=$?\n"
    "    else\n"
    "        Status=1\n"
    "    fi\n"
    "    rm -f \"$JobFile\"\n"
    "    exit $Status\n"
    "    ;;\n"
    "LPRng)\n"
    "    # LPRng filter: the job files come with -f; \"(stdin)\" stands for\n"
    "    # standard input, which is stored in the spool directory given with -d\n"
    "    # (the current directory, the queue's, when there is none).\n"
    "    VPrintQueue=$(pwd)\n"
    "    VPrintPrinter=$(basename \"$VPrintQueue\")\n"
    "    NL='\n"
    "'\n"
    "    Collected=\n"
    "    SPOOL_DIR=\n"
    "    while getopts \"C:A:F:H:J:L:P:Q:a:d:e:f:h:j:k:l:n:s:w:y:t:x:\" Option 2>/dev/null\n"
    "    do\n"
    "        case \"$Option\" in\n"
    "        d) SPOOL_DIR=$OPTARG ;;\n"
    "        f) Collected=\"$Collected$OPTARG$NL\" ;;\n"
    "        esac\n"
    "    done\n"
    "    JobList=\n"
    "    StoredFile=\n"
    "    Status=0\n"
    "    OldIFS=$IFS\n"
    "    IFS=$NL\n"
    "    set -f\n"
    "    for File in $Collected\n"
    "    do\n"
    "        if [ \"$File\" = \"(stdin)\" ]; then\n"
    "            StoredFile=\"${SPOOL_DIR:-$VPrintQueue}/${VPrintPrinter}.$$\"\n"
    "            cat >\"$StoredFile\" || Status=1\n"
    "            JobList=\"$StoredFile$NL\"\n"
    "        else\n"
    "            JobList=\"$JobList$File$NL\"\n"
    "        fi\n"
    "    done\n"
    "    if [ $Status -eq 0 ]; then\n"
    "        RunUntilDone \"${ToolPath}/%ssf\" $JobList\n"
    "        Status=$?\n"
    "    fi\n"
    "    set +f\n"
    "    IFS=$OldIFS\n"
    "    if [ -n \"$StoredFile\" ]; then rm -f \"$StoredFile\"; fi\n"
    "    exit $Status\n"
    "    ;;\n"
    "V5)\n"
    "    # System V lp interface: the printer is the name this script runs under.\n"
    "    PATH=\"/usr/sbin:/usr/bin\"\n"
    "    VPrintPrinter=$(basename \"$0\")\n" VELKO_SCRIPT_V5_ARGS
    "    VPrintTitle=\"$3\"\n" VELKO_SCRIPT_V5_EXPORT VELKO_SCRIPT_SHIFT5
    "    cd \"${ToolPath}\"\n"
    "    RunUntilDone \"${ToolPath}/%ssf\" \"$@\"\n"
    "    ;;\n"
    "CUPS)\n" VELKO_SCRIPT_CUPS_VARS
    "    RunUntilDone \"${ToolPath}/%ssf\" \"$@\"\n"
    "    ;;\n"
    "esac\n";

int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Opens a script for writing ("ERROR: can't open file, %s" when that fails).
// A symbolic link in the script's place is replaced, never written through:
// an earlier link at a launcher's path may point at the very program the
// launcher is to start.
FILE* OpenScript(const char* path) {
    if (GetFileType(path) == 2) SysCmd(CMD_RM, 1, "%s", CmdArg(path).c_str());
    return OpenFile(nullptr, path, "w+", 1);
}

// Closes a written script and makes it executable; false when the text did
// not reach the file.
bool FinishScript(FILE* fp, const char* path) {
    bool written = !std::ferror(fp);
    if (std::fclose(fp) != 0) written = false;
    if (!written) std::fprintf(stderr, "ERROR: couldn't write %s\n", path);
    SysCmd(CMD_CHMOD, 0, "755 %s", CmdArg(path).c_str());
    return written;
}

// Writes the first line and the banner.
void WriteHead(FILE* fp, const char* first) {
    char* banner = GenScriptBanner(CurrentYear());
    std::fprintf(fp, "%s\n%s", first, banner);
    PutMem(banner);
}

}  // namespace

const char* const pSimpleScriptTemplate =
    "\n"
    "VPrintFileSourceDir=$(pwd)\n"
    "export VPrintFileSourceDir\n"
    "cd \"%s\"\n"
    "exec \"%s/%s\" \"$@\"\n";

// The templates are this program's own formats, passed through the
// generators' template arguments.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

char* GenScriptBanner(int year) {
    return SaveStr(kBanner, year, VELKO_MAKER);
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
    FILE* fp = OpenScript(path);
    if (fp == nullptr) return false;
    WriteHead(fp, first);
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    std::fprintf(fp, tmpl, app.c_str(), VELKO_PKGDIR, "vprintvpzz", VELKO_PKGDIR, VELKO_PKGDIR);
    return FinishScript(fp, path);
}

bool generatev4DriverScript(const char* path, const char* first, const char* tmpl) {
    FILE* fp = OpenScript(path);
    if (fp == nullptr) return false;
    WriteHead(fp, first);
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    std::fprintf(fp, tmpl, app.c_str(), "v");
    return FinishScript(fp, path);
}

bool generateVelkoVSFScript(const char* path, const char* first, const char* tmpl,
                            const char* spool) {
    FILE* fp = OpenScript(path);
    if (fp == nullptr) return false;
    WriteHead(fp, first);
    const std::string app = EscapeForDoubleQuotes(pAppDir);
    const std::string spoolDir = EscapeForDoubleQuotes(spool);
    std::fprintf(fp, tmpl, app.c_str(), "v", spoolDir.c_str(), "v", "v", "v", "v", "v");
    return FinishScript(fp, path);
}

void GenSimpleScript(const char* path, const char* first, const char* tmpl, const char* v1,
                     const char* v2, const char* v3) {
    FILE* fp = OpenScript(path);
    if (fp == nullptr) return;
    WriteHead(fp, first);
    std::fprintf(fp, tmpl, EscapeForDoubleQuotes(v1).c_str(), EscapeForDoubleQuotes(v2).c_str(),
                 EscapeForDoubleQuotes(v3).c_str());
    (void)FinishScript(fp, path);
}

void createQueueScripts(const char* spool) {
    char* print = SaveStr("%s/%s", pAppDir, "VelkoPrintvpzz");
    char* driver = SaveStr("%s/%s", pAppDir, "v4DriverScript");
    char* filter = SaveStr("%s/%s%s", pAppDir, VELKO_MAKER, "VSF");
    char* spoolDir = SaveStr("%s/%s", spool, VELKO_PKGDIR);
    (void)generateVelkoPrintvpzzScript(print, "#!/bin/sh", kPrintTemplate);
    (void)generatev4DriverScript(driver, "#!/bin/sh", kDriverTemplate);
    (void)generateVelkoVSFScript(filter, "#!/bin/sh", kFilterTemplate, spoolDir);

    constexpr const char* kPrintconf = "/usr/share/printconf/util";
    if (SniffLprng() && FindFile(kPrintconf, nullptr) && !FindFile(kPrintconf, "VelkoPrintvpzz")) {
        char* linked =
            SaveStr("%s/%s/%s/VelkoPrintvpzz", pTargetInstallDir, VELKO_MAKER, VELKO_PKGDIR);
        SysCmd(CMD_LN, 1, "-s %s %s/VelkoPrintvpzz", CmdArg(linked).c_str(), kPrintconf);
        PutMem(linked);
    }
    PutMem(print);
    PutMem(driver);
    PutMem(filter);
    PutMem(spoolDir);
}
