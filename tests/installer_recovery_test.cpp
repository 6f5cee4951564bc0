// Tests of whole runs of `setup` under an administrator's bad day, inside the
// sandbox: a run ended by a signal at a chosen step and then run again, two
// runs at once, full file systems, a permissive or a strict umask, a local
// user racing the work area, and distribution files that are not regular.
//
// A run is stopped at a step by a stand-in for the step's command: it finds
// the installer among its ancestors and signals it (or, for SIGINT, its whole
// process group, as ^C at the terminal does) when its arguments hold the
// step's text, once. No step is chosen by timing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "installer_sandbox.h"

#ifdef VELKO_DIST_DIR

namespace {

const std::string kApp = "/opt/Velko/vpzz";
const std::string kRecord = "/var/sadm/pkg/ARVTvpzz/pkginfo";
const std::string kContents = "/var/sadm/install/contents";

// The stand-in. /armed holds the text to look for in the arguments, the
// signal and when to send it: "before" the real command runs, "after" it,
// or "settle": after it, once the installer sleeps its settle time.
const std::string kStandIn = R"SH(#!/bin/sh
real="$0.real"
if [ -e /armed ]; then
    pattern=$(sed -n 1p /armed) sig=$(sed -n 2p /armed) when=$(sed -n 3p /armed)
    case " $* " in
    *"$pattern"*)
        /usr/bin/unlink /armed
        pid=$$
        while [ "$pid" -gt 1 ] && [ "$(cat /proc/$pid/comm)" != setup ]; do
            pid=$(sed 's/.*) //' /proc/$pid/stat | cut -d' ' -f2)
        done
        group=$(sed 's/.*) //' /proc/$pid/stat | cut -d' ' -f3)
        echo "$*" > /fired
        signal() {
            if [ "$sig" = INT ]; then
                kill -INT "-$group"
            else
                kill "-$sig" "$pid"
            fi
        }
        case $when in
        before) signal; exit 1 ;;
        after) "$real" "$@"; status=$?; signal; exit $status ;;
        settle)
            "$real" "$@"; status=$?
            (until grep -Eq '^(35|230) ' /proc/$pid/syscall 2>/dev/null; do :; done; signal) &
            exit $status ;;
        esac ;;
    esac
fi
exec "$real" "$@"
)SH";

// What a run leaves: the manifest of these paths and the package record.
const std::vector<std::string> kLeft = {"/opt",
                                        "/data",
                                        "/usr/bin/vprint",
                                        "/usr/bin/VPQ",
                                        "/usr/bin/VPRM",
                                        "/usr/bin/vpadmin",
                                        "/var/spool/Velko",
                                        "/var/sadm/pkg",
                                        "/var/opt",
                                        "/etc/Velko",
                                        "/tmp/VelkoInstall"};

sandbox::Result RunInside(const std::string& command, const std::string& prepare = "",
                          const std::vector<std::string>& tmpfs = {},
                          const std::vector<std::string>& files = {}) {
    sandbox::Scratch in;
    sandbox::WriteAll(in.path() / "a1", "y\n");
    sandbox::WriteAll(in.path() / "standin", kStandIn);
    sandbox::Run run;
    run.copies = {
        std::string(VELKO_DIST_DIR) + ":/dist", std::string(VELKO_PKGADD) + ":/usr/sbin/pkgadd",
        std::string(VELKO_INSTALLF) + ":/usr/sbin/installf", (in.path() / "a1").string() + ":/a1",
        (in.path() / "standin").string() + ":/standin"};
    run.tmpfs = tmpfs;
    run.setup = "set -e; chmod 755 /standin; " + prepare;
    run.cwd = "/dist";
    run.command = {"/bin/sh", "-c", command};
    run.manifest = kLeft;
    run.files = {kRecord, kContents};
    run.files.insert(run.files.end(), files.begin(), files.end());
    return sandbox::Execute(run);
}

// The package record without its installation date, and the paths that the
// contents file registers: what two equal installations share.
std::string Record(const sandbox::Result& r) {
    std::istringstream in(r.file(kRecord));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("INSTDATE=")) kept += line + "\n";
    return kept;
}

std::string Registered(const sandbox::Result& r) {
    std::istringstream in(r.file(kContents));
    std::string paths;
    for (std::string line; std::getline(in, line);) paths += line.substr(0, line.find(' ')) + "\n";
    return paths;
}

// Every difference between what two runs left, one a line.
std::string Differences(const sandbox::Result& want, const sandbox::Result& got) {
    std::string diff;
    std::map<std::string, std::pair<std::string, std::string>> all;
    // The package's activity log grows with every run of its tools.
    auto line = [](const std::string& path, const sandbox::Entry& e) {
        const bool log = path.ends_with("/log/activity.log");
        return e.type + " " + e.mode + " " + e.owner + " " + e.group + " " + (log ? "" : e.size) +
               " " + e.target;
    };
    for (const auto& [path, e] : want.entries) all[path].first = line(path, e);
    for (const auto& [path, e] : got.entries) all[path].second = line(path, e);
    for (const auto& [path, pair] : all)
        if (pair.first != pair.second)
            diff += path + ": clean [" + pair.first + "] got [" + pair.second + "]\n";
    if (Record(want) != Record(got))
        diff += "record: clean\n" + Record(want) + "got\n" + Record(got);
    if (Registered(want) != Registered(got))
        diff += "registered paths: clean\n" + Registered(want) + "got\n" + Registered(got);
    return diff;
}

