// Tests of the print-subsystem flags file and the interface scripts: the
// scripts are written by the installer inside the sandbox, then started the
// way each print subsystem starts them, and what the package's programs
// received (arguments, variables, standard input, working directory) is
// compared with what each subsystem's case passes on.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "installer_sandbox.h"

namespace {

// Table rows drive three suites, and two single tests stand beside them. Each test fills a
// sandbox::Run, hands it to sandbox::Execute and judges the output, manifest and file contents
// that come back, so no state passes from one test to the next. Interface rows go through RunCall:
// the installer step writes the scripts, the row's flags replace the machine's, the script starts
// a recorder in place of the real program, and /rec.txt is compared with the row. The template,
// flags and banner tests call the installer step directly. The skip check has to come before the
// first assertion, because status 77 means that nothing was run.
const std::string kApp = "/opt/Velko/vpzz";

// Stands in for a package program: records how it was started in /rec.txt
// (one "key=value" a line) and fails as often as /fail-<name> says.
// clang-format off
const std::string kRecorder = R"SH(#!/bin/sh
name=$(basename "$0")
{
    echo "prog=$name"
    echo "cwd=$(pwd)"
    for a in "$@"; do
        echo "arg=$a"
        if [ -f "$a" ]; then echo "file=$(cat "$a")"; fi
    done
    for v in PATH PRINTER VPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies \
             VPrintOption_list VPrintFileSourceDir UserName Title OptList PANGO_RC_FILE DISPLAY; do
        eval "echo \"env:$v=\${$v-unset}\""
    done
    if [ "$READ_STDIN" = 1 ]; then echo "stdin=$(cat)"; fi
} >>/rec.txt
echo "$name out"
echo "$name err" >&2
if [ -s "/fail-$name" ]; then
    n=$(cat "/fail-$name"); echo $((n - 1)) >"/fail-$name"
    [ "$n" -le 0 ] || exit 3
fi
exit 0
)SH";

// clang-format on

struct Call {
    // The rows name these fields with designated initialisers, which C++ accepts only in
    // declaration order. Moving a field here means reordering the rows that name it. A field that
    // a row leaves out takes the default given here.
    std::string name{};
    std::string flags{};                // content of the flags file
    std::string script{};               // VelkoPrintvpzz, v4DriverScript or VelkoVSF
    std::string as{};                   // name the script is started under ("" for itself)
    std::string cwd{};                  // where the subsystem starts it
    std::string env{};                  // variables set for it ("A=b C=d")
    // Pasted unquoted into an sh -c command, so the row does its own quoting: 'two words' in
    // single quotes arrives as one argument, and '' as an empty one.
    std::string args{};                 // its arguments, as shell words
    std::string input{};                // its standard input
    // Repeating a line asks for that many separate occurrences, which is how the retry rows demand
    // several starts.
    std::vector<std::string> want{};    // lines /rec.txt must hold, in order
    std::vector<std::string> absent{};  // lines it must not hold
    std::string prepare{};              // extra shell set-up
    int status = 0;                     // the script's exit status
    // With 2 in /fail-vsf the recorder finds 2, then 1, then 0, and exits 3, 3 and 0, so a script
    // that retries until success makes 3 runs. A value of 0 is a real check that nothing was
    // started, which is why -1 marks the uncounted case.
    int runs = -1;                      // how often a program ran (-1: not counted)
    std::string log{};                  // text the script's standard error must hold
    // An empty string is a real expectation, that the script prints nothing, so the unchecked case
    // needs a marker of its own.
    std::string printed = "-";          // its whole standard output ("-": not checked)
};

// googletest finds this overload by argument-dependent lookup and shows the row's name in its
// messages. Without it the parameter would be printed as a dump of its bytes.
void PrintTo(const Call& c, std::ostream* os) {
    *os << c.name;
}

