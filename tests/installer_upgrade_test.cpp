// Tests of the package upgrade and of the space check, each run as a single
// installer step inside the sandbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_sandbox.h"

namespace {

using sandbox::Content;
using sandbox::Expect;

const std::string kApp = "/opt/Velko/vpzz";
const std::string kRecord = "/var/sadm/pkg/ARVTvpzz/pkginfo";

// The package map of an upgrade: one regular file of each kind, a hostile
// name, and lines of every other type or too short, which are passed over.
const std::string kMap =
    ": 1 100\n"
    "1 d none vpzz 0755 root bin\n"
    "1 f none vpzz/bin/tool 0755 root bin 10 100 1700000000\n"
    "1 f none /etc/some.conf 0644 root sys 10 100 1700000000\n"
    "1 f none vpzz/x;touch${IFS}canary1 0600 root bin 1 1 1\n"
    "1 s none vpzz/link=bin/tool\n"
    "1 l none vpzz/hard=vpzz/bin/tool\n"
    "1 e none vpzz/edit 0644 root bin 1 1 1\n"
    "1 v none vpzz/vol 0644 root bin 1 1 1\n"
    "1 i pkginfo 10 10 10\n"
    "1 f none vpzz/short 0644 root\n"
    "1 f,d none vpzz/edit 0644 root bin 1 1 1\n";

// Records every call of the install-file tool in /installf.log.
const std::string kInstallf =
    "#!/bin/sh\n{ echo ---; for a in \"$@\"; do echo \"$a\"; done; } >> /installf.log\n";

sandbox::Result RunUpgrade(const std::string& prepare, const std::vector<Expect>& expect,
                           const std::vector<Content>& contents,
                           const std::vector<std::string>& tmpfs = {}) {
    sandbox::Scratch in;
    sandbox::WriteAll(in.path() / "pkgmap", kMap);
    sandbox::WriteAll(in.path() / "installf", kInstallf);
    sandbox::Run run;
    run.tmpfs = tmpfs;
    run.copies = {(in.path() / "pkgmap").string() + ":/w/ARVTvpzz/pkgmap",
                  (in.path() / "installf").string() + ":/usr/sbin/installf"};
    run.setup =
        "set -e; chmod 755 /usr/sbin/installf; cd /w/ARVTvpzz;"
        " mkdir -p reloc/vpzz/bin root/etc /opt/Velko/vpzz/bin /var/sadm/pkg/ARVTvpzz;"
        " echo new tool > reloc/vpzz/bin/tool; echo new conf > root/etc/some.conf;"
        " echo odd > 'reloc/vpzz/x;touch${IFS}canary1'; echo old > /opt/Velko/vpzz/bin/tool;"
        " printf 'PKG=ARVTvpzz\\nVERSION=4.20.1\\nNOTE=VERSION=abc\\nVERSIONS=2.0\\n' > " +
        kRecord + ";" + prepare;
    run.cwd = "/";
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", "VELKO_PKG=ARVTvpzz", VELKO_INSTALLER_STEP,
                   "upgrade"};
    run.files = {"/installf.log"};
    sandbox::Want(run, expect, contents, sandbox::Canaries({""}));
    return sandbox::Execute(run);
}

TEST(UpgradeTest, RegistersAndCopiesRegularFilesOnly) {
    const std::vector<Expect> expect = {
        {kApp + "/bin/tool", "f"}, {"/etc/some.conf", "f"}, {kApp + "/x;touch${IFS}canary1", "f"},
        {kApp + "/edit", "-"},     {kApp + "/short", "-"},  {kRecord + ".tmp", "-"}};
    const std::vector<Content> contents = {
        {kApp + "/bin/tool", "new tool"}, {"/etc/some.conf", "new conf"},
        {kRecord, "VERSION=4.30.33\n"},   {kRecord, "NOTE=VERSION=abc\n"},
        {kRecord, "VERSIONS=2.0\n"},      {kRecord, "4.20.1", false}};
    const sandbox::Result r = RunUpgrade("mkdir /opt/Velko/vpzz/lib;", expect, contents);
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=1"), std::string::npos) << r.out;
    sandbox::CheckLeft(r, expect, contents, sandbox::Canaries({""}));
    EXPECT_EQ(r.file("/installf.log"),
              "---\n-c\nnone\nARVTvpzz\n/opt/Velko/vpzz/bin/tool\nf\n0755\nroot\nbin\n"
              "---\n-c\nnone\nARVTvpzz\n/etc/some.conf\nf\n0644\nroot\nsys\n"
              "---\n-c\nnone\nARVTvpzz\n/opt/Velko/vpzz/x;touch${IFS}canary1\nf\n0600\nroot\nbin\n"
              "---\n-f\nARVTvpzz\n");
    // A dot for each regular file, one for the record and one for each of
    // the two logged commands around it.
    EXPECT_EQ(sandbox::Count(r.out, "."), 6) << r.out;
}