enum Kind { kFresh, kUpgrade, kRelocation };

// The runs before the one that is stopped, and that one's arguments.
const char* const kBefore[] = {"", "./setup < /a1 > /first.out 2>&1 || exit 98; ",
                               "./setup < /a1 > /first.out 2>&1 || exit 98; "};
const char* const kArgs[] = {"", "", " install /data"};

// What a clean run leaves: a fresh installation, the same upgraded, and the
// same moved to /data; made once.
const sandbox::Result& Clean(Kind kind) {
    static std::map<Kind, sandbox::Result> made;
    auto it = made.find(kind);
    if (it == made.end())
        it = made.emplace(kind, RunInside(std::string(kBefore[kind]) + "./setup" + kArgs[kind] +
                                          " < /a1"))
                 .first;
    return it->second;
}

struct Stop {
    std::string name{};
    Kind kind = kFresh;
    std::string program{};  // the command the stand-in replaces
    std::string pattern{};  // the text in its arguments that marks the step
    std::string signal{};   // INT (the process group), TERM or KILL
    std::string when = "before";
    Kind result = kFresh;  // what the run after it leaves, as a clean run would
};

void PrintTo(const Stop& s, std::ostream* os) {
    *os << s.name;
}

class StoppedRunTest : public testing::TestWithParam<Stop> {};

TEST_P(StoppedRunTest, NextRunCompletesIt) {
    const Stop& s = GetParam();
    const std::string program = s.program;
    const std::string command =
        std::string(kBefore[s.kind]) + "printf '%s\\n' '" + s.pattern + "' " + s.signal + " " +
        s.when + " > /armed; mv " + program + " " + program + ".real; install -m 755 /standin " +
        program + "; setsid -w ./setup" + kArgs[s.kind] +
        " < /a1 > /killed.out 2>&1; echo \"stopped run: status $?\" >> /killed.out; mv " + program +
        ".real " + program + "; rm -f /armed; ./setup" + kArgs[s.kind] + " < /a1";
    const sandbox::Result r = RunInside(command, "", {}, {"/fired", "/killed.out"});
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_TRUE(r.files.count("/fired")) << "the step was not reached\n" << r.file("/killed.out");
    EXPECT_EQ(r.status, 0) << r.file("/killed.out") << "\n--- run after it:\n" << r.out << r.err;
    const sandbox::Result& clean = Clean(s.result);
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(Differences(clean, r), "") << r.file("/killed.out") << "\n--- run after it:\n"
                                         << r.out << r.err;
}

// The steps, each with the three ways a run is stopped.
std::vector<Stop> Stops() {
    struct Step {
        std::string name;
        Kind kind;
        std::string program, pattern, when;
        Kind afterInt, afterOther;  // the result after SIGINT, after SIGTERM or SIGKILL
    };
    const Step steps[] = {
        // A fresh installation: its directory made, the package tool before
        // and after it (its settle second), the package list, its last step
        // and the clean-up after it.
        {"FreshAppDirectory", kFresh, "/usr/bin/mkdir", "-p /opt/Velko/vpzz ", "before", kFresh,
         kFresh},
        {"FreshPackageTool", kFresh, "/usr/sbin/pkgadd", "-d /tmp/VelkoInstall ARVTvpzz", "before",
         kFresh, kFresh},
        {"FreshPackageToolSettle", kFresh, "/usr/sbin/pkgadd", "-d /tmp/VelkoInstall ARVTvpzz",
         "settle", kFresh, kFresh},
        {"FreshPackageListDirectoryMode", kFresh, "/usr/bin/chmod", " 777 /opt/Velko/vpzz/log ",
         "before", kFresh, kFresh},
        {"FreshPackageListCopy", kFresh, "/usr/bin/cp", "/VPQ /opt/Velko/vpzz/VPQ.vpzz-new ",
         "before", kFresh, kFresh},
        {"FreshPackageListCopyInPlace", kFresh, "/usr/bin/mv",
         " -f /opt/Velko/vpzz/VPQ.vpzz-new /opt/Velko/vpzz/VPQ ", "before", kFresh, kFresh},
        {"FreshLastStep", kFresh, "/usr/bin/chmod", " 755 /opt/Velko ", "before", kUpgrade, kFresh},
        {"FreshCleanUp", kFresh, "/usr/bin/rm", " -rf /tmp/VelkoInstall ", "before", kUpgrade,
         kUpgrade},
        // An upgrade: between two files, before the registration is closed,
        // before the new record replaces the old.
        {"UpgradeFileCopy", kUpgrade, "/usr/bin/cp", "/vpqadmin.vpzz-new ", "before", kUpgrade,
         kUpgrade},
        {"UpgradeRegistration", kUpgrade, "/usr/sbin/installf", " -f ARVTvpzz ", "before", kUpgrade,
         kUpgrade},
        {"UpgradeRecord", kUpgrade, "/usr/bin/mv", "pkginfo.tmp /var/sadm", "before", kUpgrade,
         kUpgrade},
        // A relocation: before the old place is cleared, before the move,
        // between the move and the link.
        {"RelocationClearsTheNewPlace", kRelocation, "/usr/bin/rm", " -rf /data/Velko/vpzz ",
         "before", kRelocation, kRelocation},
        {"RelocationMove", kRelocation, "/usr/bin/mv", " -f /opt/Velko/vpzz /data/Velko ", "before",
         kRelocation, kRelocation},
        {"RelocationLink", kRelocation, "/usr/bin/ln", " -s /data/Velko/vpzz /opt/Velko/vpzz ",
         "before", kRelocation, kRelocation},
    };
    std::vector<Stop> stops;
    for (const Step& step : steps)
        for (const char* signal : {"INT", "TERM", "KILL"})
            stops.push_back(
                {.name = step.name + "By" + signal,
                 .kind = step.kind,
                 .program = step.program,
                 .pattern = step.pattern,
                 .signal = signal,
                 .when = step.when,
                 .result = std::string(signal) == "INT" ? step.afterInt : step.afterOther});
    return stops;
}