sandbox::Result RunCall(const Call& c) {
    sandbox::Scratch in;
    sandbox::WriteAll(in.path() / "recorder", kRecorder);
    sandbox::Run run;
    run.copies = {(in.path() / "recorder").string() + ":/recorder"};
    std::string setup = "set -e; mkdir -p " + kApp +
                        " /var/spool/lpd/q1 /var/spool/Velko/vpzz/q1 /job /etc/lp/interfaces;";
    setup += " chmod 755 /recorder; for p in vprvpzztty vpdrv vsf AixInterface; do cp /recorder " +
             kApp + "/$p; done;";
    setup += " echo 'first job' > /job/one; echo 'second job' > /job/two;";
    setup += c.prepare;
    run.setup = setup;
    run.input = c.input;
    std::string invoke = kApp + "/" + c.script;
    if (!c.as.empty()) invoke = "/etc/lp/interfaces/" + c.as;
    std::ostringstream command;
    command << sandbox::ShellWord(VELKO_INSTALLER_STEP) << " scripts /var/spool/Velko >/dev/null 2>&1 || exit 99; ";
    command << "printf '%s' '" << c.flags << "' > " << kApp << "/.vp_cfg; ";
    if (!c.as.empty()) command << "ln -s " << kApp << "/" << c.script << " " << invoke << "; ";
    command << "cd " << (c.cwd.empty() ? "/" : c.cwd)
            << " && env READ_STDIN=" << (c.input.empty() ? "0" : "1") << " " << c.env << " "
            << invoke << " " << c.args << "; echo status=$?";
    run.command = {"/bin/sh", "-c", command.str()};
    run.files = {"/rec.txt", "/var/spool/lpd/q1/vprintvpzz.log"};
    run.manifest = {"/var/spool/Velko/vpzz/q1", "/var/spool/lpd/q1", "/tmp"};
    return sandbox::Execute(run);
}

class InterfaceTest : public testing::TestWithParam<Call> {};

TEST_P(InterfaceTest, PassesTheJobOn) {
    const Call& c = GetParam();
    const sandbox::Result r = RunCall(c);
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("status=" + std::to_string(c.status) + "\n"), std::string::npos)
        << r.out << r.err;
    const std::string rec = r.file("/rec.txt");
    size_t at = 0;
    for (const std::string& line : c.want) {
        size_t found = rec.find(line + "\n", at);
        EXPECT_NE(found, std::string::npos) << "missing, in order: " << line << "\n" << rec;
        if (found != std::string::npos) at = found + line.size();
    }
    for (const std::string& line : c.absent)
        EXPECT_EQ(rec.find(line + "\n"), std::string::npos) << line << "\n" << rec;
    if (c.runs >= 0) {
        EXPECT_EQ(sandbox::Count(rec, "prog="), c.runs) << rec;
    }
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
    if (c.printed != "-") {
        EXPECT_EQ(r.out, c.printed + "status=" + std::to_string(c.status) + "\n");
    }
    // A job stored from standard input does not stay behind.
    for (const auto& [path, entry] : r.entries)
        EXPECT_TRUE(entry.type != "f" || !path.starts_with("/var/spool/Velko/vpzz/q1/")) << path;
}

const std::string kPrint = "VelkoPrintvpzz";
const std::string kDriver = "v4DriverScript";
const std::string kFilter = "VelkoVSF";
// Letters glued to their values. The -e names are relative to the -d directory and split at
// commas, so -eone,two is expected as /var/spool/lpd/q1/one and /var/spool/lpd/q1/two. In the same
// way -Zduplex,a4 becomes -oduplex and -oa4.
const std::string kLprngArgs = "-Pq1 -d/var/spool/lpd/q1 -eone,two -Zduplex,a4 -nalice -hhost1";
// What lpd passes besides, each letter glued to its value.
const std::string kLpdArgs =
    "-Aroot@localhost+59 -CA -D2026-12-18-20:58:48.981 -Ff -Hlocalhost -J/job/one -N/job/one "
    "-Qq1 -aacct -b6 -j059 -l66 -sstatus -t2026-12-18-20:58:48.000 -w80 -x0 -y0";