TEST(UpgradeTest, MakesTheToolkitDirectoriesWithoutLib) {
    const std::vector<Expect> expect = {{kApp + "/lib", "d 0755"},
                                        {kApp + "/lib/gtk/modules/2.2.0/loaders", "d"},
                                        {kApp + "/lib/gtk/modules/pango/1.2.0/modules", "d"}};
    const sandbox::Result r = RunUpgrade("", expect, {});
    SKIP_WITHOUT_SANDBOX(r);
    ASSERT_EQ(r.status, 0) << r.err;
    sandbox::CheckLeft(r, expect, {}, {});
}

// Failures that end the upgrade: each is reported with the file it concerns
// (status 1), an installed file is never left cut, and a record that cannot
// be rewritten whole stays as it was.
struct Failure {
    std::string name{};
    std::string prepare{};
    std::vector<std::string> tmpfs{};
    std::vector<Expect> expect{};
    std::vector<Content> contents{};
    std::string error{};  // the error on stderr and in the run log
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class UpgradeFailureTest : public testing::TestWithParam<Failure> {};

TEST_P(UpgradeFailureTest, IsReportedAndLosesNothing) {
    const Failure& f = GetParam();
    std::vector<Content> contents = f.contents;
    contents.push_back({"/tmp/setup.log", "ERROR: " + f.error + "\n"});
    const sandbox::Result r = RunUpgrade(f.prepare, f.expect, contents, f.tmpfs);
    SKIP_WITHOUT_SANDBOX(r);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("result="), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("ERROR: " + f.error + "\n"), std::string::npos) << r.err;
    sandbox::CheckLeft(r, f.expect, contents, {});
}

const Failure kFailures[] = {
    {.name = "RecordMissing",
     .prepare = "mkdir -p /opt/Velko/vpzz/lib; rm " + kRecord + ";",
     .expect = {{kRecord, "-"}, {kRecord + ".tmp", "-"}},
     .error = "couldn't rewrite the version in " + kRecord},
    {.name = "RecordOnAFullFileSystem",
     .prepare = "mkdir -p /opt/Velko/vpzz/lib; { printf 'PKG=ARVTvpzz\\nVERSION=4.20.1\\n';"
                " head -c 6000 /dev/zero | tr '\\0' x; echo; } > " +
                kRecord + ";",
     .tmpfs = {"/var/sadm/pkg/ARVTvpzz:8k"},
     .expect = {{kRecord + ".tmp", "-"}},
     .contents = {{kRecord, "PKG=ARVTvpzz\nVERSION=4.20.1\nxxxx"}},
     .error = "couldn't rewrite the version in " + kRecord},
    {.name = "FileThatCannotBeCopied",
     .prepare = "mkdir -p /opt/Velko/vpzz/lib; rm -r /opt/Velko/vpzz/bin;",
     .expect = {{kApp + "/bin", "-"}, {"/etc/some.conf", "-"}},
     .error = "couldn't copy /w/ARVTvpzz/reloc/vpzz/bin/tool to /opt/Velko/vpzz/bin/tool"},
    // The new tool does not fit beside the old one: the old one stays whole.
    {.name = "FullFileSystemKeepsTheOldFile",
     .prepare = "mkdir -p /opt/Velko/vpzz/lib; head -c 100000 /dev/zero > "
                "reloc/vpzz/bin/tool; head -c 30000 /dev/zero | tr '\\0' o > "
                "/opt/Velko/vpzz/bin/tool; head -c 40000 /dev/zero > /opt/fill || true;",
     .tmpfs = {"/opt:96k"},
     .expect = {{kApp + "/bin/tool", "f"}, {kApp + "/bin/tool.vpzz-new", "-"}},
     .contents = {{kApp + "/bin/tool", std::string(30000, 'o')}},
     .error = "couldn't copy /w/ARVTvpzz/reloc/vpzz/bin/tool to /opt/Velko/vpzz/bin/tool"},
};

INSTANTIATE_TEST_SUITE_P(Failures, UpgradeFailureTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& info) {
                             return info.param.name;
                         });

