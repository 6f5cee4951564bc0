// setup.h - the installer `setup`: run state and every installation step.
//
// Purpose
//   `setup` installs the Velko printer-driver package from its distribution
//   directory, or upgrades an earlier installation found through the link
//   /opt/Velko/vpzz. It is one pass with no main loop:
//     1. agreement (installer/nls.h, UserAcceptedEULA); declined: exit 0;
//     2. run state (flUseLog, pVelkoInstallDir, pPathToSetup, my_name);
//     3. command table (InitSysCmdList), which starts the run log
//        "/tmp/<my_name>.log" with "initializing system";
//     4. command line (parseCommandLineOptions);
//     5. earlier installation (locatePreviousInstallation);
//     6. installation directory: command line, else earlier, else "/opt";
//     7. disk space (FreeSpaceForInstall);
//     8. for an upgrade: running package programs (QuitForRunningProcesses)
//        and, when the directory changes, the move of the old installation
//        (relocatePreviousInstallation);
//     9. work area, readiness, archive and installation (installFromSite);
//    10. clean-up (VelkoClean); exit 0.
//   SetupMain runs this sequence; installer/main.cpp only calls it, so that
//   the test suite can drive each step by itself.
//
// Names used below
//   {setup} pPathToSetup, {work} pVelkoInstallDir, {target}
//   pTargetInstallDir, {current} pCurrentInstallDir, {app} pAppDir =
//   {target}/Velko/vpzz, {pkg} pVelkoPkgName ("ARVTvpzz").
//
// Run state ownership
//   Every text of the run state is a pool text (SaveStr) that lives until
//   the program ends; none of them is ever freed. Steps read them; only the
//   step that the comment names sets one.
//
// Ways out
//   Most steps may end the program through exit (nothing is rolled back,
//   but an unfinished fresh installation or relocation is recorded and
//   finished by the next run, see "One run at a time" below): status 0 for
//   a normal end, a refusal, a missing size file, short space, a quit at the
//   process menu, a "no" at the readiness question, end of standard input at
//   either question, or a missing package list or map; status 1 for a
//   system command that cannot be found (commands/syscmd.h), a failed
//   essential (mode-2) command, a copy,
//   creation or edit of the package list or the upgrade that failed, a
//   package map path that is not plain, a distribution or work-area file
//   that is not a regular file, a start directory too long to be named,
//   another run in progress, or a missing distribution list; status 2 for a
//   work area that cannot be made by the installer itself, or an unknown
//   option.
//
// Options answered before the agreement
//   "--help" (the usage) and "--version" ("setup (velko) 4.30.33") on
//   stdout, status 0; any other word that begins with "-" but "-v" (and but
//   the directory after "install") is refused with the usage on stderr,
//   status 2. Nothing is made, no run log is started. "-v" keeps its place
//   after the agreement (parseCommandLineOptions).
//
// Commands
//   Every file-system change and every system command runs through the
//   command runner (commands/syscmd.h) by table index and mode; every value
//   that comes from outside the program (a path from the command line or
//   from argv[0], a name from the distribution list, the package list or the
//   package map) reaches its command as exactly one argument. The one piece
//   of shell text taken as such is the stream-editor script of a package-list
//   line: running the package's own edit is the job.
#ifndef VELKO_INSTALLER_SETUP_H
#define VELKO_INSTALLER_SETUP_H

#include "menus/textmenu.h"

// ---------------------------------------------------------------------------
// Run state (my_name and flUseLog live in support/messages.h, LineBuf in
// support/textfile.h).

extern char* pPathToSetup;        // {setup}: absolute directory of the program file
extern char* pVelkoInstallDir;    // {work}: "/tmp/VelkoInstall" or "<base>/VelkoInstall"
extern bool flCreatedTmpDir;      // the installer made the command-line work-area base
extern char* pCmdLineInstallDir;  // installation directory from the command line, or none
extern char* pCurrentInstallDir;  // {current}: earlier installation, or none (fresh)
extern char* pTargetInstallDir;   // {target}
extern char* pAppDir;             // {app}
extern char* pVelkoPkgName;       // {pkg}; set by readyForInstallation for root only
// Names of the package's programs whose running processes block an upgrade.
extern const char* pBinaryInstanceCheckList;
// The platform's install-file tool, run directly by the package upgrade.
extern const char* pPathToInstallf;

// The text-menu engine's exit flag flExitTextMenu (menus/textmenu.h: every
// running menu leaves after its next selection). The readiness check sets it
// when it refuses a non-root user.