// The last known word of the flags picks the branch: " LPRng junk CUPS V5 other " must act as V5,
// and so must an empty file. Branches treat the same data differently, so a value cannot be
// carried from row to row: the V5 print row cuts 'Report ###a tail' to "Report ", while the CUPS
// one keeps 'Title ###1' whole. Rows with hostile or odd texts list in absent the arguments that
// would appear if a text were split into words or expanded as a file pattern.
const Call kCalls[] = {
    {.name = "PrintV5",
     .flags = " V5 ",
     .script = kPrint,
     .as = "q1",
     .env = "PATH=/usr/bin:/bin",
     .args = "17 alice 'Report ###a tail' 2 nobanner /job/one",
     .want = {"prog=vprvpzztty", "cwd=" + kApp, "arg=-dq1", "arg=-i", "arg=/job/one",
              "file=first job", "env:PATH=/usr/sbin:/usr/bin", "env:VPrintPrinter=q1",
              "env:VPrintRequest_id=17", "env:VPrintUser_name=alice", "env:VPrintTitle=Report ",
              "env:VPrintCopies=2", "env:VPrintOption_list=nobanner"}},
    {.name = "PrintV5WhenTheFlagsSayNothing",
     .flags = "",
     .script = kPrint,
     .as = "q1",
     .args = "17 alice t 1 '' /job/one /job/two",
     .want = {"prog=vprvpzztty", "arg=-dq1", "arg=-i", "arg=/job/one", "arg=/job/two"}},
    {.name = "PrintLastRecognisedWordWins",
     .flags = " LPRng junk CUPS V5 other ",
     .script = kPrint,
     .as = "q1",
     .args = "17 alice t 1 '' /job/one",
     .want = {"prog=vprvpzztty", "arg=-dq1", "arg=-i"}},
    {.name = "PrintCUPS",
     .flags = " CUPS ",
     .script = kPrint,
     .env = "PRINTER=q1",
     .args = "18 bob 'Title ###1' 1 'media=a4' /job/one",
     .want = {"prog=vprvpzztty", "cwd=" + kApp, "arg=-dq1", "arg=-i", "arg=/job/one",
              "env:VPrintPrinter=q1", "env:VPrintRequest_id=18", "env:VPrintTitle=Title ###1",
              "env:VPrintOption_list=media=a4"}},
    {.name = "PrintBSD",
     .flags = " BSD ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .input = "page one",
     .want = {"prog=vprvpzztty", "cwd=/var/spool/lpd/q1", "arg=-dq1", "arg=-f", "stdin=page one"}},
    {.name = "PrintLPRng",
     .flags = " LPRng ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .args = kLprngArgs,
     .want = {"prog=vprvpzztty", "cwd=" + kApp, "arg=-dq1", "arg=-f", "arg=-oduplex", "arg=-oa4",
              "arg=/var/spool/lpd/q1/one", "arg=/var/spool/lpd/q1/two",
              "env:VPrintFileSourceDir=/var/spool/lpd/q1"}},
    {.name = "PrintLPRngAsLpdCallsIt",
     .flags = " LPRng ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .args = kLpdArgs + " -Pq1 -Zduplex,a4 -d/var/spool/lpd/q1 -edfA1 -f/job/one -hhost1 -nalice acct",
     .want = {"prog=vprvpzztty", "cwd=" + kApp, "arg=-dq1", "arg=-f", "arg=-oduplex", "arg=-oa4",
              "arg=/var/spool/lpd/q1/dfA1", "file=spooled copy", "env:VPrintUser_name=alice",
              "env:VPrintFileSourceDir=/var/spool/lpd/q1"},
     .absent = {"arg=/job/one", "arg=-o"},
     .prepare = "echo 'spooled copy' > /var/spool/lpd/q1/dfA1;"},
    {.name = "PrintLPRngWithoutOptions",
     .flags = " LPRng ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .args = kLpdArgs + " -Pq1 -d/var/spool/lpd/q1 -edfA1 -f/job/one -hhost1 -nalice acct",
     .want = {"prog=vprvpzztty", "arg=-dq1", "arg=-f", "arg=/var/spool/lpd/q1/dfA1",
              "env:VPrintUser_name=alice"},
     .absent = {"arg=-nalice", "arg=-o"},
     .prepare = "echo 'spooled copy' > /var/spool/lpd/q1/dfA1;"},
    {.name = "PrintLPRngEmptyOptionsKeepTheRest",
     .flags = " LPRng ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .args = "-Pq1 -d/var/spool/lpd/q1 -eone -Z -nalice -hhost1",
     .want = {"prog=vprvpzztty", "arg=-dq1", "arg=-f", "arg=/var/spool/lpd/q1/one",
              "env:VPrintUser_name=alice"},
     .absent = {"arg=-o", "arg=-nalice"}},
    {.name = "PrintLPRngFailureReachesLpd",
     .flags = " LPRng ",
     .script = kPrint,
     .cwd = "/var/spool/lpd/q1",
     .args = kLprngArgs,
     .want = {"prog=vprvpzztty"},
     .prepare = "echo 1 > /fail-vprvpzztty;",
     .status = 1,
     .log = "vprvpzztty err"},
    {.name = "PrintV5FailureReachesLp",
     .flags = " V5 ",
     .script = kPrint,
     .as = "q1",
     .args = "17 alice t 1 '' /job/one",
     .want = {"prog=vprvpzztty"},
     .prepare = "echo 1 > /fail-vprvpzztty;",
     .status = 3,
     .log = "vprvpzztty err",
     .printed = ""},
    {.name = "PrintAIX",
     .flags = " AIX ",
     .script = kPrint,
     .args = "-x 'two words' /job/one",
     .want = {"prog=AixInterface", "cwd=" + kApp, "arg=-x", "arg=two words", "arg=/job/one"}},
    {.name = "DriverV5",
     .flags = " V5 ",
     .script = kDriver,
     .as = "q1",
     .args = "19 carol@host 'Title ###x' 3 'a b' /job/one",
     // The title without its tail, one word; the exported Title as it was.
     .want = {"prog=vpdrv", "cwd=" + kApp, "arg=-dq1", "arg=-oCopies=3", "arg=-ucarol", "arg=-t",
              "arg=Title ", "arg=/job/one", "env:PATH=/usr/sbin:/usr/bin:/bin", "env:PRINTER=q1",
              "env:VPrintRequest_id=-o JobID=19", "env:UserName=-ucarol", "env:Title=-t Title -t ",
              "env:OptList=a b", "env:PANGO_RC_FILE=" + kApp + "/lib/gtk/modules/etc/pango/pangorc",
              "env:DISPLAY=:0.0"},
     .absent = {"arg=-t "}},
    {.name = "DriverV5JobTextsStayOneWordEach",
     .flags = " V5 ",
     .script = kDriver,
     .as = "q1",
     .args = "19 'carol x' 'a -dq2 *' 3 '' /job/one",
     .want = {"prog=vpdrv", "arg=-dq1", "arg=-oCopies=3", "arg=-ucarol x", "arg=-t", "arg=a -dq2 *",
              "arg=/job/one"},
     .absent = {"arg=-dq2", "arg=x", "arg=a"}},
    {.name = "DriverCUPS",
     .flags = " CUPS ",
     .script = kDriver,
     .env = "PRINTER=q1 DISPLAY=:5",
     .args = "20 dave '\"My\" Doc' 2 'x y' /job/one",
     .want = {"prog=vpdrv", "cwd=" + kApp, "arg=-dq1", "arg=-oCopies=2", "arg=-u", "arg=dave",
              "arg=-t", "arg=My Doc", "arg=-o", "arg=x", "arg=-o", "arg=y", "arg=/job/one",
              "env:DISPLAY=:5"}},
    {.name = "DriverCUPSJobTextsStayOneWordEach",
     .flags = " CUPS ",
     .script = kDriver,
     .env = "PRINTER=q1",
     .args = "20 'eve -dq3' 'x -dq2' 1 'a' /job/one",
     .want = {"prog=vpdrv", "arg=-dq1", "arg=-u", "arg=eve -dq3", "arg=-t", "arg=x -dq2", "arg=-o",
              "arg=a", "arg=/job/one"},
     .absent = {"arg=-dq2", "arg=-dq3"}},
    {.name = "DriverCUPSOptionsAreNoFilePatterns",
     .flags = " CUPS ",
     .script = kDriver,
     .env = "PRINTER=q1",
     .args = "20 dave t 1 'a *' /job/one",
     .want = {"prog=vpdrv", "arg=-o", "arg=a", "arg=-o", "arg=*", "arg=/job/one"},
     .absent = {"arg=AixInterface"}},
    {.name = "DriverCUPSWithoutOptions",
     .flags = " CUPS ",
     .script = kDriver,
     .env = "PRINTER=q1",
     .args = "20 dave t 1 '' /job/one",
     .want = {"prog=vpdrv", "arg=-t", "arg=t", "arg=/job/one"},
     .absent = {"arg=-o"}},
    {.name = "DriverLPRng",
     .flags = " LPRng ",
     .script = kDriver,
     .cwd = "/var/spool/lpd/q1",
     .args = kLprngArgs,
     .want = {"prog=vpdrv", "cwd=" + kApp, "arg=-dq1", "arg=-oduplex", "arg=-oa4",
              "arg=/var/spool/lpd/q1/one", "arg=/var/spool/lpd/q1/two",
              "env:VPrintFileSourceDir=/var/spool/lpd/q1"}},
    {.name = "DriverLPRngAsLpdCallsIt",
     .flags = " LPRng ",
     .script = kDriver,
     .cwd = "/var/spool/lpd/q1",
     .args = kLpdArgs + " -Pq1 -d/var/spool/lpd/q1 -edfA1 -f/job/one -hhost1 -nalice acct",
     .want = {"prog=vpdrv", "arg=-dq1", "arg=/var/spool/lpd/q1/dfA1", "file=spooled copy",
              "env:UserName=-u alice"},
     .absent = {"arg=/job/one", "arg=-o"},
     .prepare = "echo 'spooled copy' > /var/spool/lpd/q1/dfA1;"},
    {.name = "DriverCUPSFailureReachesCups",
     .flags = " CUPS ",
     .script = kDriver,
     .env = "PRINTER=q1",
     .args = "20 dave t 1 '' /job/one",
     .want = {"prog=vpdrv"},
     .prepare = "echo 1 > /fail-vpdrv;",
     .status = 3,
     .log = "vpdrv err",
     .printed = ""},
    {.name = "DriverV5OnSunOSWithoutOptions",
     .flags = " V5 ",
     .script = kDriver,
     .as = "q1",
     .args = "19 carol t 1 '' /job/one",
     .want = {"prog=vpdrv", "arg=-dq1", "arg=-t", "arg=t", "arg=/job/one"},
     .absent = {"arg=-o"},
     .prepare = "printf '#!/bin/sh\\necho SunOS\\n' > /usr/sbin/uname; chmod 755 /usr/sbin/uname;"},
    {.name = "DriverV5OnSunOSWithOptions",
     .flags = " V5 ",
     .script = kDriver,
     .as = "q1",
     .args = "19 carol t 1 'a b' /job/one",
     .want = {"prog=vpdrv", "arg=-oa", "arg=-ob", "arg=/job/one"},
     .absent = {"arg=-o"},
     .prepare = "printf '#!/bin/sh\\necho SunOS\\n' > /usr/sbin/uname; chmod 755 /usr/sbin/uname;"},
    {.name = "DriverBSDAsLPRng",
     .flags = " BSD ",
     .script = kDriver,
     .cwd = "/var/spool/lpd/q1",
     .args = kLprngArgs,
     .want = {"prog=vpdrv", "arg=-dq1", "arg=-oduplex"}},
    {.name = "DriverAIX",
     .flags = " AIX ",
     .script = kDriver,
     .args = "queue1 /job/one",
     .want = {"prog=vpdrv", "cwd=" + kApp, "arg=-f", "arg=AIX", "arg=queue1", "arg=/job/one",
              "env:PANGO_RC_FILE=" + kApp + "/lib/gtk/modules/etc/pango/pangorc"}},
    {.name = "FilterV5",
     .flags = " V5 ",
     .script = kFilter,
     .as = "q1",
     .args = "21 erin 'T ###x' 1 opts /job/one",
     .want = {"prog=vsf", "cwd=" + kApp, "arg=/job/one", "file=first job", "env:VPrintPrinter=q1",
              "env:VPrintTitle=T ###x"}},
    {.name = "FilterCUPS",
     .flags = " CUPS ",
     .script = kFilter,
     .env = "PRINTER=q1",
     .args = "22 fred t 1 opts /job/two",
     .want = {"prog=vsf", "arg=/job/two", "file=second job", "env:VPrintPrinter=q1"}},
    {.name = "FilterBSDStoresTheJobInTheSpool",
     .flags = " BSD ",
     .script = kFilter,
     .cwd = "/var/spool/lpd/q1",
     .input = "bsd data",
     .want = {"prog=vsf", "cwd=/var/spool/lpd/q1", "file=bsd data"}},
    {.name = "FilterBSDJobThatCannotBeStoredIsNotPrinted",
     .flags = " BSD ",
     .script = kFilter,
     .cwd = "/var/spool/lpd/q1",
     .input = "bsd data",
     .want = {},
     .prepare = "rm -r /var/spool/Velko/vpzz/q1;",
     .status = 1,
     .runs = 0},
    {.name = "FilterLPRngJobThatCannotBeStoredIsNotPrinted",
     .flags = " LPRng ",
     .script = kFilter,
     .cwd = "/job",
     .args = "-Pq1 -d/var/spool/none/q1 '-f(stdin)'",
     .input = "piped data",
     .want = {},
     .status = 1,
     .runs = 0},
    {.name = "FilterLPRngPrintsTheSpooledDataNotTheUsersName",
     .flags = " LPRng ",
     .script = kFilter,
     .cwd = "/var/spool/lpd/q1",
     .args = kLpdArgs + " -Zfoo=1 -d/var/spool/lpd/q1 -edfA1 '-f/job/one' -nalice acct",
     .want = {"prog=vsf", "cwd=/var/spool/lpd/q1", "arg=/var/spool/lpd/q1/dfA1",
              "file=spooled copy"},
     .absent = {"arg=/job/one", "arg=oo=1"},
     .prepare = "echo 'spooled copy' > /var/spool/lpd/q1/dfA1;"},
    {.name = "FilterLPRngStandardInput",
     .flags = " LPRng ",
     .script = kFilter,
     .cwd = "/job",
     .args = "-Pq1 -d/var/spool/Velko/vpzz/q1 -fone '-f(STDIN)'",
     .input = "piped data",
     .want = {"prog=vsf", "file=piped data"},
     .absent = {"arg=one"}},
    {.name = "FilterAIXRetriesUntilDone",
     .flags = " AIX ",
     .script = kFilter,
     .args = "/job/one",
     .want = {"prog=vsf", "arg=/job/one", "prog=vsf", "arg=/job/one", "prog=vsf", "arg=/job/one"},
     .prepare = "echo 2 > /fail-vsf;",
     .runs = 3},
    {.name = "FilterRetryPrintsOneCopy",
     .flags = " CUPS ",
     .script = kFilter,
     .env = "PRINTER=q1",
     .args = "22 fred t 1 opts",
     .input = "cups data",
     .want = {"prog=vsf", "file=cups data", "prog=vsf", "file=cups data", "prog=vsf",
              "file=cups data"},
     .prepare = "echo 2 > /fail-vsf;",
     .runs = 3,
     .printed = "vsf out\n"},
    {.name = "FilterGivesUpAfterTenFailures",
     .flags = " V5 ",
     .script = kFilter,
     .as = "q1",
     .args = "21 erin t 1 opts /job/one",
     .want = {"prog=vsf", "arg=/job/one"},
     .prepare = "echo 100 > /fail-vsf;",
     .status = 3,
     .runs = 10},
    {.name = "FilterStopsWhenTheProgramCannotRun",
     .flags = " AIX ",
     .script = kFilter,
     .args = "/job/one",
     .want = {},
     .prepare = "rm /opt/Velko/vpzz/vsf;",
     .status = 127},
};

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// consist of letters, digits and underscores, or googletest refuses it.
INSTANTIATE_TEST_SUITE_P(Subsystems, InterfaceTest, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<Call>& info) { return info.param.name; });