// A map path that climbs out of its place, or is no plain path, is refused
// before any file is copied.
TEST(UpgradeTest, RefusesMapPathsThatAreNotPlain) {
    const std::string paths[] = {"vpzz/../../../etc/cron.d/evil", "/etc/../etc/cron.d/evil",
                                 "vpzz//bin/tool", "vpzz/./bin/tool", "/etc/cron.d/evil/"};
    for (const std::string& path : paths) {
        const std::string line = "1 f none " + path + " 0644 root bin 1 1 1";
        const std::vector<Expect> expect = {{"/etc/cron.d/evil", "-"}, {"/etc/some.conf", "-"}};
        const std::vector<Content> contents = {{kApp + "/bin/tool", "old"}};
        const sandbox::Result r = RunUpgrade(
            "mkdir -p /opt/Velko/vpzz/lib /etc/cron.d reloc/etc/cron.d root/etc/cron.d; echo evil "
            "> reloc/etc/cron.d/evil; cp reloc/etc/cron.d/evil root/etc/cron.d/evil; printf "
            "'%s\\n' '" +
                line + "' >> pkgmap;",
            expect, contents);
        SKIP_WITHOUT_SANDBOX(r);
        EXPECT_EQ(r.status, 1) << path << r.err;
        EXPECT_NE(r.err.find("ERROR: the package map /w/ARVTvpzz/pkgmap names the file " + path +
                             ", which is not a plain path"),
                  std::string::npos)
            << r.err;
        sandbox::CheckLeft(r, expect, contents, {});
    }
}

TEST(UpgradeTest, MissingMapEndsTheProgram) {
    sandbox::Run run;
    run.setup = "mkdir -p /w /opt/Velko/vpzz/lib";
    run.command = {"/usr/bin/env", "VELKO_WORK=/w", "VELKO_PKG=ARVTvpzz", VELKO_INSTALLER_STEP,
                   "upgrade"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("ERROR: can't open file, /w/ARVTvpzz/pkgmap\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("result="), std::string::npos);
}

// The space check on one small file system /data that holds an old work area
// and an old installation: the room is the free space plus both old trees.
// The declared sizes are set to fill that room exactly, or one more.
struct SpaceCase {
    std::string name{};
    std::string isize{};  // shell text for the isize file
    std::string tsize{};
    bool fits = true;
    std::string message{};  // a part of the message when it does not fit
};

void PrintTo(const SpaceCase& c, std::ostream* os) {
    *os << c.name;
}

class SpaceTest : public testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceTest, CountsEveryReplacedTreeOnce) {
    const SpaceCase& c = GetParam();
    sandbox::Run run;
    run.tmpfs = {"/data:3000k"};
    run.setup =
        "set -e; mkdir -p /s /data/VelkoInstall /data/Velko/vpzz;"
        " head -c 800000 /dev/zero > /data/VelkoInstall/old; head -c 600000 /dev/zero > "
        "/data/Velko/vpzz/old";
    run.command = {
        "/bin/sh", "-c",
        "room=$(( $(df -P -k /data | awk 'NR==2 {print $4}') + $(du -s -k /data/Velko/vpzz | cut "
        "-f1)"
        " + $(du -s -k /data/VelkoInstall | cut -f1) )); echo " +
            c.isize + " > /s/isize; echo " + c.tsize + " > /s/tsize; " +
            "VELKO_SETUP=/s VELKO_WORK=/data/VelkoInstall VELKO_TARGET=/data " +
            sandbox::ShellWord(VELKO_INSTALLER_STEP) + " space"};
    const sandbox::Result r = sandbox::Execute(run);
    SKIP_WITHOUT_SANDBOX(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("result=0") != std::string::npos, c.fits) << r.out;
    if (!c.fits) {
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

const SpaceCase kSpaceCases[] = {
    {.name = "RoomFilledExactly", .isize = "$((room - 180))", .tsize = "100"},
    {.name = "OneMoreThanTheRoom",
     .isize = "$((room - 179))",
     .tsize = "100",
     .fits = false,
     .message = "As you are using a working directory, /data/VelkoInstall on the same partition"},
    {.name = "SizeWithoutANumberCountsForty", .isize = "about", .tsize = "x"},
    {.name = "NumberFollowedByText", .isize = "\"$((room - 180))k bytes\"", .tsize = "100"},
};

INSTANTIATE_TEST_SUITE_P(SharedFileSystem, SpaceTest, testing::ValuesIn(kSpaceCases),
                         [](const testing::TestParamInfo<SpaceCase>& info) {
                             return info.param.name;
                         });

}  // namespace
