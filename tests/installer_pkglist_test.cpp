// Tests of the package list interpreter: each scenario runs ProcessPkgList on
// a list of its own inside the sandbox, with the work area /w and the
// application directory /opt/Velko/vpzz, and checks what it left behind.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "installer_sandbox.h"

namespace {

using sandbox::Content;
using sandbox::Expect;

// Defined ahead of the tables below because their initialisers build paths from it, and objects in
// one file are initialised in order of definition. The shell set-up and several expected messages
// spell the same path out as text, so a change here has to be made there too.
const std::string kApp = "/opt/Velko/vpzz";

// The defaults let a scenario name just the fields in which it differs. Designated initialisers
// must follow the order of declaration, so moving a field here stops the table from compiling.
struct Scenario {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    std::string name{};
    // Lengths matter in two scenarios. "c d mode 640 colour " is 20 characters, so 490 more make
    // exactly 510 and the line is obeyed; 491 make 511 and e is not copied. In the overlong one 13
    // + 600 = 613, and none of the remainder may be taken for a line of its own.
    std::string list{};               // pkg.list
    // Appended to the common set-up, so it runs in /w under set -e with the sample files already
    // made. The pipe scenario removes pkg.list here, which relies on the list having been copied
    // in before the set-up runs.
    std::string prepare{};            // extra shell set-up inside
    // Each entry pairs a path with its type and, where it matters, mode, owner and group. "-"
    // stands for a path that must not exist.
    std::vector<Expect> expect{};     // manifest checks
    // A value may be a piece of the file: "for a in" is one line's beginning in prog, and shows
    // there that the launcher did not write through the link onto the program.
    std::vector<Content> contents{};  // file content checks
    std::string input{};              // standard input
    // Compared just when status is 0. The scenarios below all leave it at 0; a result of 1 is
    // covered by CheckPsTest.
    int result = 0;                   // ProcessPkgList's result
    int status = 0;                   // exit status of the step
    // Used where the installed file has to be run to be judged, as the launchers are: prog prints
    // its arguments and its directory, which afterOut then looks for.
    std::string after{};              // shell run after the step; its output is checked
    std::string afterOut{};
    std::string err{};  // a part of the standard error           // a part that output must hold
    // Mount point and size. "/opt:64k" gives 65536 bytes, so copying the 200000 bytes of big must
    // run out of space part of the way.
    std::vector<std::string> tmpfs{};  // small file systems
};

// Test names say what a scenario is; its bytes say nothing.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// The release tests compare against the running kernel, so their lists are built from this text
// instead of a fixed version.
std::string Release() {
    struct utsname system;
    uname(&system);
    return system.release;
}

// Builds the list and the sample files, runs the step once and returns what the sandbox recorded.
// It judges nothing itself, which leaves skipping and checking to the test body.
sandbox::Result RunScenario(const Scenario& s) {
    // Has to stay in scope until Execute returns, because run.copies names a file under its path.
    sandbox::Scratch in;
    sandbox::WriteAll(in.path() / "pkg.list", s.list);
    sandbox::Run run;
    run.copies = {(in.path() / "pkg.list").string() + ":/w/pkg.list"};
    // With set -e a failing command ends the set-up at once instead of leaving a half-made
    // fixture. Each sample file holds its own name, so "file a" in the target proves that a was
    // copied. lib/x gets an explicit 644 so that the expected mode does not hang on the umask. The
    // doubled backslashes reach the shell as \n for printf to expand.
    run.setup =
        "set -e; mkdir -p /w/lib /w/share /opt/Velko/vpzz /srv/dst; cd /w;"
        " for f in libfoo.so a b c1 d e f g h x file1 f3 libnew.so; do echo \"file $f\" > $f; done;"
        " echo 'lib file' > lib/x; chmod 644 lib/x; echo shared > share/s;"
        " printf 'keep OLD\\nOLD again\\n' > tool.sh;"
        " printf '#!/bin/sh\\nfor a in \"$@\"; do echo \"arg[$a]\"; done\\npwd\\n' > prog; chmod "
        "755 prog;"
        " printf 'a b\\nx\\n' > t2.txt;" +
        s.prepare;
    run.input = s.input;
    run.tmpfs = s.tmpfs;
    // The "." is the directory argument, which is why the expected messages name /w/./pkg.list and
    // not /w/pkg.list.
    std::string command = sandbox::ShellWord(VELKO_INSTALLER_STEP) + " pkglist .";
    // Joined with ";" and not "&&", so the extra commands run even when the step failed. $? has to
    // be echoed first, since the next command overwrites it.
    if (!s.after.empty()) command += "; echo status=$?; " + s.after;
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", "/bin/sh", "-c", command};
    // CheckLeft gets the same three arguments after the run. Change both calls together, or the
    // check looks for paths that were not asked for here.
    sandbox::Want(run, s.expect, s.contents, sandbox::Canaries({""}));
    // The closing loop of the test looks for leftover /tmp/setup.*.tmp files among the recorded
    // entries, so it needs /tmp recorded whatever the scenario expects.
    run.manifest.push_back("/tmp");
    // Differs from the work area on purpose of the check: relative names in a list must be found
    // through VELKO_WORK, not through the current directory.
    run.cwd = "/";
    return sandbox::Execute(run);
}

class PkgListTest : public testing::TestWithParam<Scenario> {};

// A scenario without after is judged by the exit status itself. With after, the shell's status
// belongs to the last extra command, so the step's own is read from the echoed "status=" text.
TEST_P(PkgListTest, LeavesWhatTheListSays) {
    const Scenario& s = GetParam();
    const sandbox::Result r = RunScenario(s);
    // Comes before the checks, which mean nothing for a run that did not take place.
    SKIP_WITHOUT_SANDBOX(r);
    if (s.after.empty()) {
        EXPECT_EQ(r.status, s.status) << r.out << r.err;
    } else {
        EXPECT_NE(r.out.find("status=" + std::to_string(s.status)), std::string::npos)
            << r.out << r.err;
        EXPECT_NE(r.out.find(s.afterOut), std::string::npos) << r.out << r.err;
    }
    // A step that ends with an error exits before its result is printed, so there is nothing to
    // compare.
    if (s.status == 0) {
        EXPECT_NE(r.out.find("result=" + std::to_string(s.result)), std::string::npos) << r.out;
    }
    sandbox::CheckLeft(r, s.expect, s.contents, sandbox::Canaries({""}));
    // With err left empty this passes for whatever was written, because find of an empty string
    // returns 0. An unexpected warning therefore fails no scenario.
    EXPECT_NE(r.err.find(s.err), std::string::npos) << r.err;
    // The stream editor's temporary never stays behind.
    for (const auto& [path, entry] : r.entries)
        EXPECT_FALSE(entry.type == "f" && path.starts_with("/tmp/setup.") && path.ends_with(".tmp"))
            << path;
}

// Must stay above kScenarios, whose lists join it in while they are initialised.
const std::string kRelease = Release();

// Order within a list is part of many cases: a line that fails comes before "c a", so a missing a
// proves that the list ended there. For the release cases take 6.1.0: ">=", "=" and "<=" hold and
// copy a, c1 and e, while "<" and ">" do not. "v > 0" holds because "6" sorts after "0".
const Scenario kScenarios[] = {
    {.name = "CopyWithModeOwnerGroup",
     .list = "c libfoo.so mode 755 owner bin group bin\n",
     .expect = {{kApp + "/libfoo.so", "f 0755 bin bin"}}},
    {.name = "SymbolicModesAsChmodReadsThem",
     .list = "c a mode -w\nc b mode u=rx,go=\n",
     .expect = {{kApp + "/a", "f 0444"}, {kApp + "/b", "f 0500"}}},
    {.name = "DirCopiesTreeAndSetsModeOnTopOnly",
     .list = "dir lib mode 700\n",
     .expect = {{kApp + "/lib", "d 0700"}, {kApp + "/lib/x", "f 0644"}}},
    {.name = "CommentNeedsItsOwnWord",
     .list = "# c a\n#c b\n",
     .expect = {{kApp + "/a", "-"}, {kApp + "/b", "f"}}},
    {.name = "ReleaseTestComparesText",
     .list = "v >= " + kRelease + " c a\nv < " + kRelease + " c b\nv = " + kRelease +
             " c c1\nv > " + kRelease + " c d\nv <= " + kRelease + " c e\nv ~ " + kRelease +
             " c f\nv > 0 c g\nv < 10 c h\nv >= 5.10\n"
             // Two operators joined are no operator, though "<" would hold.
             "v <,<= ~ c f3\n",
     .expect = {{kApp + "/a", "f"},
                {kApp + "/b", "-"},
                {kApp + "/c1", "f"},
                {kApp + "/d", "-"},
                {kApp + "/e", "f"},
                {kApp + "/f", "-"},
                {kApp + "/g", "f"},
                // "10" sorts before the release's first digit, as "5.10" before "5.9".
                {kApp + "/h", "-"},
                {kApp + "/f3", "-"}}},
    {.name = "ReleaseTestRunsTheCommandWithItsAttributes",
     .list = "v >= 0 c libnew.so mode 600\n",
     .expect = {{kApp + "/libnew.so", "f 0600"}}},
    {.name = "MarkedFileGetsAttributesOnlyWhenPresent",
     .list = "m bin/tool mode 4755\nm missing mode 777\ns bin/other mode 700\n",
     .prepare =
         "mkdir -p /opt/Velko/vpzz/bin; touch /opt/Velko/vpzz/bin/tool /opt/Velko/vpzz/bin/other;",
     .expect = {{kApp + "/bin/tool", "f 4755"},
                {kApp + "/missing", "-"},
                {kApp + "/bin/other", "f 0700"}}},
    {.name = "NewDirIsMadeOnceWithAttributes",
     .list = "newdir logs mode 777\nnewdir old mode 777\n",
     .prepare = "mkdir -m 700 /opt/Velko/vpzz/old;",
     .expect = {{kApp + "/logs", "d 0777"}, {kApp + "/old", "d 0700"}}},
    {.name = "TouchThenRename",
     .list = "t settings name settings.cfg\n",
     .expect = {{kApp + "/settings", "-"}, {kApp + "/settings.cfg", "f"}}},
    {.name = "LinkPointsAtTheInstalledFile",
     .list = "c prog link /usr/bin/velko-prog-link\n",
     .expect = {{"/usr/bin/velko-prog-link", "l /opt/Velko/vpzz/prog"}}},
    // An installation made again after its directory was removed finds the
    // links of the earlier one.
    {.name = "EarlierLinkKeptDanglingLinkReplaced",
     .list = "c prog link /usr/bin/velko-prog-link\nc a link /usr/bin/velko-a-link\n",
     .prepare = "ln -s /opt/Velko/vpzz/prog /usr/bin/velko-prog-link;"
                " ln -s /gone/a /usr/bin/velko-a-link;",
     .expect = {{"/usr/bin/velko-prog-link", "l /opt/Velko/vpzz/prog"},
                {"/usr/bin/velko-a-link", "l /opt/Velko/vpzz/a"}}},
    {.name = "LinkNeverReplacesAnotherEntry",
     .list = "c prog link /usr/bin/velko-prog-link\n",
     .prepare = "echo mine > /usr/bin/velko-prog-link;",
     .expect = {{"/usr/bin/velko-prog-link", "f"}},
     .contents = {{"/usr/bin/velko-prog-link", "mine\n"}},
     .status = 1},
    {.name = "UnknownWordCopiesAndUnknownKeyIsSkipped",
     .list = "x file1 colour red mode 600\n",
     .expect = {{kApp + "/file1", "f 0600"}}},
    {.name = "DirToCopiesTreeElsewhere",
     .list = "dirto share /srv/dst\n",
     .expect = {{"/srv/dst/share/s", "f"}, {kApp + "/share", "-"}}},
    // A copy replaces what an unfinished run left (and its temporary) whole;
    // a tree merges into a directory that is there; a file never goes into
    // a directory of its name.
    {.name = "CopiesReplaceWholeAndTreesMerge",
     .list = "c a\ndir lib\nc b name lib/b\n",
     .prepare = "mkdir -p /opt/Velko/vpzz/lib; echo cut > /opt/Velko/vpzz/a; echo old > "
                "/opt/Velko/vpzz/a.vpzz-new; echo own > /opt/Velko/vpzz/lib/own;",
     .expect = {{kApp + "/a.vpzz-new", "-"}, {kApp + "/lib/own", "f"}, {kApp + "/lib/x", "f"},
                {kApp + "/lib/b", "f"}},
     .contents = {{kApp + "/a", "file a\n"}}},
    {.name = "FileCopyOntoADirectoryFails",
     .list = "c a\n",
     .prepare = "mkdir -p /opt/Velko/vpzz/a/in;",
     .expect = {{kApp + "/a/in", "d"}, {kApp + "/a/a.vpzz-new", "-"}, {kApp + "/a.vpzz-new", "-"}},
     .status = 1,
     .err = "ERROR: couldn't copy /w/./a to /opt/Velko/vpzz: /opt/Velko/vpzz/a is a directory\n"},
    {.name = "TabIsPartOfTheWord", .list = "c\tx\nc\n\n", .expect = {{kApp + "/x", "-"}}},
    {.name = "EmptyListDoesNothing", .list = ""},
    {.name = "SedFirstPairTakesTheRestOfTheLine",
     .list = "c tool.sh sed -e s/OLD/NEW/g\nc t2.txt sed -e \"s/a b/c d/\"\n",
     .expect = {{kApp + "/tool.sh", "f"}},
     .contents = {{kApp + "/tool.sh", "keep NEW\nNEW again\n"}, {kApp + "/t2.txt", "c d\nx\n"}}},
    {.name = "SedEditKeepsTheFilesModeAndOwner",
     .list = "c tool.sh sed -e s/OLD/NEW/g\n",
     .prepare = "chmod 700 /w/tool.sh; chgrp bin /w/tool.sh;",
     .expect = {{kApp + "/tool.sh", "f 0700 root bin"}},
     .contents = {{kApp + "/tool.sh", "keep NEW\nNEW again\n"}}},
    {.name = "SedTemporaryIsNeverAPlantedFile",
     .list = "c tool.sh sed -e s/OLD/NEW/\n",
     .prepare = "echo victim > /srv/victim; ln -s /srv/victim /tmp/setup.tmp;"
                " for s in a b c; do ln -s /srv/victim /tmp/setup.$s.tmp; done;",
     .expect = {{"/tmp/setup.tmp", "l /srv/victim"}},
     .contents = {{"/srv/victim", "victim\n"}, {kApp + "/tool.sh", "keep NEW\nNEW again\n"}}},
    {.name = "SedInALaterPairTakesOneWord",
     .list = "c a mode 755 sed -e s/x/y/\n",
     .expect = {{kApp + "/a", "f 0755"}},
     .status = 1},
    {.name = "LauncherPassesTheCallersArguments",
     .list = "c prog bat velko-test-prog\n",
     .expect = {{"/usr/bin/velko-test-prog", "f 0755"}},
     .contents = {{"/usr/bin/velko-test-prog", "cd \"/opt/Velko/vpzz\""}},
     .after = "cd / && /usr/bin/velko-test-prog one 'two words' '*'",
     .afterOut = "arg[one]\narg[two words]\narg[*]\n/opt/Velko/vpzz\n"},
    {.name = "LauncherReplacesALinkInItsPlace",
     .list = "c prog bat velko-test-prog2\n",
     .prepare = "ln -s /opt/Velko/vpzz/prog /usr/bin/velko-test-prog2;",
     .expect = {{"/usr/bin/velko-test-prog2", "f 0755"}},
     .contents = {{kApp + "/prog", "for a in"}},
     .after = "cd / && timeout 10 /usr/bin/velko-test-prog2 x",
     .afterOut = "arg[x]\n/opt/Velko/vpzz\n"},
    {.name = "HostileNamesAreOneArgumentEach",
     .list = "c $(touch${IFS}/canary1)\nc a;touch${IFS}/canary2\nc `touch${IFS}/canary3`\n"
             "c a|touch${IFS}/canary4\nc b link /tmp/l;touch${IFS}canary5\nc e name "
             "e2&touch${IFS}canary6\n",
     .prepare = "for d in '$(touch${IFS}' 'a;touch${IFS}' '`touch${IFS}' 'a|touch${IFS}'; do "
                "mkdir \"$d\"; done; echo 1 > '$(touch${IFS}/canary1)'; echo 2 > "
                "'a;touch${IFS}/canary2'; echo 3 > '`touch${IFS}/canary3`'; echo 4 > "
                "'a|touch${IFS}/canary4';",
     .expect = {{kApp + "/canary1)", "f"},
                {kApp + "/canary2", "f"},
                {kApp + "/canary3`", "f"},
                {kApp + "/canary4", "f"},
                {kApp + "/b", "f"},
                {"/tmp/l;touch${IFS}canary5", "l /opt/Velko/vpzz/b"},
                {kApp + "/e2&touch${IFS}canary6", "f"}}},
    {.name = "OverlongLineIsPassedOverWhole",
     .list = "c b mode 600 " + std::string(600, 'y') + "\nc a mode 640\n",
     .expect = {{kApp + "/b", "-"}, {kApp + "/a", "f 0640"}},
     .err = "WARNING: line longer than 510 characters in /w/./pkg.list passed over\n"},
    // The reader takes 510 characters at a time: a line of exactly that many
    // is whole, one more is cut.
    {.name = "LineOf510IsWholeOneMoreIsPassedOver",
     .list = "c d mode 640 colour " + std::string(490, 'y') + "\nc e mode 640 colour " +
             std::string(491, 'y') + "\nc a mode 600\n",
     .expect = {{kApp + "/d", "f 0640"}, {kApp + "/e", "-"}, {kApp + "/a", "f 0600"}},
     .err = "WARNING: line longer than 510 characters in /w/./pkg.list passed over\n"},
    // A copy or creation that fails ends the list and the program, naming
    // the file: nothing after it is installed as if all were well.
    {.name = "CopyThatFailsEndsTheProgram",
     .list = "c missing\nc a\n",
     .expect = {{kApp + "/a", "-"}},
     .status = 1,
     .err = "ERROR: couldn't copy /w/./missing to /opt/Velko/vpzz\n"},
    {.name = "TreeCopyThatFailsEndsTheProgram",
     .list = "dir nodir\nc a\n",
     .expect = {{kApp + "/a", "-"}},
     .status = 1,
     .err = "ERROR: couldn't copy /w/./nodir to /opt/Velko/vpzz\n"},
    {.name = "TouchThatFailsEndsTheProgram",
     .list = "t nodir/x\nc a\n",
     .expect = {{kApp + "/a", "-"}},
     .status = 1,
     .err = "ERROR: couldn't create /opt/Velko/vpzz/nodir/x\n"},
    {.name = "CopyOntoAFullFileSystemEndsTheProgram",
     .list = "c big\nc a\n",
     .prepare = "head -c 200000 /dev/zero > big;",
     // Nothing cut is left behind, under its name or the temporary's.
     .expect = {{kApp + "/a", "-"}, {kApp + "/big", "-"}, {kApp + "/big.vpzz-new", "-"}},
     .status = 1,
     .err = "ERROR: couldn't copy /w/./big to /opt/Velko/vpzz\n",
     .tmpfs = {"/opt:64k"}},
    {.name = "PackageListThatIsAPipeIsRefused",
     .prepare = "rm pkg.list; mkfifo pkg.list;",
     .status = 1,
     .err = "ERROR: /w/./pkg.list is not a regular file\n"},
    {.name = "HostileOwnerFailsAsOneArgument",
     .list = "c a owner root;touch${IFS}/canary7\n",
     .status = 1},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, PkgListTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             // Gives readable names such as
                             // Scenarios/PkgListTest.LeavesWhatTheListSays/EmptyListDoesNothing,
                             // which can be used in a test filter; gtest would otherwise number
                             // the cases.
                             return info.param.name;
                         });

