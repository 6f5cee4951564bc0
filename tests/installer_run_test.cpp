// Tests of whole runs of `setup` from the sample distribution, inside the
// sandbox with the real paths (/opt, /var/spool, /usr/bin, /var/sadm, /tmp):
// fresh installations, upgrades, relocation, the command-line forms, the
// agreement, the readiness question, the space and process checks, the
// distribution list's variants and hostile names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer_sandbox.h"

#ifndef VELKO_DIST_DIR
#error "the whole runs need the sample distribution (VELKO_DIST_DIR)"
#endif

namespace {

using sandbox::Content;
using sandbox::Expect;

// The path under which the product is found wherever it was installed. Scenarios that install into
// /opt expect a real directory here. Those that install elsewhere expect a link such as "l
// /data/Velko/vpzz", so an expectation on this path also tells which of the two layouts a run
// produced.
const std::string kApp = "/opt/Velko/vpzz";
// The registry entry of the installed package. Fresh runs must leave it in place, and the upgrade
// scenario rewrites its VERSION line by hand to stand for an older release before the second run.
const std::string kRecord = "/var/sadm/pkg/ARVTvpzz/pkginfo";
// The record of unfinished work, and where earlier versions kept it.
const std::string kUnfinished = "/var/opt/Velko/vpzz.unfinished";
// Lies in the same registry directory as kRecord. That is why a directory holding this file alone
// must not be taken for an installed package.
const std::string kOldUnfinished = "/var/sadm/pkg/ARVTvpzz/setup.unfinished";

// A declared size of the distribution (KiB), as the size check reads it.
long DeclaredSize(const char* name) {
    // VELKO_DIST_DIR is a string macro set by the build. The sizes are therefore read on the host,
    // from the same directory that RunScenario copies to /dist, and the expected figures follow
    // the distribution when its sizes change.
    std::ifstream in(std::string(VELKO_DIST_DIR) + "/" + name);
    // Stays 0 if the file cannot be opened or does not begin with a number. The function then
    // returns 40 without reporting anything, and the mistake shows up as a wrong figure in the
    // space scenarios.
    long value = 0;
    in >> value;
    // The expected figures are 40 above the number in the file: an isize of 1000 gives 1040.
    // Sizing the small file systems and composing the expected messages from this one sum keeps
    // the two in step.
    return value + 40;
}

// A declared size as the space messages print it: in bytes, "%e".
std::string InBytes(long kib) {
    // 64 characters are ample: "%e" prints one digit, six decimals and a short exponent, whatever
    // the size. snprintf would cut an overlong text rather than overrun the array.
    char text[64];
    // The conversion to double comes before the multiplication, so a large size cannot overflow a
    // long. For example 1040 KiB is 1064960 bytes and prints as "1.064960e+06 bytes". The expected
    // text is searched for literally, so the format must match that of setup digit for digit.
    std::snprintf(text, sizeof text, "%e bytes", static_cast<double>(kib) * 1024);
    return text;
}

// Rounded up to whole pages, as tmpfs sizes are.
std::string Kib(long kib) {
    // Integer division rounds up to the next multiple of four, the page size in KiB that this
    // assumes: 1041 becomes 1044 / 4 * 4 = "1044k", while 1040 gives 1043 / 4 * 4 and stays
    // "1040k". The suffix makes the result usable as the size part of a tmpfs entry.
    return std::to_string((kib + 3) / 4 * 4) + "k";
}

// One row of the table of whole runs: what to put into the sandbox, what to run there and what
// must hold afterwards. The rows use designated initializers, which C++ requires in the order of
// declaration, so moving a field here breaks rows that name it together with its neighbours.
// Fields left out keep their defaults, and an empty list means that nothing is checked for it.
struct Scenario {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table. Scenarios run outside the table may leave it
    // empty.
    std::string name{};
    // When several commands are joined here, the status compared is that of the whole text. The
    // rows therefore end with the run under test or save its status and exit with it.
    std::string command{};               // shell text run from /dist; "" for ./setup < /a1
    // An empty list stands for a single "y\n", which accepts the agreement. A list holding one
    // empty string is something else: /a1 then exists but is empty, and setup meets the end of its
    // input at the first question. Further lines in an entry answer the later questions of the
    // same run, as in "y\nn\n".
    std::vector<std::string> answers{};  // /a1, /a2, ...: standard input of each run
    // Runs before the command, with "set -e" in front of it, so a failing step ends the
    // preparation instead of letting the scenario go on from a half-made state. Unlike the command
    // it should name full paths or change directory itself, as the rows do with "cd /dist;".
    std::string prepare{};               // shell set-up inside
    // Entries have the form "path:size", for example "/opt:16k". They let the space checks and the
    // full-disk scenarios work against a known, small amount of room.
    std::vector<std::string> tmpfs{};    // small file systems
    // The default means that many refusals count as a normal end: a declined agreement, a missing
    // size file or too little space leave status 0 expected, and the message or the absence of
    // files is what shows the refusal.
    int status = 0;
    // Each part is searched for by itself, anywhere in the output. Neither their order nor their
    // number of occurrences is checked. Output of a first run does not appear here, because the
    // two-run commands send it to /first.out.
    std::vector<std::string> out{};     // parts of the last run's standard output
    std::vector<std::string> notOut{};  // texts it must not hold
    std::vector<std::string> err{};     // parts of its standard error
    std::vector<std::string> notErr{};  // texts it must not hold
    // States by path, judged after the command has ended. In the rows "-" stands for a path that
    // must not be there, "d" and "f" for a directory or file, optionally with mode and owner, and
    // "l" is followed by the link's target.
    std::vector<Expect> expect{};
    // Text that a file must hold or, with a third member of false, must not hold. The upgrade row
    // uses both forms on kRecord: the new version has to be there and "4.20.1" has to be gone. One
    // path may appear in several entries.
    std::vector<Content> contents{};
    // An entry may leave out the start of its line but must reach the line's end, since the test
    // looks for it with a newline added.
    std::vector<std::string> log{};     // lines of /tmp/setup.log
    std::vector<std::string> notLog{};  // lines it must not hold
};

// GoogleTest finds this function through the argument's namespace and uses it when it prints a
// parameter. Without it, listings and failures would show the raw bytes of the structure.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Turns a scenario into a sandbox run and carries it out. It judges nothing itself, so tests with
// checks of their own can use it too. A caller that wants the scenario's lists checked has to do
// so on the returned result, as EndsAsExpected does.
sandbox::Result RunScenario(const Scenario& s) {
    // Holds the answer files on the host. run.copies refers to them by path, so this object has to
    // live until Execute has returned.
    sandbox::Scratch in;
    sandbox::Run run;
    // Entries read "host path:path inside". Package tools go to /usr/sbin, where setup looks for
    // them. Since these are copies, a scenario may delete, rename or edit them in its preparation
    // without touching the distribution or the next scenario.
    run.copies = {std::string(VELKO_DIST_DIR) + ":/dist",
                  std::string(VELKO_PKGADD) + ":/usr/sbin/pkgadd",
                  std::string(VELKO_INSTALLF) + ":/usr/sbin/installf"};
    // Only a wholly empty list is replaced. Testing the individual strings instead would turn the
    // end-of-input scenario into one that accepts the agreement.
    std::vector<std::string> answers =
        s.answers.empty() ? std::vector<std::string>{"y\n"} : s.answers;
    // The numbering starts at one: answers[0] becomes /a1 and answers[1] becomes /a2, the names
    // used in the command texts. A command that reads /a2 therefore needs at least two entries in
    // its list.
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string name = "a" + std::to_string(i + 1);
        sandbox::WriteAll(in.path() / name, answers[i]);
        run.copies.push_back((in.path() / name).string() + ":/" + name);
    }
    run.tmpfs = s.tmpfs;
    // The prefix makes the shell stop at the first failing step. The scenario's own text comes
    // last, so it may be empty and its final semicolon is optional.
    run.setup = "set -e; " + s.prepare;
    // Relative arguments are resolved from here: "./setup install data" is expected to fill
    // /dist/data/Velko/vpzz. It is also why the logged source paths read "/dist/./disks".
    run.cwd = "/dist";
    // The text goes to the shell as one argument, so redirections, variables and several commands
    // work in it as written. The default run takes its input from /a1, which always exists because
    // the answers are never empty at this point.
    run.command = {"/bin/sh", "-c", s.command.empty() ? "./setup < /a1" : s.command};
    // Asks for the run log's text to be brought back with the result. The callers read it through
    // r.file under exactly this path.
    run.files = {"/tmp/setup.log"};
    // Tells the run in advance which paths and contents will be examined once it is over.
    // CheckLeft has to be given the same lists and the same canary directories later. The canaries
    // are looked for in the root and in /dist, where the "touch" commands hidden in the hostile
    // names would leave their files if a shell ever carried them out.
    sandbox::Want(run, s.expect, s.contents, sandbox::Canaries({"", "/dist"}));
    return sandbox::Execute(run);
}