INSTANTIATE_TEST_SUITE_P(Steps, StoppedRunTest, testing::ValuesIn(Stops()),
                         [](const testing::TestParamInfo<Stop>& info) { return info.param.name; });

// A run stopped before the package tool leaves the package tools' registry
// without a directory of the package: the record of the unfinished work lies
// with the package's variable data. The next run finishes the installation.
TEST(SetupRecovery, RegistryHoldsNothingBeforeThePackageTool) {
    const std::string command =
        "printf '%s\\n' '-d /tmp/VelkoInstall ARVTvpzz' KILL before > /armed; mv /usr/sbin/pkgadd "
        "/usr/sbin/pkgadd.real; install -m 755 /standin /usr/sbin/pkgadd; setsid -w ./setup < /a1 "
        "> /killed.out 2>&1; if [ -e /var/sadm/pkg/ARVTvpzz ]; then echo there; else echo absent; fi > /registry.out; cat "
        "/var/opt/Velko/vpzz.unfinished > /record.out; mv /usr/sbin/pkgadd.real /usr/sbin/pkgadd; "
        "rm -f /armed; ./setup < /a1";
    const sandbox::Result r =
        RunInside(command, "", {}, {"/fired", "/registry.out", "/record.out"});
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_TRUE(r.files.count("/fired")) << "the package tool was not reached";
    EXPECT_EQ(r.file("/registry.out"), "absent\n");
    EXPECT_EQ(r.file("/record.out"), std::string("fresh\0\0/opt\0", 12));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Differences(Clean(kFresh), r), "");
}

// The caller's umask changes no mode: a run under umask 000 or 077 leaves
// what a clean run leaves, and its work area is private to root throughout.
// A local user who races the work area (as nobody, while the package is
// added, between the unpacking and the package list) gets nowhere.
TEST(SetupUmask, ModesAreTheInstallersOwn) {
    const std::string spy =
        "mv /usr/sbin/pkgadd /usr/sbin/pkgadd.real; printf '#!/bin/sh\\nstat -c %%a "
        "/tmp/VelkoInstall > /workmode\\nsetpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
        "\"echo c\\\\ vprint\\\\ sed\\\\ 1e\\\\ touch\\\\ /canary1 > /tmp/VelkoInstall/pkg.list; "
        "ln -s /canary2 "
        "/tmp/VelkoInstall/vprint\" > /attack.out 2>&1\\nexec /usr/sbin/pkgadd.real \"$@\"\\n' "
        "> /usr/sbin/pkgadd; chmod 755 /usr/sbin/pkgadd;";
    for (const char* mask : {"000", "077"}) {
        const sandbox::Result r =
            RunInside(std::string("umask ") + mask + "; ./setup < /a1", spy, {},
                      {"/workmode", "/attack.out", "/canary1", "/canary2"});
        SKIP_WITHOUT_SANDBOX(r);
        EXPECT_EQ(r.status, 0) << mask << r.err;
        const sandbox::Result& clean = Clean(kFresh);
        EXPECT_EQ(Differences(clean, r), "") << mask;
        EXPECT_EQ(r.file("/workmode"), "700\n") << mask;
        EXPECT_NE(r.file("/attack.out").find("Permission denied"), std::string::npos)
            << mask << r.file("/attack.out");
        EXPECT_FALSE(r.files.count("/canary1")) << mask;
        EXPECT_FALSE(r.files.count("/canary2")) << mask;
    }
}

}  // namespace

#else
TEST(SetupRecovery, NeedsTheDistribution) {
    GTEST_SKIP() << "the sample distribution is not built (compress missing)";
}
#endif