// The process check of "checkps": a program of the list runs under the name
// vpdrv; the answer decides whether the rest of the list runs.
struct ProcessCase {
    std::string name;
    // One line for each showing of the menu: "x\n2\n" is refused once and then quits, so that case
    // expects two menus.
    std::string input;
    // Kept as text because it goes onto a command line as sleep's argument. 30 is meant to outlast
    // the answers that quit.
    std::string lifetime;  // seconds the program runs
    // 1 when the user quits, 0 when the list ran to its end.
    int result;
    bool restRuns;
    int menus;  // how often the menu is shown
};

// gtest finds this by the argument's namespace, so it must stay beside ProcessCase; without it a
// failure would print the struct's bytes.
void PrintTo(const ProcessCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckPsTest : public testing::TestWithParam<ProcessCase> {};

// Runs a two-line list, the check and then one copy, while a process named vpdrv is alive. The
// presence of the copied file tells whether the interpreter went on past the check.
TEST_P(CheckPsTest, AnswerDecides) {
    const ProcessCase& c = GetParam();
    sandbox::Scratch in;
    // The names stand between commas, with one at each end. No vpadmin is started, so a match has
    // to come from vpdrv, the second name.
    sandbox::WriteAll(in.path() / "pkg.list", "checkps ,vpadmin,vpdrv,\nc a\n");
    sandbox::Run run;
    run.copies = {(in.path() / "pkg.list").string() + ":/w/pkg.list"};
    // A process is known by the name of the file it was started from, so a copy of sleep called
    // vpdrv passes for the program and lives as long as its argument says.
    run.setup = "mkdir -p /opt/Velko/vpzz && echo a > /w/a && cp /bin/sleep /usr/local/bin/vpdrv";
    run.input = c.input;
    // The program is started by the same shell just before the step, so that it is already there
    // when the list is read.
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", "/bin/sh", "-c",
                   sandbox::StartInBackground("/usr/local/bin/vpdrv", c.lifetime) +
                       sandbox::ShellWord(VELKO_INSTALLER_STEP) + " pkglist ."};
    run.manifest = {kApp + "/a"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    // Quitting is no failure of the program: the exit status stays 0 and the choice shows in the
    // result alone.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=" + std::to_string(c.result)), std::string::npos) << r.out;
    EXPECT_EQ(r.has(kApp + "/a"), c.restRuns) << r.out;
    // Counts the line that names the running process, and the next check counts a menu choice.
    // Both must agree, so a menu shown without its process, or the reverse, is noticed.
    EXPECT_EQ(sandbox::Count(r.out, "vpdrv ("), c.menus) << r.out;
    EXPECT_EQ(sandbox::Count(r.out, "2.  Quit the installation"), c.menus) << r.out;
}

// Initialised by position: name, input, lifetime, result, restRuns, menus. A new field belongs at
// the end, or these rows shift.
const ProcessCase kProcessCases[] = {
    {"QuitStopsTheList", "2\n", "30", 1, false, 1},
    {"OtherCharacterAsksAgain", "x\n2\n", "30", 1, false, 2},
    {"EndOfInputQuits", "", "30", 1, false, 1},
    // The program ends after 7 seconds: the second look finds it gone.
    {"WaitGoesOnWhenTheProgramEnds", "1\n", "7", 0, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Answers, CheckPsTest, testing::ValuesIn(kProcessCases),
                         [](const testing::TestParamInfo<ProcessCase>& info) {
                             return info.param.name;
                         });

// Uses a list whose two lines need four commands: cp, mv and chmod for the first, touch for the
// second. The step is started without a shell, since nothing has to run beside it.
TEST(PkgListRunLog, EveryCommandIsLoggedAfterTheFirstLine) {
    sandbox::Scratch in;
    sandbox::WriteAll(in.path() / "pkg.list", "c a mode 600\nt b\n");
    sandbox::Run run;
    run.copies = {(in.path() / "pkg.list").string() + ":/w/pkg.list"};
    run.setup = "mkdir -p /opt/Velko/vpzz && echo a > /w/a";
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", VELKO_INSTALLER_STEP, "pkglist", "."};
    run.files = {"/tmp/setup.log"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    // Stops here on failure, because the log of a run that broke off would only add misleading
    // errors below.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.file("/tmp/setup.log");
    EXPECT_TRUE(log.starts_with("initializing system\n")) << log;
    // The copy is made beside its place and renamed into it.
    EXPECT_NE(log.find("cp -p /w/./a /opt/Velko/vpzz/a.vpzz-new\n"), std::string::npos) << log;
    EXPECT_NE(log.find("mv -f /opt/Velko/vpzz/a.vpzz-new /opt/Velko/vpzz/a\n"), std::string::npos) << log;
    // The two spaces belong to the logged text and are matched exactly, here and for touch.
    EXPECT_NE(log.find("chmod  600 /opt/Velko/vpzz/a\n"), std::string::npos) << log;
    EXPECT_NE(log.find("touch  /opt/Velko/vpzz/b\n"), std::string::npos) << log;
    // One progress dot for each logged command.
    EXPECT_EQ(sandbox::Count(r.out, "."), 4) << r.out;
}

// A missing list ends the program but counts as no failure, unlike a list that is a pipe, which
// gives status 1.
TEST(PkgListMissing, EndsTheProgramWithStatusZero) {
    sandbox::Run run;
    // Makes the work area and leaves it empty, so that opening the list is what fails.
    run.setup = "mkdir -p /w";
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", VELKO_INSTALLER_STEP, "pkglist", "."};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("ERROR: can't open file, /w/./pkg.list"), std::string::npos) << r.err;
    // Status 0 alone would look like success. The absent result line shows that the program ended
    // inside the step and did not return from it.
    EXPECT_EQ(r.out.find("result="), std::string::npos) << r.out;
}

}  // namespace