// Fixed values of the package.
inline constexpr const char* VELKO_VERSION = "4.30.33";
inline constexpr const char* VELKO_MAKER = "Velko";
inline constexpr const char* VELKO_PKGDIR = "vpzz";
inline constexpr const char* VELKO_DEFAULT_TARGET = "/opt";
inline constexpr const char* VELKO_PKG_NAME = "ARVTvpzz";
inline constexpr const char* VELKO_ARCHIVE = "Solarisi386Vpzz";
inline constexpr const char* VELKO_SPOOL_DIR = "/var/spool/Velko";

// ---------------------------------------------------------------------------
// Run sequence and command line.

// Runs the whole installation (steps 1 to 10 above) and ends the program.
[[noreturn]] void SetupMain(int argc, char** argv);

// Reads the command line from argv[1] on:
//   install DIR   DIR is the installation directory (any position);
//   -v            prints "<my_name> 4.30.33" on stderr and exits 0;
//   WORD second   the installation directory;
//   WORD else     the work-area base: {work} becomes WORD/VelkoInstall (one
//                 trailing "/" removed); a missing base is created
//                 (flCreatedTmpDir); one that still does not exist ends the
//                 program with message 3 and status 2.
// Returns the index one past the last argument read.
int parseCommandLineOptions(int argc, char** argv);

// The directory that holds Velko/vpzz of an earlier installation, in base
// form, or none. Looks only at /opt/Velko/vpzz: a real directory gives
// "/opt", a link to a directory gives its base form, a dangling link is
// removed and gives none.
[[nodiscard]] char* locatePreviousInstallation();

// Cuts the text in place at the first "vpzz", then at the first "Velko",
// then removes one trailing "/" when longer than one character. Returns the
// text; none in, none out. "/data/Velko/vpzz" -> "/data", "/opt/" -> "/opt".
char* StripToBaseName(char* path);

// Moves the earlier installation {current}/Velko/vpzz to {target}/Velko and
// points /opt/Velko/vpzz at it when {app} is elsewhere. The move is recorded
// as unfinished work until the link is made.
void relocatePreviousInstallation();

// ---------------------------------------------------------------------------
// One run at a time, and unfinished work.
//
// SetupMain takes an exclusive lock on /var/run/VelkoInstall.lock before it
// changes anything (the run log included) and holds it to the end; a second
// run meanwhile says that another installation is in progress and ends with
// status 1.
//
// A fresh installation and a relocation record that they are under way in
// /var/opt/Velko/vpzz.unfinished (kUnfinishedBase/Velko, beside the
// package's other variable data and outside the package tools' registry,
// whose directory of the package only the package tool makes) before their
// first change, and
// remove the record when they are complete (the fresh installation at the
// end of Install, the relocation once its link is made). A run that finds
// the record does not take what it finds at /opt/Velko/vpzz for an earlier
// installation:
//   "fresh" TARGET   the fresh installation is done again in TARGET
//                    (flFinishingInstall); a command line naming another
//                    installation directory is refused (status 1);
//   "relocation" FROM TARGET
//                    the move is done when the installation is still in
//                    FROM, else only the link; the run then goes on with the
//                    installation in TARGET as the earlier one.
// An earlier installation is one that was completed. The record holds the
// kind and the two directories, each ended by a NUL byte; it is written to a
// temporary beside it and renamed into place. The place earlier versions
// used, /var/sadm/pkg/ARVTvpzz/setup.unfinished, is read too, when the new
// one holds no record: such a record is moved to the new place at once, and
// the registry's directory of the package goes with it when the record was
// all it held.

// The variable-data directory of /opt packages, below which the record's
// directory lies.
inline constexpr const char* kUnfinishedBase = "/var/opt";

inline constexpr const char* kUnfinishedFresh = "fresh";
inline constexpr const char* kUnfinishedRelocation = "relocation";

// Set when this run does again a fresh installation that an earlier run left
// unfinished: the package tool's work is not refused for being there already,
// and the package list's newdir makes its directory even when it exists.
extern bool flFinishingInstall;

// Writes the record (from may be none); a failure ends the program.
void recordUnfinished(const char* kind, const char* from, const char* to);
// Removes the record; a failure other than its absence ends the program.
void clearUnfinished();
// Reads the record: true, with pool texts (from none when empty), when there
// is one.
bool readUnfinished(char** kind, char** from, char** to);

// Removes the work area (twice when the installer made its base directory,
// which stays), then, when {app}/vpqadmin is installed, runs that queue tool
// with "-upgrade" and with "-clean", printing a dot for each; a run that
// installed nothing (a refusal) only ends its line.
void VelkoClean(const char* work);

// ---------------------------------------------------------------------------
// Distribution files, archive and installation.

// Makes the work area anew, private to its user (mode 700; the installer
// creates it itself, anything else in its place ends the program with
// message 3 and status 2), copies every file named in the distribution list
// into it (each must be a regular file) and calls Install. Returns 0.
int installFromSite(const char* work);