// Uses RunCall with a row made on the spot, since the interface suite does not look at the queue
// log. The BSD branch starts in the queue's directory, and the log is expected there.
TEST(InterfaceBsdLog, BothStreamsOfThePrintProgramReachTheQueueLog) {
    const sandbox::Result r = RunCall({.name = "log",
                                       .flags = " BSD ",
                                       .script = kPrint,
                                       .cwd = "/var/spool/lpd/q1",
                                       .input = "x",
                                       .want = {}});
    SKIP_WITHOUT_SANDBOX(r);
    const std::string log = r.file("/var/spool/lpd/q1/vprintvpzz.log");
    // The recorder writes "NAME out" to standard output and "NAME err" to standard error, so
    // finding both lines proves that both streams were redirected. A log that was never created
    // reads as empty and fails here.
    EXPECT_NE(log.find("vprvpzztty out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("vprvpzztty err\n"), std::string::npos) << log;
}

// A template is filled place by place, never used as a format: one whose
// places and values differ in number, or with another '%', writes nothing.
struct Fill {
    std::string name{};
    std::string tmpl{};
    // Compared with the end of the file, so the banner, which changes with the year, need not be
    // known.
    std::string body{};  // what follows the banner; "" when refused
};

void PrintTo(const Fill& f, std::ostream* os) {
    *os << f.name;
}

class TemplateTest : public testing::TestWithParam<Fill> {};

// The step exits with 0 whether it filled the template or refused it, and tells the two apart by
// result=1 or result=0 on its output. A refusal must also be reported on standard error and leave
// no file.
TEST_P(TemplateTest, IsFilledPlaceByPlace) {
    const Fill& f = GetParam();
    sandbox::Run run;
    run.setup = "mkdir -p " + kApp;
    // Passed as an argument vector without a shell, so quotes, newlines and percent signs of the
    // template reach the step unchanged.
    run.command = {VELKO_INSTALLER_STEP, "driver", "/tmp/script", f.tmpl};
    run.files = {"/tmp/script"};
    // Result::has knows just the paths that were listed. Without this entry the check that a
    // refused script was not written would pass even if the file were there.
    run.manifest = {"/tmp/script"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.err;
    if (f.body.empty()) {
        EXPECT_NE(r.out.find("result=0"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("ERROR: the template of /tmp/script does not fit its values"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(r.has("/tmp/script"));
    } else {
        EXPECT_NE(r.out.find("result=1"), std::string::npos) << r.out << r.err;
        const std::string text = r.file("/tmp/script");
        // Guards the subtraction below: with a text shorter than the body the unsigned difference
        // would wrap round and substr would throw.
        ASSERT_GE(text.size(), f.body.size()) << text;
        EXPECT_EQ(text.substr(text.size() - f.body.size()), f.body);
    }
}

// Two values are filled in, the application directory and "v". So "%s %s 100%%\n" must give
// "/opt/Velko/vpzz v 100%\n", whereas one or three places, a %d or a lone percent sign at the end
// must be refused.
const Fill kFills[] = {
    {"BothPlaces", "A=\"%s\" B=%s\n", "A=\"" + kApp + "\" B=v\n"},
    {"LiteralPercent", "%s %s 100%%\n", kApp + " v 100%\n"},
    {"PlaceTooMany", "%s %s %s\n", ""},
    {"PlaceTooFew", "%s\n", ""},
    {"OtherConversion", "%s %s %d\n", ""},
    {"PercentAtTheEnd", "%s %s %", ""},
};

INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest, testing::ValuesIn(kFills),
                         [](const testing::TestParamInfo<Fill>& info) { return info.param.name; });

// The flags file names the print subsystem the machine runs.
struct Machine {
    std::string name{};
    std::string prepare{};  // what the machine runs
    std::string flags{};    // the flags file's whole content
    // Also false where something else already occupies the link's path, since an existing entry
    // has to be kept.
    bool linked = false;    // the print interface linked into printconf
};

void PrintTo(const Machine& m, std::ostream* os) {
    *os << m.name;
}

class FlagsTest : public testing::TestWithParam<Machine> {};

const std::string kLprngLpd =
    "printf '#!/bin/sh\\necho \"lpd (LPRng) 3.8.28\"\\n' > /usr/sbin/lpd; chmod 755 /usr/sbin/lpd;";
const std::string kOtherLpd =
    "printf '#!/bin/sh\\necho \"lpd: unknown option\"\\n' > /usr/sbin/lpd; chmod 755 "
    "/usr/sbin/lpd;";
const std::string kPrintconf = "/usr/share/printconf/util";

TEST_P(FlagsTest, SaysWhichSubsystemRuns) {
    const Machine& m = GetParam();
    sandbox::Run run;
    run.setup = "set -e; mkdir -p " + kApp + "; rm -f /usr/sbin/lpd /usr/bin/lpd;" + m.prepare;
    run.command = {"/bin/sh", "-c",
                   "if [ -x /usr/local/bin/cupsd ]; then " +
                       sandbox::StartInBackground("/usr/local/bin/cupsd", "30") + "fi; " +
                       sandbox::ShellWord(VELKO_INSTALLER_STEP) + " flags && " +
                       sandbox::ShellWord(VELKO_INSTALLER_STEP) + " scripts /var/spool/Velko"};
    run.files = {kApp + "/.vp_cfg"};
    run.manifest = {kApp + "/.vp_cfg", kPrintconf + "/VelkoPrintvpzz"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.file(kApp + "/.vp_cfg"), m.flags);
    EXPECT_EQ(r.at(kApp + "/.vp_cfg").mode, "0644");
    const sandbox::Entry& link = r.at(kPrintconf + "/VelkoPrintvpzz");
    EXPECT_EQ(link.target == kApp + "/VelkoPrintvpzz", m.linked) << link.type << " " << link.target;
}

// V5 is the answer when neither LPRng nor CUPS is found, and CUPS goes first when both are there.
// The link is expected just where the printconf directory exists and the name in it is free.
const Machine kMachines[] = {
    {"NeitherLprngNorCups", "", " V5 ", false},
    {"LpdThatIsNotLprng", kOtherLpd, " V5 ", false},
    {"Lprng", kLprngLpd, " LPRng ", false},
    {"LprngWithPrintconf", kLprngLpd + "mkdir -p " + kPrintconf + ";", " LPRng ", true},
    {"LprngWithPrintconfEntryKept",
     kLprngLpd + "mkdir -p " + kPrintconf + "; echo mine > " + kPrintconf + "/VelkoPrintvpzz;",
     " LPRng ", false},
    {"CupsWinsOverLprng", kLprngLpd + "cp /bin/sleep /usr/local/bin/cupsd;", " CUPS ", false},
    {"Cups", "cp /bin/sleep /usr/local/bin/cupsd;", " CUPS ", false},
};

INSTANTIATE_TEST_SUITE_P(Machines, FlagsTest, testing::ValuesIn(kMachines),
                         [](const testing::TestParamInfo<Machine>& info) {
                             return info.param.name;
                         });

// Checks the head of the three scripts in their written form: the interpreter line, five banner
// lines of equal width and a blank line. The body below is left to the interface suite.
TEST(ScriptBanner, FiveFramedLinesWithTheYearOfTheRun) {
    sandbox::Run run;
    run.setup = "mkdir -p " + kApp;
    run.command = {VELKO_INSTALLER_STEP, "scripts", "/var/spool/Velko"};
    run.files = {kApp + "/" + kPrint, kApp + "/" + kDriver, kApp + "/" + kFilter};
    // The mode check looks the scripts up by their full paths, so it relies on the manifest
    // listing what lies in a directory it is given.
    run.manifest = {kApp};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.err;
    std::time_t now = std::time(nullptr);
    // tm_year counts from 1900, so 125 gives 2025.
    const std::string year = std::to_string(std::localtime(&now)->tm_year + 1900);
    for (const std::string& name : {kPrint, kDriver, kFilter}) {
        EXPECT_EQ(r.at(kApp + "/" + name).mode, "0755") << name;
        std::istringstream text(r.file(kApp + "/" + name));
        std::vector<std::string> lines;
        // Seven lines are enough for the head. A shorter script ends the loop early, and the
        // ASSERT that follows then keeps the indexes 0 to 6 from running past the vector.
        for (std::string line; std::getline(text, line) && lines.size() < 7;) lines.push_back(line);
        ASSERT_EQ(lines.size(), 7u) << name;
        EXPECT_EQ(lines[0], "#!/bin/sh");
        for (int i = 1; i <= 5; ++i) {
            // The fixed width keeps the right-hand frame aligned, so a year or name of another
            // length must be made up for by padding.
            EXPECT_EQ(lines[i].size(), 63u) << name << " line " << i;
            EXPECT_TRUE(lines[i].starts_with("##") && lines[i].ends_with("##")) << lines[i];
        }
        EXPECT_EQ(lines[1], std::string(63, '#'));
        EXPECT_NE(lines[3].find(year), std::string::npos) << lines[3];
        EXPECT_NE(lines[3].find("Velko"), std::string::npos) << lines[3];
        EXPECT_EQ(lines[6], "");
    }
}

}  // namespace