// Holds no state. Each scenario is run in a sandbox set up by RunScenario, so the tests do not
// depend on one another's order.
class SetupRunTest : public testing::TestWithParam<Scenario> {};

// Runs the scenario once and then compares status, both output streams, the files left behind and
// the log. The checks are non-fatal, so one failing run reports all its differences together,
// which matters because a whole installation is slow to repeat.
TEST_P(SetupRunTest, EndsAsExpected) {
    const Scenario& s = GetParam();
    const sandbox::Result r = RunScenario(s);
    // Has to come before the first check: where no sandbox can be had there is no run to judge,
    // and the expectations below would fail for a reason that has nothing to do with setup.
    SKIP_WITHOUT_SANDBOX(r);
    // Shortens what a failure prints; the searches below still go through the whole output. The
    // length is tested first because size() is unsigned: with 100 characters, size() - 3000 would
    // wrap to a huge number and substr would throw.
    const std::string tail = r.out.size() > 3000 ? r.out.substr(r.out.size() - 3000) : r.out;
    EXPECT_EQ(r.status, s.status) << tail << "\n--- stderr:\n" << r.err;
    // The text searched for is printed first, so a failure tells which entry of the list was
    // missed.
    for (const std::string& text : s.out)
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << tail;
    for (const std::string& text : s.notOut)
        EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << tail;
    // Standard error is kept apart from standard output on purpose: several rows depend on which
    // of the two a message goes to. The version of "-v" is expected on standard error, that of
    // "--version" on standard output.
    for (const std::string& text : s.err)
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    for (const std::string& text : s.notErr)
        EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    // Given the same arguments as Want in RunScenario. If the two calls differ, paths are examined
    // here that the run was never asked to look at.
    sandbox::CheckLeft(r, s.expect, s.contents, sandbox::Canaries({"", "/dist"}));
    const std::string log = r.file("/tmp/setup.log");
    // The added newline ties the entry to the end of its line. A "chmod  755 /opt/Velko/vpzz" is
    // then not satisfied by a command on /opt/Velko/vpzz/vpqadmin. The start is left open, so
    // entries may omit anything the log puts before them.
    for (const std::string& line : s.log)
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    // A log that is empty meets all of these, so an entry proves something only together with a
    // check that the run got far enough, such as an expected file, message or log line.
    for (const std::string& line : s.notLog)
        EXPECT_EQ(log.find(line + "\n"), std::string::npos) << line;
}

// Shell text that installs afresh into /opt first, quietly.
const std::string kFirst = "./setup < /a1 > /first.out 2>&1 || exit 98; ";
// The start of a logged copy command; source and work area are appended to it. The quotation mark
// opened here is never closed in the expected lines, because the log line ends right after the
// last argument. Adding a closing one would make the search fail.
const std::string kCp = "/usr/bin/sh -c \"/usr/bin/cp -p ";

// What a complete installation into /opt leaves, shared by the fresh run and by upgrades or
// resumed runs that must end in the same state. The last entries also require that the work area
// is gone while the run log stays. Scenarios that differ in a few paths pass this list to Join
// instead of copying it.
const std::vector<Expect> kInstalledInOpt = {
    {"/opt/Velko", "d 0755"},
    {kApp, "d 0755"},
    {kApp + "/vpqadmin", "f 0755"},
    {kApp + "/.vp_cfg", "f 0644"},
    {kApp + "/VelkoPrintvpzz", "f 0755"},
    {kApp + "/v4DriverScript", "f 0755"},
    {kApp + "/VelkoVSF", "f 0755"},
    {kApp + "/vpzz.conf", "f 0644"},
    {"/usr/bin/vprint", "f 0755"},
    {"/usr/bin/VPQ", "l " + kApp + "/VPQ"},
    // Writable by the group System V lp runs its interfaces as.
    {"/var/spool/Velko", "d 0775 root lp"},
    {"/var/spool/Velko/vpzz", "d 0775 root lp"},
    {"/var/spool/Velko/vpzz/__vpa_download__", "d 0777"},
    {kRecord, "f"},
    {"/tmp/VelkoInstall", "-"},
    {"/tmp/setup.log", "f 0666"},
};

// The expectations of a, those of b replacing any for the same path.
std::vector<Expect> Join(const std::vector<Expect>& a, const std::vector<Expect>& b) {
    // Starts with b and adds what a has beyond it. With "/usr/bin/vprint" as "f 0755" in a and "-"
    // in b, the result holds "-" alone. Keeping both would demand that the file be there and be
    // absent, and could not be met.
    std::vector<Expect> all = b;
    for (const Expect& e : a) {
        // Paths are compared as written, without resolving links or extra slashes, so an override
        // has to spell the path exactly as the list it replaces.
        bool replaced = false;
        for (const Expect& f : b) replaced = replaced || f.path == e.path;
        if (!replaced) all.push_back(e);
    }
    return all;
}

// A package tool that leaves /opt all but full (40 KiB free) once it has
// added the package, whatever the size of the programs.
const std::string kFillAfterThePackageTool = R"(mv /usr/sbin/pkgadd /usr/sbin/pkgadd.real
cat > /usr/sbin/pkgadd <<'EOF'
#!/bin/sh
/usr/sbin/pkgadd.real "$@" || exit
avail=$(df -k /opt | awk 'NR == 2 { print $4 }')
head -c $(( (avail - 40) * 1024 )) /dev/zero > /opt/fill
EOF
chmod 755 /usr/sbin/pkgadd;)";