// Reads the distribution list "disks" (or, failing that, "DISKS", whose
// names are then read in capitals) of the directory into LineBuf. Neither:
// message 21 as an error on stderr, exit status 1. Returns 1.
int GetDisksData(const char* dir);

// Joins the archive parts named by the work area's list, in list order, into
// {work}/Solarisi386Vpzz.tar.Z. Changes the working directory to {work}.
void genZFile();

// Readiness, join, uncompress and unpack, then the fresh installation
// (package tool and package list) or the upgrade. Returns 1 when the package
// list ended at the user's request, else 0.
int Install();

// Makes {app} for a fresh installation: below "/opt" with mode 755; elsewhere
// with mode 775 and the link /opt/Velko/vpzz pointing at it.
void createInstallationDirectories(const char* target);

// ---------------------------------------------------------------------------
// Package list {work}/{sub}/pkg.list: copies, creations, release and process
// tests, then attributes (mode, bat, owner, group, link, name, sed) on
// {app}/NAME. Returns 0 at the end of the list, 1 when a checkps command
// ended it at the user's request. A missing list ends the program (status 0);
// a copy, creation or edit that fails ends it with status 1, naming the file.
// A copy (c, dir, dirto) is made under the name NAME.vpzz-new beside its
// place and renamed into it, so that a failed one leaves nothing cut.
int ProcessPkgList(const char* sub);

// ---------------------------------------------------------------------------
// Upgrade of the registered system package in place from its package map
// {work}/ARVTvpzz/pkgmap: regular files copied and registered with installf,
// the registration closed, VERSION in /var/sadm/pkg/{pkg}/pkginfo rewritten.
// Returns 1. A missing map ends the program (status 0); a map path with an
// empty, "." or ".." component (refused before any file is copied), a file
// that cannot be copied or a record that cannot be rewritten ends it with
// status 1. Each file is copied beside the installed one and renamed over it.
int upgradeSolarisPackage(const char* pkg, const char* work);

// The upgrade without the toolkit directories: the map's regular files
// copied and registered, the registration closed, the version rewritten.
void upgradePackageFiles(const char* pkg, const char* work);

// ---------------------------------------------------------------------------
// Print-subsystem flags file and scripts.

// Writes {app}/.vp_cfg: " V5 ", " LPRng " (lpd -V mentions LPRng) or
// " CUPS " (a cupsd runs; wins over LPRng), mode 644.
void createPrintingSubsystemFile(const char* app);

// Writes the print, driver and filter interface scripts into {app} and, on
// an LPRng machine, links the print interface into /usr/share/printconf/util.
void createQueueScripts(const char* spool);

// Each writes one interface script: the first line, the banner and the
// template filled with {app} and the script's own values; mode 755. False
// when the file cannot be opened ("ERROR: can't open file, %s" on stderr) or
// when the template's "%s" places and the values differ in number or it
// holds another "%" than "%%" (a message, and no file written).
bool generateVelkoPrintvpzzScript(const char* path, const char* first, const char* tmpl);
bool generatev4DriverScript(const char* path, const char* first, const char* tmpl);
bool generateVelkoVSFScript(const char* path, const char* first, const char* tmpl,
                            const char* spool);

// Writes a launcher script: the first line, the banner and the template
// filled with the three values (for the package list: {app}, {app}, NAME).
void GenSimpleScript(const char* path, const char* first, const char* tmpl, const char* v1,
                     const char* v2, const char* v3);

// The launcher template that the package list's "bat" attribute uses.
extern const char* const pSimpleScriptTemplate;

// The banner of every generated script for the given year: five lines of 63
// characters and one empty line. A pool text, owned by the caller.
[[nodiscard]] char* GenScriptBanner(int year);

// ---------------------------------------------------------------------------
// Readiness, space and running programs.

// True when the installation may go ahead. Not root: message 35, the text
// menus' exit flag set, false. Sets pVelkoPkgName. When {app} still holds the
// old daemon (VPrintD or VPrintDStop), warns and asks: "y"/"yes" go on, "n"
// removes the old boot scripts and goes on, "no" or the end of standard input
// ends the program with status 0.
bool readyForInstallation();

// Compares "isize" and "tsize" of {setup} (plus 40 each) with the free space
// of the work side and the install side; ends the program with status 0 and
// message 65, 49, 55 or 56 when they do not fit. Returns otherwise.
void FreeSpaceForInstall(const char* work, const char* target, const char* maker);

// Shows the running programs of the comma list and lets the user wait (1) or
// quit (2). True when the user chose to quit (the end of standard input counts
// as quitting), false when none of the programs runs (any more).
bool QuitForRunningProcesses(const char* list);

#endif