// Built before main, in the order of definition within this file, so the strings, Join and
// kInstalledInOpt used here must stay above it. The declared sizes are read at that time as well.
// In rows with two runs the first must succeed: "exit 98" or "exit 97" marks a failure of the
// groundwork, distinct from the 1 and 2 expected of setup itself. The Kib sizes are chosen against
// the checks: half of a declared size is too little, while the larger size plus 40 holds either
// part but not both.
const std::vector<Scenario> kScenarios = {
    {.name = "FreshIntoOpt",
     .out = {"\n.", "..\n"},
     .expect = kInstalledInOpt,
     .contents = {{kApp + "/.vp_cfg", " V5 "}, {kRecord, "VERSION=4.30.33"}},
     .log = {"initializing system", kCp + "/dist/./disks /tmp/VelkoInstall",
             kCp + "/dist/./pkg_tar.aa /tmp/VelkoInstall",
             "/usr/bin/sh -c \"/usr/bin/uncompress  /tmp/VelkoInstall/Solarisi386Vpzz.tar.Z",
             "/usr/bin/sh -c \"/usr/bin/tar xvfp /tmp/VelkoInstall/Solarisi386Vpzz.tar",
             "/usr/bin/sh -c \"/usr/bin/chmod  755 /opt/Velko/vpzz",
             "/usr/bin/sh -c \"/usr/bin/rm -rf  /tmp/VelkoInstall"},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/ln  -s /opt/Velko/vpzz /opt/Velko/vpzz"}},
    {.name = "FreshIntoData",
     .command = "./setup install /data < /a1",
     .expect = {{"/data/Velko", "d 0755"},
                {"/data/Velko/vpzz", "d 0775"},
                {"/data/Velko/vpzz/vpqadmin", "f 0755"},
                {"/data/Velko/vpzz/VelkoPrintvpzz", "f 0755"},
                {kApp, "l /data/Velko/vpzz"},
                {"/tmp/VelkoInstall", "-"}},
     .contents = {{"/data/Velko/vpzz/VelkoPrintvpzz", "ToolPath=\"/data/Velko/vpzz\""}},
     .log = {"/usr/bin/sh -c \"/usr/bin/ln  -s /data/Velko/vpzz /opt/Velko/vpzz"}},
    {.name = "InstallDirectoryIsTakenToItsBase",
     .command = "./setup install /data/Velko/vpzz < /a1",
     .expect = {{"/data/Velko/vpzz/vpqadmin", "f"}, {kApp, "l /data/Velko/vpzz"}}},
    {.name = "InstallAsLastArgumentIsIgnored",
     .command = "./setup /w install < /a1",
     .expect = {{kApp + "/vpqadmin", "f"}, {"/w", "d"}, {"/w/VelkoInstall", "-"}}},
    {.name = "WorkAreaAndInstallDirectory",
     .command = "./setup /w/ /d < /a1",
     .expect = {{"/w", "d"},
                {"/w/VelkoInstall", "-"},
                {"/d/Velko/vpzz/vpqadmin", "f"},
                {kApp, "l /d/Velko/vpzz"}},
     .log = {"/usr/bin/sh -c \"/usr/bin/mkdir -p /w", kCp + "/dist/./disks /w/VelkoInstall"}},
    {.name = "WorkAreaOnTheSameSmallFileSystem",
     .command = "./setup /data /data < /a1",
     .tmpfs = {"/data:" + Kib(DeclaredSize("isize") + DeclaredSize("tsize") + 600)},
     .expect = {{"/data/Velko/vpzz/vpqadmin", "f"}, {"/data/VelkoInstall", "-"}, {"/data", "d"}}},
    // Directories named relative to where setup was started, which the run
    // leaves for the work area.
    {.name = "RelativeInstallDirectory",
     .command = "./setup install data < /a1",
     .expect = {{"/dist/data/Velko/vpzz/vpqadmin", "f"},
                {kApp, "l /dist/data/Velko/vpzz"},
                {"/tmp/VelkoInstall", "-"}}},
    {.name = "RelativeWorkAreaAndInstallDirectory",
     .command = "./setup w data/ < /a1",
     .expect = {{"/dist/w", "d"},
                {"/dist/w/VelkoInstall", "-"},
                {"/dist/data/Velko/vpzz/vpqadmin", "f"},
                {kApp, "l /dist/data/Velko/vpzz"}},
     .log = {kCp + "/dist/./disks /dist/w/VelkoInstall"}},
    {.name = "RelativeInstallDirectoryFromTheRoot",
     .command = "cd / && /dist/setup install opt < /a1",
     .expect = {{kApp, "d 0755"}, {kApp + "/vpqadmin", "f"}, {kApp + "/vpzz", "-"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/ln  -s //opt/Velko/vpzz /opt/Velko/vpzz"}},
    {.name = "VersionOnly",
     .command = "./setup -v < /a1",
     .err = {"setup 4.30.33\n"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/VelkoInstall", "-"}}},
    {.name = "VersionAfterAWorkAreaThatIsMadeFirst",
     .command = "./setup /w -v < /a1",
     .err = {"setup 4.30.33\n"},
     .expect = {{"/w", "d"}, {"/opt/Velko", "-"}}},
    // Asking for the usage or the version, or a mistyped option, installs
    // nothing and asks nothing: no agreement, no directory, no run log.
    {.name = "UsageBeforeTheAgreement",
     .command = "./setup --help < /a1",
     .out = {"usage: setup [WORKBASE] [INSTALLDIR]\n"},
     .notOut = {"Do you accept"},
     .expect = {{"/opt/Velko", "-"}, {"/dist/--help", "-"}, {"/tmp/setup.log", "-"}}},
    {.name = "LongVersionBeforeTheAgreement",
     .command = "./setup /w --version < /a1",
     .out = {"setup (velko) 4.30.33\n"},
     .expect = {{"/w", "-"}, {"/opt/Velko", "-"}, {"/tmp/setup.log", "-"}}},
    {.name = "UnknownOptionIsRefused",
     .command = "./setup /w -x < /a1",
     .status = 2,
     .err = {"setup: unknown option -x\nusage: setup "},
     .expect = {{"/w", "-"}, {"/dist/-x", "-"}, {"/opt/Velko", "-"}, {"/tmp/setup.log", "-"}}},
    {.name = "OptionLikeDirectoryAfterInstallIsADirectory",
     .command = "./setup install -data < /a1",
     .expect = {{"/dist/-data/Velko/vpzz/vpqadmin", "f"}}},
    // "-v" keeps its place: after the agreement, so a declined one prints
    // no version.
    {.name = "VersionNotShownWhenTheAgreementIsDeclined",
     .command = "./setup -v < /a1 2> /v.err",
     .answers = {"n\n"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/setup.log", "-"}},
     .contents = {{"/v.err", ""}}},
    // A package tool that is not there: a failure, and what provides it.
    {.name = "MissingPackageTool",
     .prepare = "rm /usr/sbin/pkgadd;",
     .status = 1,
     .err = {"ERROR: unable to locate system command 'pkgadd'\npkgadd is an SVR4 package tool: on "
             "Linux install the project's stand-ins pkgadd and installf into /usr/sbin (see "
             "platform/README.md)\n"},
     .expect = {{kRecord, "-"}}},
    {.name = "MissingInstallFileToolAtAnUpgrade",
     .command = kFirst + "rm /usr/sbin/installf; ./setup < /a2",
     .answers = {"y\n", "y\n"},
     .status = 1,
     .err = {"ERROR: unable to locate system command 'installf'\ninstallf is an SVR4 package "
             "tool"}},
    {.name = "WorkAreaBaseThatCannotBeMade",
     .command = "./setup /dist/setup/x < /a1",
     .status = 2,
     .out = {"ERROR: couldn't open /dist/setup/x\n\n"},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "AgreementDeclined",
     .answers = {"n\n"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/setup.log", "-"}, {"/tmp/VelkoInstall", "-"}}},
    {.name = "AgreementAtEndOfInput",
     .answers = {""},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/setup.log", "-"}}},
    {.name = "NotRoot",
     .command = "setpriv --reuid=65534 --regid=65534 --clear-groups ./setup < /a1",
     .out = {"nobody is logged in\nYou must become root to run setup\n.\n"},
     .notErr = {"not found"},
     .expect = {{kApp, "-"}, {"/tmp/VelkoInstall", "-"}, {"/tmp/setup.log", "f 0666 nobody"}}},
    {.name = "WorkAreaTakenByAnotherUser",
     .command = "setpriv --reuid=65534 --regid=65534 --clear-groups ./setup < /a1",
     .prepare = "mkdir /tmp/VelkoInstall;",
     .status = 2,
     .out = {"ERROR: couldn't open /tmp/VelkoInstall\n\n"},
     .expect = {{"/tmp/VelkoInstall", "d 0755 root"}, {kApp, "-"}}},
    {.name = "PlantedWorkAreaLinkIsNotFollowed",
     .prepare = "mkdir /victim; echo keep > /victim/file; ln -s /victim /tmp/VelkoInstall;",
     .expect = {{"/victim/file", "f"}, {"/tmp/VelkoInstall", "-"}, {kApp + "/vpqadmin", "f"}},
     .contents = {{"/victim/file", "keep\n"}}},
    {.name = "DanglingLinkMeansAFreshInstallation",
     .prepare = "mkdir -p /opt/Velko; ln -s /gone/Velko/vpzz /opt/Velko/vpzz;",
     .expect = {{kApp, "d 0755"}, {kApp + "/vpqadmin", "f"}},
     .log = {"/usr/bin/sh -c \"/usr/bin/rm -f /opt/Velko/vpzz"}},
    {.name = "MissingSizeFile",
     .prepare = "rm /dist/isize;",
     .out = {"Could not determine how much space needed for install, missing isize.\n"},
     .expect = {{"/tmp/VelkoInstall", "-"}, {"/opt/Velko", "-"}}},
    {.name = "MissingTsizeGivesTheSameMessage",
     .prepare = "rm /dist/tsize;",
     .out = {"missing isize.\n"},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "WorkAreaTooSmall",
     .tmpfs = {"/tmp:" + Kib(DeclaredSize("tsize") / 2)},
     .out = {"There isn't enough space in /tmp/VelkoInstall to perform the installation "
             "activities. The temporary "
             "work area should be at least " +
             InBytes(DeclaredSize("tsize")) + "."},
     .expect = {{"/tmp/VelkoInstall", "-"}, {"/opt/Velko", "-"}}},
    {.name = "InstallAreaTooSmall",
     .tmpfs = {"/opt:" + Kib(DeclaredSize("isize") / 2)},
     .out = {"There isn't enough space in /opt to perform the installation activities. The install "
             "area should be "
             "at least " +
             InBytes(DeclaredSize("isize")) + "."},
     .expect = {{"/tmp/VelkoInstall", "-"}, {"/opt/Velko", "-"}}},
    {.name = "InstallAreaAlmostFull",
     .tmpfs = {"/opt:16k"},
     .out = {"There isn't enough space in /opt to perform the installation activities."},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "SharedFileSystemTooSmall",
     .command = "./setup /data /data < /a1",
     .tmpfs = {"/data:" + Kib(std::max(DeclaredSize("isize"), DeclaredSize("tsize")) + 40)},
     .out = {"There isn't enough space to perform the installation activities. As you are using a "
             "working directory, "
             "/data/VelkoInstall on the same partition as the install directory you have selected, "
             "/data this "
             "install requires " +
             InBytes(DeclaredSize("isize") + DeclaredSize("tsize")) + " free."},
     .expect = {{"/data/VelkoInstall", "-"}, {"/data/Velko", "-"}}},
    // The disk-free figures change between the queries (another program
    // writes there): the file system is still recognised as shared.
    {.name = "SharedFileSystemTooSmallWhileItFills",
     .command = "./setup /data /data < /a1",
     .prepare = "mv /usr/bin/df /usr/bin/df.real; printf '#!/bin/sh\\nhead -c 8192 /dev/zero >> "
                "/data/.grow\\nexec /usr/bin/df.real \"$@\"\\n' > /usr/bin/df; chmod 755 "
                "/usr/bin/df;",
     .tmpfs = {"/data:" + Kib(std::max(DeclaredSize("isize"), DeclaredSize("tsize")) + 104)},
     .out = {"There isn't enough space to perform the installation activities. As you are using a "
             "working directory, /data/VelkoInstall on the same partition as the install "
             "directory you have selected, /data this install requires "},
     .expect = {{"/data/VelkoInstall", "-"}, {"/data/Velko", "-"}}},
    {.name = "CapitalDistributionList",
     .prepare =
         "cd /dist; mv disks DISKS; for f in pkg_tar.*; do mv $f $(echo $f | tr a-z A-Z); done;"
         " cp isize ISIZE; cp tsize TSIZE;",
     .expect = {{kApp + "/vpqadmin", "f"}},
     .log = {kCp + "/dist/./DISKS /tmp/VelkoInstall",
             kCp + "/dist/./PKG_TAR.AA /tmp/VelkoInstall"}},
    {.name = "EndMarkerInsideALineEndsThatLine",
     .prepare = "cd /dist; sed -i 's/^isize$/isize end_of_list tsize/; /^tsize$/d' disks;",
     .expect = {{kApp + "/vpqadmin", "f"}},
     .log = {kCp + "/dist/./isize /tmp/VelkoInstall"},
     .notLog = {kCp + "/dist/./tsize /tmp/VelkoInstall"}},
    // The first piece is stored as pkg_tar.ab and listed first: only the
    // list's order gives back the archive.
    {.name = "PiecesAreJoinedInListOrder",
     .prepare = "cd /dist; mv pkg_tar.aa t; mv pkg_tar.ab pkg_tar.aa; mv t pkg_tar.ab;"
                " sed -i 's/^pkg_tar.aa$/t/; s/^pkg_tar.ab$/pkg_tar.aa/; s/^t$/pkg_tar.ab/' disks;",
     .expect = {{kApp + "/vpqadmin", "f"}, {"/tmp/VelkoInstall", "-"}}},
    {.name = "TabSeparatedNamesAreCopiedButNotJoined",
     .prepare = "cd /dist; sed -i '/^isize$/d; s/^tsize$/isize\\ttsize/' disks;",
     .expect = {{kApp + "/vpqadmin", "f"}},
     .log = {kCp + "/dist/./isize /tmp/VelkoInstall", kCp + "/dist/./tsize /tmp/VelkoInstall"}},
    {.name = "ListThatDoesNotNameItself",
     .prepare = "cd /dist; sed -i '/^disks$/d' disks;",
     .status = 1,
     .err = {"ERROR: can't open file, VelkoInstall/disks\n"},
     .expect = {{"/tmp/VelkoInstall/pkg_tar.aa", "f"}, {"/opt/Velko", "-"}}},
    {.name = "ListLongerThanItsReadWithoutEndMarker",
     .prepare =
         "cd /dist; { i=0; while [ $i -lt 4100 ]; do echo; i=$((i + 1)); done; cat disks; } > d2;"
         " mv d2 disks;",
     .status = 1,
     .err = {"ERROR: distribution list /dist/./disks is longer than 4095 bytes"},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "NoDistributionList",
     .prepare = "rm /dist/disks;",
     .status = 1,
     .err = {"ERROR: can't open file, VelkoInstall/disks\n"},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "HostileNamesInTheList",
     .prepare =
         "cd /dist; for n in '$(touch${IFS}canary1)' 'a;touch${IFS}canary2' '`touch${IFS}canary3`'"
         " 'b|touch${IFS}canary4' 'c&&touch${IFS}canary5' \"d'e\" '-rf' '*'; do echo x > \"./$n\";"
         " printf '%s\\n' \"$n\" >> names; done; { head -n 1 disks; cat names; tail -n +2 disks; } "
         "> d2;"
         " mv d2 disks;",
     .expect = {{kApp + "/vpqadmin", "f"}, {"/tmp/VelkoInstall", "-"}},
     .log = {kCp + "'/dist/./\\$(touch\\${IFS}canary1)' /tmp/VelkoInstall",
             kCp + "/dist/./-rf /tmp/VelkoInstall"}},
    {.name = "HostileInstallDirectoryIsOneArgument",
     .command = "./setup install '/srv/x y$(touch${IFS}canary1)' < /a1",
     .expect = {{"/srv/x y$(touch${IFS}canary1)/Velko/vpzz/vpqadmin", "f"},
                {kApp, "l /srv/x y$(touch${IFS}canary1)/Velko/vpzz"}},
     .contents = {{"/srv/x y$(touch${IFS}canary1)/Velko/vpzz/VelkoPrintvpzz",
                   "ToolPath=\"/srv/x y\\$(touch\\${IFS}canary1)/Velko/vpzz\""}}},

    // Distribution files that are not regular files are refused at once,
    // never read (a pipe would be read for ever).
    {.name = "DistributionListThatIsAPipe",
     .command = "timeout 20 ./setup < /a1",
     .prepare = "rm /dist/disks; mkfifo /dist/disks;",
     .status = 1,
     .err = {"ERROR: /dist/./disks is not a regular file\n"},
     .expect = {{"/opt/Velko", "-"}}},
    {.name = "SizeFileThatIsAPipe",
     .command = "timeout 20 ./setup < /a1",
     .prepare = "rm /dist/isize; mkfifo /dist/isize;",
     .status = 1,
     .err = {"ERROR: /dist/./isize is not a regular file\n"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/VelkoInstall", "-"}}},
    {.name = "ArchivePieceThatIsAPipe",
     .command = "timeout 20 ./setup < /a1",
     .prepare = "rm /dist/pkg_tar.ab; mkfifo /dist/pkg_tar.ab;",
     .status = 1,
     .err = {"ERROR: /dist/./pkg_tar.ab is not a regular file\n"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/VelkoInstall/pkg_tar.aa", "-"}}},
    {.name = "StartDirectoryLongerThanItsBuffer",
     .command = "d=/long/$(printf '%0200d' 0)/$(printf '%0200d' 1)/$(printf '%0200d' 2); mkdir -p "
                "$d; cp -a /dist/. $d; cd $d && ./setup < /a1",
     .status = 1,
     .err = {"ERROR: the directory setup is started from is longer than 511 characters"},
     .expect = {{"/opt/Velko", "-"}, {"/tmp/VelkoInstall", "-"}}},
    // A file system that fills up during the package list: the run ends
    // with status 1 naming the file, the installation stays unfinished, and
    // once there is room the next run completes it.
    {.name = "FullFileSystemDuringAFreshInstallation",
     .command = "./setup < /a1; s=$?; for f in /tmp/VelkoInstall/*; do n=${f##*/}; "
                "t=/opt/Velko/vpzz/$n; if [ -f \"$t\" ] && ! cmp -s \"$f\" \"$t\"; then echo "
                "\"cut $n\"; fi; if [ -e \"$t.vpzz-new\" ]; then echo \"left $t.vpzz-new\"; fi; "
                "done > /cut.out; exit $s",
     .prepare = kFillAfterThePackageTool,
     .tmpfs = {"/opt:64m"},
     .status = 1,
     .err = {"ERROR: couldn't copy /tmp/VelkoInstall/./"},
     .expect = {{kUnfinished, "f"}, {kRecord, "f"}, {"/cut.out", "f"}},
     .contents = {{"/cut.out", "cut ", false}, {"/cut.out", "left ", false}}},
    {.name = "FullFileSystemDuringAFreshInstallationThenRoom",
     .command = "./setup < /a1 > /first.out 2>&1; [ $? = 1 ] || exit 97; rm /opt/fill; mv "
                "/usr/sbin/pkgadd.real /usr/sbin/pkgadd; ./setup < /a1",
     .prepare = kFillAfterThePackageTool,
     .tmpfs = {"/opt:64m"},
     .expect = Join(kInstalledInOpt, {{kUnfinished, "-"},
                                      {kApp + "/lib", "-"},
                                      {"/usr/bin/VPRM", "f 0755"}})},
    // An upgrade on a nearly full file system: each file is copied beside the
    // installed one first, so the installed programs stay whole.
    {.name = "FullFileSystemDuringAnUpgrade",
     .command = kFirst +
                "cd /opt/Velko/vpzz; sha256sum vpqadmin vpadmin vsf vpdrv VPQ > "
                "/before.sum; avail=$(df -k /opt | awk 'NR == 2 { print $4 }'); head -c $(( (avail "
                "- 40) * 1024 )) /dev/zero > /opt/fill; cd /dist; ./setup < /a2; echo $? > "
                "/second.status; cd /opt/Velko/vpzz; sha256sum -c /before.sum > /check.out 2>&1; "
                "exit $(cat /second.status)",
     .answers = {"y\n", "y\n"},
     .prepare = "echo 1 > /dist/isize;",
     .tmpfs = {"/opt:64m"},
     .status = 1,
     .err = {"ERROR: couldn't copy /tmp/VelkoInstall/ARVTvpzz/reloc/vpzz/vpqadmin to "
             "/opt/Velko/vpzz/vpqadmin\n"},
     .expect = {{kApp + "/vpqadmin.vpzz-new", "-"}},
     .contents = {{"/check.out", "vpqadmin: OK\nvpadmin: OK\nvsf: OK\nvpdrv: OK\nVPQ: OK\n"}}},
    // What an interrupted run recorded as unfinished: a fresh installation
    // is done again where it was begun, and not elsewhere; a relocation
    // whose installation is in neither place is reported.
    // The record in the place earlier versions kept it, in the package
    // tools' registry, which held nothing else: it is read, and the registry
    // ends with the package tool's record alone.
    {.name = "UnfinishedInstallationIsFinishedWhereItWasBegun",
     .command = "./setup < /a1",
     .prepare = "mkdir -p /var/sadm/pkg/ARVTvpzz /data/Velko/vpzz /opt/Velko; ln -s "
                "/data/Velko/vpzz /opt/Velko/vpzz; printf 'fresh\\0\\0/data\\0' > "
                "/var/sadm/pkg/ARVTvpzz/setup.unfinished;",
     .notOut = {"The following processes are running."},
     .expect = {{kApp, "l /data/Velko/vpzz"},
                {"/data/Velko/vpzz", "d 0775"},
                {"/data/Velko/vpzz/vpqadmin", "f 0755"},
                {"/usr/bin/VPQ", "l /data/Velko/vpzz/VPQ"},
                {"/data/Velko/vpzz/vpzz", "-"},
                {kUnfinished, "-"},
                {kOldUnfinished, "-"},
                {kRecord, "f"}}},
    {.name = "UnfinishedInstallationIsNotMovedElsewhere",
     .command = "./setup install /srv < /a1",
     .prepare = "mkdir -p /var/opt/Velko /data/Velko/vpzz; printf 'fresh\\0\\0/data\\0' > "
                "/var/opt/Velko/vpzz.unfinished;",
     .status = 1,
     .err = {"ERROR: an unfinished installation in /data must be completed first: run 'setup "
             "install /data'\n"},
     .expect = {{"/srv/Velko", "-"}, {kUnfinished, "f"}}},
    {.name = "UnfinishedRelocationWithNothingToMove",
     .command = "./setup < /a1",
     .prepare = "mkdir -p /var/opt/Velko; printf 'relocation\\0/opt\\0/data\\0' > "
                "/var/opt/Velko/vpzz.unfinished;",
     .status = 1,
     .err = {"ERROR: the move of the installation from /opt/Velko/vpzz to /data/Velko/vpzz was "
             "interrupted and neither holds it any more\n"},
     .expect = {{"/opt/Velko", "-"}, {"/data", "-"}}},
    // Two runs at once: the second one, started while the first adds the
    // package, refuses and touches nothing; the first completes.
    {.name = "SecondRunWhileOneIsInProgress",
     .prepare = "mv /usr/sbin/pkgadd /usr/sbin/pkgadd.real; printf '#!/bin/sh\\ncd /dist && "
                "./setup < /a1 > /second.out 2>&1; echo $? > /second.status\\nexec "
                "/usr/sbin/pkgadd.real \"$@\"\\n' > /usr/sbin/pkgadd; chmod 755 /usr/sbin/pkgadd;",
     .expect = Join(kInstalledInOpt, {{"/usr/bin/VPRM", "f 0755"}}),
     .contents = {{"/second.status", "1\n"},
                  {"/second.out",
                   "ERROR: another installation is in progress; run setup again "
                   "when it has ended\n"}},
     .log = {"initializing system", kCp + "/dist/./disks /tmp/VelkoInstall",
             "/usr/bin/sh -c \"/usr/bin/rm -rf  /tmp/VelkoInstall"}},

    {.name = "InstalledPrintInterfaceHandsTheJobToThePrintProgram",
     .command = kFirst + "mkdir -p /etc/lp/interfaces; ln -s " + kApp +
                "/VelkoPrintvpzz /etc/lp/interfaces/q1;"
                " /etc/lp/interfaces/q1 7 alice 'My title ###x' 2 duplex /dist/isize",
     // Standard output is the printer: the request id goes to lp's log.
     .notOut = {"request id"},
     .err = {"request id is q1-1 (1 file(s))"},
     .contents = {{"/var/spool/Velko/vpzz/q1/1.args",
                   "program=vprvpzztty\nprinter=q1\narg=-dq1\narg=-i\narg=/dist/isize\n"},
                  {"/var/spool/Velko/vpzz/q1/1.args", "env=VPrintTitle=My title \n"},
                  {"/var/spool/Velko/vpzz/q1/1.args", "env=VPrintUser_name=alice\n"},
                  {kApp + "/log/activity.log", "vprvpzztty -dq1 -i /dist/isize\n"}}},

    // Upgrades over an earlier installation made by a first run.
    {.name = "UpgradeInPlace",
     .command = kFirst + "sed -i 's/^VERSION=.*/VERSION=4.20.1/' " + kRecord +
                "; echo 'NOTE=VERSION=abc' >> " + kRecord + "; echo edited > " + kApp +
                "/VelkoPrintvpzz; echo ' LPRng ' > " + kApp +
                "/.vp_cfg; rm /usr/bin/vprint; mkdir -m 755 /var/spool/Velko/vpzz/q9;"
                " chmod 755 /var/spool/Velko/vpzz; ./setup < /a2",
     .answers = {"y\n", "y\n"},
     .notOut = {"pkgadd"},
     // A queue's directory made before, root's alone, is the print subsystem's
     // to write as well.
     .expect = Join(kInstalledInOpt, {{"/usr/bin/vprint", "-"},
                                      {kApp + "/lib/gtk/modules/pango/1.2.0/modules", "d"},
                                      {kApp + "/lib", "d 0755"},
                                      {"/var/spool/Velko/vpzz/q9", "d 0775 root lp"}}),
     .contents = {{kRecord, "VERSION=4.30.33\n"},
                  {kRecord, "NOTE=VERSION=abc\n"},
                  {kRecord, "4.20.1", false},
                  {kApp + "/VelkoPrintvpzz", "edited", false},
                  {kApp + "/.vp_cfg", " V5 "},
                  {"/var/sadm/install/contents", "/opt/Velko/vpzz/vpqadmin f none 0755 root bin"}},
     .log =
         {"/usr/bin/sh -c \"/usr/bin/mkdir -p /opt/Velko/vpzz/lib/gtk/modules/pango/1.2.0/modules",
          "/usr/bin/sh -c \"/usr/bin/mv -f /var/sadm/pkg/ARVTvpzz/pkginfo.tmp "
          "/var/sadm/pkg/ARVTvpzz/pkginfo"}},
    {.name = "UpgradeWithLibMakesNoToolkitDirectories",
     .command = kFirst + "mkdir " + kApp + "/lib; ./setup < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{kApp + "/lib/gtk", "-"}, {kApp + "/vpqadmin", "f"}}},
    {.name = "RelocationToAnotherDirectory",
     .command = kFirst + "./setup install /data < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{kApp, "l /data/Velko/vpzz"},
                {"/data/Velko/vpzz", "d"},
                {"/data/Velko/vpzz/vpqadmin", "f"},
                {"/data/Velko/vpzz/VelkoPrintvpzz", "f"}},
     .contents = {{"/data/Velko/vpzz/VelkoPrintvpzz", "ToolPath=\"/data/Velko/vpzz\""}},
     .log = {"/usr/bin/sh -c \"/usr/bin/mv -f /opt/Velko/vpzz /data/Velko",
             "/usr/bin/sh -c \"/usr/bin/ln  -s /data/Velko/vpzz /opt/Velko/vpzz"}},
    {.name = "RelocationBackToOpt",
     .command =
         "./setup install /data < /a1 > /first.out 2>&1 || exit 98; ./setup install /opt < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{kApp, "d"}, {kApp + "/vpqadmin", "f"}, {"/data/Velko/vpzz", "-"}}},
    // The installation directory names the earlier installation's own place
    // in other words: nothing is moved, and nothing is removed.
    {.name = "RelocationOntoItselfThroughALinkedDirectory",
     .command = "./setup install /srv/data < /a1 > /first.out 2>&1 || exit 98; ./setup install "
                "/data < /a2",
     .answers = {"y\n", "y\n"},
     .prepare = "mkdir -p /srv/data; ln -s /srv/data /data;",
     .expect = {{kApp, "l /srv/data/Velko/vpzz"},
                {"/srv/data/Velko/vpzz/vpqadmin", "f"},
                {"/srv/data/Velko/vpzz/VelkoPrintvpzz", "f"},
                {"/tmp/VelkoInstall", "-"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/rm -rf  /data/Velko/vpzz"}},
    {.name = "RelocationOntoItselfSpelledDifferently",
     .command = "./setup install /data < /a1 > /first.out 2>&1 || exit 98; ./setup install "
                "/data/. < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{kApp, "l /data/Velko/vpzz"},
                {"/data/Velko/vpzz/vpqadmin", "f"},
                {"/data/Velko/vpzz/VelkoPrintvpzz", "f"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/rm -rf  /data/./Velko/vpzz"}},
    {.name = "LinkedInstallationStaysWhereItIs",
     .command = "./setup install /data < /a1 > /first.out 2>&1 || exit 98; ./setup < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{kApp, "l /data/Velko/vpzz"}, {"/data/Velko/vpzz/vpqadmin", "f"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/mv -f /data/Velko/vpzz /data/Velko"}},
    {.name = "RunningProgramQuitAtTheMenu",
     .command = kFirst + "cp /bin/sleep /usr/local/bin/vpqadmin; " +
                sandbox::StartInBackground("/usr/local/bin/vpqadmin", "30") + "./setup < /a2",
     .answers = {"y\n", "y\n2\n"},
     .out = {"The following processes are running.", "vpqadmin (", "Enter a selection:"},
     .expect = {{"/tmp/VelkoInstall", "-"}},
     .notLog = {kCp + "/dist/./disks /tmp/VelkoInstall"}},
    {.name = "RunningProgramMenuAtEndOfInput",
     .command = kFirst + "cp /bin/sleep /usr/local/bin/vpqadmin; " +
                sandbox::StartInBackground("/usr/local/bin/vpqadmin", "30") + "./setup < /a2",
     .answers = {"y\n", "y\n"},
     .out = {"Enter a selection:"},
     .notLog = {kCp + "/dist/./disks /tmp/VelkoInstall"}},
    {.name = "OldDaemonGoOn",
     .command = kFirst + "touch " + kApp + "/VPrintDStop; ./setup < /a2",
     .answers = {"y\n", "y\nY\n\nyes please\n"},
     .out = {"you must delete all your Velko print queues",
             "NOTE: VPrintD is located in <install directory>/Velko/vpzz"},
     .expect = {{kApp + "/vpqadmin", "f"}, {"/tmp/VelkoInstall", "-"}},
     .log = {"/usr/bin/sh -c \"/usr/bin/mv -f /var/sadm/pkg/ARVTvpzz/pkginfo.tmp "
             "/var/sadm/pkg/ARVTvpzz/pkginfo"}},
    {.name = "OldDaemonNoStops",
     .command = kFirst + "touch " + kApp +
                "/VPrintD; mkdir -p /etc/rc2.d; touch /etc/rc2.d/KVelkoPrintD; ./setup < /a2",
     .answers = {"y\n", "y\nno\n"},
     .out = {"Do You want to continue with the installation? [yn] "},
     .expect = {{"/tmp/VelkoInstall", "d"}, {"/etc/rc2.d/KVelkoPrintD", "f"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/uncompress  /tmp/VelkoInstall/Solarisi386Vpzz.tar.Z"}},
    {.name = "OldDaemonAtEndOfInput",
     .command = kFirst + "touch " + kApp + "/VPrintD; ./setup < /a2",
     .answers = {"y\n", "y\n"},
     .expect = {{"/tmp/VelkoInstall", "d"}},
     .notLog = {"/usr/bin/sh -c \"/usr/bin/uncompress  /tmp/VelkoInstall/Solarisi386Vpzz.tar.Z"}},
    {.name = "OldDaemonNRemovesItsBootScripts",
     .command = kFirst + "touch " + kApp +
                "/VPrintD; mkdir -p /etc/rc2.d; touch /etc/rc2.d/KVelkoPrintD "
                "/etc/rc2.d/SVelkoPrintD /etc/rc2.d/S99other; ./setup < /a2",
     .answers = {"y\n", "y\nn\n"},
     .expect = {{"/etc/rc2.d/KVelkoPrintD", "-"},
                {"/etc/rc2.d/SVelkoPrintD", "-"},
                {"/etc/rc2.d/S99other", "f"},
                {"/tmp/VelkoInstall", "-"},
                {kApp + "/vpqadmin", "f"}}},
};

// Makes one test of each row, so a single scenario can be picked with a filter such as
// "Runs/SetupRunTest.EndsAsExpected/FreshIntoOpt".
INSTANTIATE_TEST_SUITE_P(Runs, SetupRunTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             // Replaces the default numbering, which would shift whenever a row is
                             // added. GoogleTest stops the program on a duplicate name or one with
                             // other characters than letters, digits and underscores.
                             return info.param.name;
                         });

// The old daemon's question repeats for every answer it does not know.
TEST(SetupReadiness, QuestionRepeatsUntilKnown) {
    // The first "y" accepts the agreement and the remaining five lines go to the daemon question.
    // "Y", "YES", the empty line and "ja" are not accepted, and "yes" ends the loop. The file
    // VPrintD, touched after the first run, is what makes setup ask at all. The first run answers
    // from /a1 and writes to /first.out, so its output cannot disturb the count.
    Scenario s{.command = kFirst + "touch " + kApp + "/VPrintD; ./setup < /a2",
               .answers = {"y\n", "y\nY\nYES\n\nja\nyes\n"}};
    // Called directly, so none of the list checks of EndsAsExpected apply. What this test requires
    // is stated in the lines below.
    const sandbox::Result r = RunScenario(s);
    SKIP_WITHOUT_SANDBOX(r);
    // Shows that "yes" let the upgrade go on to a normal end. It also rules out a failed first
    // run, which would give 98.
    EXPECT_EQ(r.status, 0);
    // Four unknown answers and one known make five questions. An exact count catches both a
    // wrongly accepted answer, which would give fewer, and a line that is skipped or asked about
    // twice.
    EXPECT_EQ(sandbox::Count(r.out, "Do You want to continue with the installation? [yn] "), 5)
        << r.out;
}

// The search for an earlier installation looks only at /opt/Velko/vpzz.
struct Earlier {
    // Appears in failure messages only. All cases run within a single test, so this is what tells
    // them apart.
    const char* name;
    // Shell text that builds the file tree to be searched. Empty means that /opt/Velko/vpzz does
    // not exist at all.
    const char* prepare;
    const char* result;  // printed by the step, or "" when the program ends
    // Whether /opt/Velko/vpzz is still there after the step, be it a link or a real directory.
    // False covers two situations: nothing was there to begin with, or the link led to no
    // directory and the step removed it.
    bool linkStays;
    int status = 0;
};

// Runs the search alone through the step program, which prints what it found as "result=". Using
// it instead of a whole installation shows the answer directly and leaves the link as the search
// left it, before a later stage of setup could replace it.
TEST(SetupLocate, FindsTheEarlierInstallationThroughTheWellKnownLink) {
    // Grows to 5 + 5 * 61 + 11 = 321 characters, well over the 255 that the error message names.
    // The length is spread over components of 60 characters, because file systems commonly refuse
    // a single name longer than 255 and the directory could then not be made.
    std::string longLink = "/data";
    for (int i = 0; i < 5; ++i) longLink += "/" + std::string(60, 'x');
    longLink += "/Velko/vpzz";
    // The expected result is the base, the link's target without "/Velko/vpzz": /data/Velko/vpzz
    // gives "/data". Relative targets count from /opt/Velko, where the link lies, so
    // "../other/Velko/vpzz" means /opt/other/Velko/vpzz and gives "/opt/other". A link to a file
    // is treated like a dangling one, since an installation must be a directory.
    const Earlier cases[] = {
        {"None", "", "none", false},
        {"RealDirectory", "mkdir -p /opt/Velko/vpzz", "/opt", true},
        {"LinkToADirectory",
         "mkdir -p /data/Velko/vpzz /opt/Velko; ln -s /data/Velko/vpzz /opt/Velko/vpzz", "/data",
         true},
        {"RelativeLink",
         "mkdir -p /data/Velko/vpzz /opt/Velko; ln -s ../../data/Velko/vpzz /opt/Velko/vpzz",
         "/data", true},
        {"RelativeLinkBesideTheMakerDirectory",
         "mkdir -p /opt/other/Velko/vpzz /opt/Velko; ln -s ../other/Velko/vpzz /opt/Velko/vpzz",
         "/opt/other", true},
        {"DanglingLink", "mkdir -p /opt/Velko; ln -s /gone/Velko/vpzz /opt/Velko/vpzz", "none",
         false},
        {"LinkToAFile", "mkdir -p /opt/Velko; touch /f; ln -s /f /opt/Velko/vpzz", "none", false},
    };
    // A new sandbox run for each case, because the step may delete the link and the next case must
    // not find what the previous one left.
    for (const Earlier& c : cases) {
        sandbox::Run run;
        // There is no "set -e" here, unlike in RunScenario. The cases use short commands, and a
        // tree that was not made would show up as a wrong result.
        run.setup = c.prepare;
        run.command = {VELKO_INSTALLER_STEP, "locate"};
        // Asks for the state of this path to be recorded after the run. r.has below answers from
        // that record.
        run.manifest = {kApp};
        const sandbox::Result r = sandbox::Execute(run);
        SKIP_WITHOUT_SANDBOX(r);
        // Finding nothing is a normal answer and not an error, so the "none" cases must end with
        // status 0 too.
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        // The newline makes the comparison exact. Without it an expected "/opt" would also accept
        // "result=/opt/other".
        EXPECT_NE(r.out.find(std::string("result=") + c.result + "\n"), std::string::npos)
            << c.name << r.out;
        // Checks the side effect of the search: useless links have to go, as a later installation
        // needs the name, while a link or directory that leads to an installation must survive
        // being looked at.
        EXPECT_EQ(r.has(kApp), c.linkStays) << c.name;
    }
    // Kept out of the table because this case ends the program with an error instead of printing a
    // result.
    sandbox::Run run;
    // The target directory really exists, so the length is the sole reason left for refusing the
    // link. With "set -e" a directory that could not be made ends the preparation there.
    run.setup =
        "set -e; mkdir -p '" + longLink + "' /opt/Velko; ln -s '" + longLink + "' /opt/Velko/vpzz";
    run.command = {VELKO_INSTALLER_STEP, "locate"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    // An overlong target has to stop the program. Going on with a shortened path would make it
    // look for, and perhaps work on, a different directory.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: link /opt/Velko/vpzz is longer than 255 characters\n"),
              std::string::npos)
        << r.err;
}

// The space check by itself: which directory the small-space test looks at
// when the installation directory is not there yet, and no test at all when
// the work side cannot be measured.
struct SpaceCase {
    const char* name;
    // Appended after the size files have been written, so a case can replace system tools without
    // disturbing that groundwork.
    const char* prepare;
    // The installation base given to the check. It need not exist, which is the point of the cases
    // that name a missing directory.
    const char* target;
    // The size as text, written into the file unchanged. A small value leaves the outcome to the
    // room on the target, and a huge one would be refused on any file system that could be
    // measured.
    const char* isize;
    const char* message;  // "" when the installation fits
};

// Feeds the space check one situation at a time through the step program. The message has to name
// the directory that was examined, so its text shows which one the check settled on when the full
// path to the installation was not there yet.
TEST(SetupSpace, SmallSpaceTestLooksAtTheNearestDirectory) {
    // A df that prints nothing and fails, so the check gets no figures. The doubled backslashes
    // leave "\n" for the shell's printf to turn into line ends. Deleting df first makes the
    // redirection create a new file; if df is a link, its target is not overwritten.
    const std::string failingDf =
        "rm /usr/bin/df; printf '#!/bin/sh\\nexit 1\\n' > /usr/bin/df; chmod 755 /usr/bin/df;";
    // With /small/Velko present the check must name it, otherwise /small. Nothing of /none/x
    // exists, so the search climbs to the root, which has room. In the last case 999999999 could
    // never fit, and the expected pass shows that the test was left out. failingDf is declared
    // before this array because the array keeps a pointer into it.
    const SpaceCase cases[] = {
        {"TargetAlmostFull", "", "/small", "1", "There isn't enough space in /small to perform"},
        {"MakerDirectoryAlmostFull", "mkdir /small/Velko;", "/small", "1",
         "There isn't enough space in /small/Velko to perform"},
        {"NothingThereYetMeansTheRoot", "", "/none/x", "1", ""},
        {"WorkSideCannotBeMeasured", failingDf.c_str(), "/small", "999999999", ""},
    };
    for (const SpaceCase& c : cases) {
        sandbox::Run run;
        // Mounted for all the cases, including those that aim elsewhere. The work directory lies
        // under /tmp, outside this file system, so the two sides are not treated as shared.
        run.tmpfs = {"/small:16k"};
        // The leading std::string makes the additions concatenate; two plain literals or pointers
        // could not be added. /s stands in for the distribution and holds nothing but the two size
        // files, which is all that this step needs.
        run.setup = std::string("set -e; mkdir /s; echo ") + c.isize + " > /s/isize; echo 1 > " +
                    "/s/tsize; " + c.prepare;
        // The step takes its directories from the environment, and env sets them for this one
        // command. The target goes in as a single argument without a shell, so no quoting is
        // needed.
        run.command = {"/usr/bin/env",
                       "VELKO_SETUP=/s",
                       "VELKO_WORK=/tmp/VelkoInstall",
                       std::string("VELKO_TARGET=") + c.target,
                       VELKO_INSTALLER_STEP,
                       "space"};
        const sandbox::Result r = sandbox::Execute(run);
        SKIP_WITHOUT_SANDBOX(r);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        // Compares two truths: "result=0" has to be printed exactly when no message is expected. A
        // refusal without its result fails here, and so does a pass that was meant to be a
        // refusal.
        EXPECT_EQ(r.out.find("result=0\n") != std::string::npos, *c.message == '\0')
            << c.name << r.out;
        // Searching for an empty text always succeeds, so for the cases that fit this line demands
        // nothing and the check above decides alone.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << r.out;
    }
}

// A user other than root is refused by the readiness check, which also tells
// the text menus to leave.
TEST(SetupReadiness, RefusesOtherUsersAndEndsTheTextMenus) {
    // Runs the readiness check directly, without the agreement and the set-up of the work area
    // that a whole run has. It shows the check's return value and the flag, which the output of
    // setup itself does not reveal.
    sandbox::Run run;
    run.setup = "mkdir -p /opt/Velko/vpzz";
    // The sandbox starts the command as root and setpriv gives that up before the step begins.
    // Supplementary groups are cleared as well, so no membership of root's is left to the process.
    run.command = {"setpriv",        "--reuid=65534",      "--regid=65534",
                   "--clear-groups", VELKO_INSTALLER_STEP, "ready"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    // The step program itself ends normally. The refusal is carried by the two values printed
    // below and not by the exit status.
    EXPECT_EQ(r.status, 0) << r.err;
    // Both lines are searched for as one text, so they must follow each other directly and in this
    // order.
    EXPECT_NE(r.out.find("nobody is logged in\nYou must become root to run setup\n"),
              std::string::npos)
        << r.out;
    // This flag is what makes the text menus leave; a result of 0 alone would not show that it was
    // set.
    EXPECT_NE(r.out.find("exitflag=1\n"), std::string::npos) << r.out;
    // Here 0 means "not ready". In the space step the same "result=0" means that the installation
    // fits, so the two must not be read alike.
    EXPECT_NE(r.out.find("result=0\n"), std::string::npos) << r.out;
}

// Every logged command line of a run is in the run log, and each printed one
// progress dot.
TEST(SetupRunLog, EveryLoggedCommandIsInTheLog) {
    // Everything but the name keeps its default: one fresh installation into /opt with the
    // agreement accepted.
    Scenario s{.name = "log"};
    const sandbox::Result r = RunScenario(s);
    SKIP_WITHOUT_SANDBOX(r);
    // Fatal, unlike most checks here, because the counts below mean something only for a run that
    // went through to its end.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.file("/tmp/setup.log");
    // Besides checking the first entry, this guarantees a newline ahead of the first command line,
    // which the counting pattern relies on.
    ASSERT_TRUE(log.starts_with("initializing system\n")) << log.substr(0, 200);
    // The newline in front counts commands at the start of a line only, so a similar text inside a
    // command's arguments adds nothing. The opening entry "initializing system" is not a command
    // and is left out of the count.
    const int logged = sandbox::Count(log, "\n/usr/bin/sh -c \"");
    // The dots after the agreement's question, less the two of the clean-up;
    // the package tool's own output is not made of dots.
    const size_t question = r.out.find("(n)");
    // Must be fatal: substr throws when it is given npos as its start. Cutting the output here
    // also keeps the agreement's own full stops and rows of dots out of the count.
    ASSERT_NE(question, std::string::npos);
    int dots = 0;
    const std::string after = r.out.substr(question);
    // A dot counts if it starts the text, follows another dot, a newline or a space, or stands
    // before another dot. The ".." on a line of its own gives two, while those in "4.30.33" or
    // "setup.log" and the full stop after a word give none. The tests of i == 0 and of i + 1 come
    // first, so neither neighbour is read outside the string.
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] == '.' &&
            (i == 0 || after[i - 1] == '.' || after[i - 1] == '\n' || after[i - 1] == ' ' ||
             (i + 1 < after.size() && after[i + 1] == '.')))
            ++dots;
    // Without a lower bound a run that logged nothing and printed two dots would satisfy the
    // equality below, 0 against 0.
    EXPECT_GE(logged, 20) << log;
    // With 30 logged commands, 32 dots are expected. A command that is logged without a dot, or
    // shows a dot without being logged, upsets the balance.
    EXPECT_EQ(dots - 2, logged) << r.out.substr(question);
}

}  // namespace
