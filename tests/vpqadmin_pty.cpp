// The queue tool as an administrator uses it: its menus driven through a
// real pseudo-terminal, what the screen shows and what the queue database
// holds afterwards, settings files replayed in batch mode, and the end of
// input at every prompt.
//
// Runs inside the sandbox only (tests/testbed_vpqadmin.sh), where the tool
// is installed at /opt/Velko/vpzz and its spool directories are the
// sandbox's own.
#include <grp.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "menus_testing.h"
#include "pty_harness.h"

namespace {

// Every path the tests use derives from these constants. SetUp deletes several of them
// recursively, so a changed value also changes what gets wiped.
const std::string kApp = "/opt/Velko/vpzz";
const std::string kTool = kApp + "/vpqadmin";
const std::string kDb = kApp + "/db/que.vdb";
const std::string kSpool = "/var/spool/Velko/vpzz";
// Both prompts begin with "Enter a selection" but differ right after it. Waiting for one cannot be
// satisfied by the other, while a wait for the common start matches either menu.
const std::string kMainPrompt =
    "Enter a selection or s for store settings in a file or h for help or <Return> to exit: ";
const std::string kQueuePrompt = "Enter a selection or h for help or <Return> to exit: ";

// Fixture that gives each test an empty queue database, an empty spool directory and a fresh text
// catalogue. Tests drive the tool through Start or RunCapture, then check the outcome in two
// independent ways: Record reads the database directly, Queues asks the tool itself.
class VpqadminPty : public ::testing::Test {
  protected:
    void SetUp() override {
        // This check has to stay ahead of the removals below. A failed ASSERT returns from SetUp
        // and the test body is not run, so outside the sandbox nothing is deleted from a real
        // installation.
        ASSERT_TRUE(testfiles::Exists(kApp + "/.pty_sandbox"))
            << "this test runs inside the sandbox: tests/testbed_vpqadmin.sh";
        ASSERT_TRUE(ptyharness::Terminal::Available()) << "tmux is missing (Debian package tmux):\n  apt-get install -y tmux";
        // The catalogue goes too, so records a test adds to it, such as the pick screen's texts,
        // do not reach the next test. The flags file .vp_cfg is not removed here; a test that
        // writes it must delete it.
        ptyharness::RunCapture({"rm", "-rf", kDb, kSpool, kApp + "/db/en_US"});
        ptyharness::RunCapture({"mkdir", "-p", kApp + "/db/en_US", kSpool});
        // The core catalogue with the English texts.
        DbTHandle* h = DbTOpen((kApp + "/db/en_US/CoreString.vdb").c_str(), 0);
        ASSERT_NE(h, nullptr);
        // The length is strlen + 1, so each text is stored together with its terminating zero
        // byte. A return value of 1 is what counts as a successful put.
        for (const auto& [key, text] : menutest::EnglishTexts())
            ASSERT_EQ(DbmTPutRecord(h, key, text, static_cast<int>(std::strlen(text)) + 1), 1);
        DbTClose(h);
    }

    bool Start(ptyharness::Terminal& term, std::vector<std::string> args = {}) {
        // args is a copy, so callers pass just the options and the program path is put in front
        // here: {"-menu"} becomes the tool's path followed by "-menu".
        args.insert(args.begin(), kTool);
        return term.Start(args, {"LANG=C"}, "/tmp");
    }

    // The record of a queue as stored, "" when there is none.
    static std::string Record(const std::string& queue) {
        // The database is opened anew on every call, so the result is what is stored at that
        // moment. A database that cannot be opened gives "", the same as a missing queue.
        DbTHandle* h = DbTOpen(kDb.c_str(), 0);
        if (!h) return "";
        int size = DbmTGetRecordSize(h, queue.c_str());
        // A size of zero or less means there is nothing to read. It becomes an empty string
        // instead of a huge length after the cast to size_t.
        std::string value(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) DbmTGetRecord(h, queue.c_str(), value.data());
        DbTClose(h);
        // Going through c_str() cuts the value at its first zero byte. A record stored with its
        // end mark, say 4 bytes for "abc", then compares equal to the 3-character literal;
        // returning value itself would keep the extra byte.
        return value.c_str();
    }

    // The output has one name per line, so a single queue q1 gives "q1\n" and no queues give "".
    // Comparing the whole string therefore also catches unexpected extra queues.
    static std::string Queues() {
        return ptyharness::RunCapture({kTool, "-list"});
    }
};

// Works in three stages: a queue is built through the menus, then its record, spool directory and
// settings file are compared with exact texts, and finally the settings file is replayed without a
// terminal and must yield the same record.
TEST_F(VpqadminPty, AddANetworkQueueStoreItsSettingsAndReplayThem) {
    ptyharness::Terminal term;
    ASSERT_TRUE(Start(term));
    ASSERT_TRUE(term.WaitFor("Velko vpzz print queues"));
    ASSERT_TRUE(term.WaitFor(" 2) Add a queue"));
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("2");
    ASSERT_TRUE(term.WaitFor("Add a queue:"));
    ASSERT_TRUE(term.WaitFor(" 3) Device path ......... [/dev/lp0]"));
    ASSERT_TRUE(term.WaitFor(" 6) Options ............. [1 only]"));
    ASSERT_TRUE(term.WaitFor(" 9) Local device settings"));
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("1");
    ASSERT_TRUE(term.WaitFor("Queue name: "));
    term.Line("bad name");
    ASSERT_TRUE(term.WaitFor("Invalid character ' '"));
    // The empty line answers the pause after the error message; the menu and its prompt come back
    // after it.
    term.Line("");
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    // A value may follow the item number on the same line. "1" alone asks "Queue name: ", while "1
    // q1" sets the name at once.
    term.Line("1 q1");
    ASSERT_TRUE(term.WaitFor(" 1) Queue name .......... [q1]"));
    // A network queue shows host and port, and no device path.
    term.Line("2");
    ASSERT_TRUE(term.WaitFor(" 2) Device type ......... [2. network]"));
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    // The screen is taken after the prompt has appeared, so the missing "Device path" is judged on
    // a completely drawn menu and not on one still being printed.
    std::string screen = term.Screen();
    EXPECT_EQ(screen.find("Device path"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 4) Host ................ []"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 5) Port ................ [9100]"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 9) Network settings"), std::string::npos) << screen;
    term.Line("4 printer.example");
    // 70000 lies above the upper limit of 65535, so it is refused and the port keeps its old
    // value. The 631 typed after the pause is the one found in the record.
    term.Line("5 70000");
    ASSERT_TRUE(term.WaitFor("This number must be between 1 to 65535."));
    term.Line("");
    term.Line("5 631");
    term.Line("7 2");
    // Margins are written with three decimals: the 0.25 typed here appears as 0.250 on the menu,
    // in the record and in the settings file.
    term.Line("8 0.25");
    ASSERT_TRUE(term.WaitFor(" 8) Margin (inches) ..... [0.250]"));
    term.Line("9");
    ASSERT_TRUE(term.WaitFor("Network settings:"));
    term.Line("1");
    ASSERT_TRUE(term.WaitFor(" 1) Protocol ......... [2. lpd]"));
    term.Line("2 45");
    ASSERT_TRUE(term.WaitFor(" 2) Timeout (seconds)  [45]"));
    // Item 3 leaves the submenu for the queue form. The values set there are kept: protocol=1 and
    // timeout=45 show up in the stored record.
    term.Line("3");
    ASSERT_TRUE(term.WaitFor("Add a queue:"));
    term.Line("10");
    ASSERT_TRUE(term.WaitFor("queue q1 added"));
    ASSERT_TRUE(term.WaitFor("Press <Return> to continue"));
    term.Line("");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("s");
    ASSERT_TRUE(term.WaitFor("Enter the settings file name: "));
    term.Line("/tmp/q1_settings");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("1");
    // The expected text stops after the port, so the padding and the Copies column that follow are
    // not compared.
    ASSERT_TRUE(term.WaitFor("Queue          Type    Device or host                 Copies\n"
                             "q1             network printer.example:631"));
    term.Line("");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    // "x" leaves at once with status 0, without the question that an empty line brings up at this
    // prompt.
    term.Line("x");
    // Starting at -1, which is no exit status a process can return, makes the comparison fail if
    // no status is filled in.
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(status, 0);

    // The record lists every field, including those a network queue has no use for: device is
    // empty and baud is 0. Choices are stored counting from 0, so "2. lpd" on the menu is
    // protocol=1 here.
    const std::string record =
        "type=network\ndevice=\nhost=printer.example\nport=631\noptions=1\ncopies=2\nmargin=0.250\n"
        "baud=0\nprotocol=1\ntimeout=45\n";
    EXPECT_EQ(Record("q1"), record);
    EXPECT_EQ(Queues(), "q1\n");
    struct stat st;
    ASSERT_EQ(stat((kSpool + "/q1").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so an unexpected set-group-id bit would fail the comparison as well.
    EXPECT_EQ(st.st_mode & 07777, 0775u);
    // The print subsystem's filter group: lp where it exists.
    const struct group* filter = getgrnam("lp");
    if (!filter) filter = getgrnam("daemon");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(st.st_gid, filter->gr_gid);
    EXPECT_EQ(testfiles::ReadFile("/tmp/q1_settings"),
              "1{\n0[q1] 11 0\n1[1] 9 0\n2[/dev/lp0] 12 2\n3[printer.example] 12 0\n4[631] 13 0\n"
              "6[2] 13 0\n7[0.250] 14 0\n8{\n0[1] 9 0\n1[45] 13 0\n}\n}\n");

    // The same file in batch mode gives the same database.
    ptyharness::RunCapture({"rm", "-rf", kDb, kSpool + "/q1"});
    // The database and the spool directory were deleted just before, so whatever is found below
    // was created by the replay.
    int batch = -1;
    std::string out = ptyharness::RunCapture({kTool, "-settings", "/tmp/q1_settings"}, &batch);
    EXPECT_EQ(batch, 0);
    EXPECT_EQ(out, "vpqadmin: queue q1 added\n");
    EXPECT_EQ(Record("q1"), record);
    EXPECT_TRUE(testfiles::Exists(kSpool + "/q1"));
}

TEST_F(VpqadminPty, HelpKeyOpensTheHelpPages) {
    ptyharness::Terminal term(132, 50);
    ASSERT_TRUE(Start(term));
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("h");
    ASSERT_TRUE(term.WaitFor("Velko vpzz queue administration"));
    ASSERT_TRUE(term.WaitFor(" 3) Queue names"));
    ASSERT_TRUE(term.WaitFor(" e) Exit Help"));
    ASSERT_TRUE(term.WaitFor("Enter a selection: "));
    term.Line("4");
    ASSERT_TRUE(term.WaitFor("Device types"));
    ASSERT_TRUE(term.WaitFor("| network | host, port  |"));
    ASSERT_TRUE(term.WaitFor("Enter a selection: "));
    term.Line("e");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    // The queue menu has the key too.
    term.Line("2");
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("h");
    ASSERT_TRUE(term.WaitFor(" e) Exit Help"));
    // Leaving the help returns to the menu it was opened from: the queue menu's prompt is expected
    // here, the main menu's prompt in the first half.
    term.Line("e");
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
}

TEST_F(VpqadminPty, ChangeAndRemoveAQueue) {
    ASSERT_EQ(ptyharness::RunCapture({kTool, "-add", "lp1"}), "vpqadmin: queue lp1 added\n");
    ptyharness::Terminal term;
    ASSERT_TRUE(Start(term, {"-menu"}));
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("3");
    ASSERT_TRUE(term.WaitFor("Queue to change: "));
    term.Line("nosuch");
    ASSERT_TRUE(term.WaitFor("There is no queue nosuch."));
    // Answers the pause after the error. The "3" that follows is sent without waiting for the main
    // prompt, so it may be typed ahead.
    term.Line("");
    term.Line("3");
    ASSERT_TRUE(term.WaitFor("Queue to change: "));
    term.Line("lp1");
    ASSERT_TRUE(term.WaitFor("Change a queue:"));
    // The name cannot be changed: shown without a number.
    ASSERT_TRUE(term.WaitFor("    Queue name .......... [lp1]"));
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("1 other");  // a dimmed item selects nothing
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("7 5");
    ASSERT_TRUE(term.WaitFor(" 7) Copies .............. [5]"));
    // An empty line leaves the form. Because the copies were changed, the tool asks before saving;
    // the new value reaches the database after the "y".
    term.Line("");
    ASSERT_TRUE(term.WaitFor("Save the changes to this queue? [y/n] "));
    term.Line("y");
    ASSERT_TRUE(term.WaitFor("queue lp1 saved"));
    term.Line("");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    // The line end is part of the search, so copies=50 would not pass for copies=5.
    EXPECT_NE(Record("lp1").find("copies=5\n"), std::string::npos);

    term.Line("4");
    ASSERT_TRUE(term.WaitFor("Queue to remove: "));
    term.Line("lp1");
    ASSERT_TRUE(term.WaitFor("Remove the queue lp1? [y/n] "));
    term.Line("Y");  // only a lower-case answer counts
    ASSERT_TRUE(term.WaitFor("Remove the queue lp1? [y/n] "));
    term.Line("y");
    ASSERT_TRUE(term.WaitFor("Queue lp1 removed.\nSpool directory " + kSpool + "/lp1 removed.\n"));
    EXPECT_FALSE(testfiles::Exists(kSpool + "/lp1"));
    term.Line("");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("");
    // Return at the main menu asks before leaving. "n" must lead back to the menu and "y" must end
    // the tool with status 0.
    ASSERT_TRUE(term.WaitFor("Do you want to exit vpqadmin? [y/n] "));
    term.Line("n");
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("");
    ASSERT_TRUE(term.WaitFor("Do you want to exit vpqadmin? [y/n] "));
    term.Line("y");
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Queues(), "");
}

// A removed queue takes its spool directory along when no job waits there
// (the job counter and the files of no job go with it); one that holds a
// job stays, and so does anything that is not the queue's own directory.
TEST_F(VpqadminPty, RemovingAQueueRemovesItsSpoolDirectoryUnlessAJobWaits) {
    for (const char* queue : {"idle", "busy", "linked", "nested"})
        ASSERT_EQ(ptyharness::RunCapture({kTool, "-add", queue}),
                  std::string("vpqadmin: queue ") + queue + " added\n");
    // Leftovers without a job: a counter and an .args file with no matching .job. The busy queue
    // below has both 1.args and 1.job, which counts as one waiting job.
    testfiles::WriteFile(kSpool + "/idle/.seq", "3\n");
    testfiles::WriteFile(kSpool + "/idle/2.args", "program=vprint\n");
    testfiles::WriteFile(kSpool + "/busy/.seq", "1\n");
    testfiles::WriteFile(kSpool + "/busy/1.job", "data\n");
    testfiles::WriteFile(kSpool + "/busy/1.args", "program=vprint\n");
    ptyharness::RunCapture({"mkdir", "-p", kSpool + "/nested/sub", "/tmp/victim"});
    testfiles::WriteFile("/tmp/victim/keep", "keep\n");
    // Adding the queue created a real directory, which must go first: ln -s onto an existing
    // directory would put the link inside it instead of replacing it.
    ptyharness::RunCapture({"rm", "-rf", kSpool + "/linked"});
    ptyharness::RunCapture({"ln", "-s", "/tmp/victim", kSpool + "/linked"});

    const std::string dir = kSpool + "/";
    struct {
        const char* queue;
        std::string told;   // after "queue QUEUE removed"
        std::string stays;  // what must still be there, "" for nothing
    } cases[] = {
        {"idle", "Spool directory " + dir + "idle removed.", ""},
        {"busy", "The spool directory " + dir + "busy still holds 1 job; it stays.", dir + "busy/.seq"},
        {"linked", "The spool directory " + dir + "linked is not a directory of its own; it stays.",
         "/tmp/victim/keep"},
        {"nested", "The spool directory " + dir + "nested holds more than jobs' files; it stays.",
         dir + "nested/sub"},
    };
    for (const auto& c : cases) {
        // The queue itself is removed in all four cases; just the second line of output and the
        // fate of the directory differ. For the linked queue the file behind the link is checked,
        // so a removal that followed the link would be noticed.
        EXPECT_EQ(ptyharness::RunCapture({kTool, "-remove", c.queue}),
                  std::string("vpqadmin: queue ") + c.queue + " removed\nvpqadmin: " + c.told + "\n");
        if (c.stays.empty())
            EXPECT_FALSE(testfiles::Exists(dir + c.queue)) << c.queue;
        else
            EXPECT_TRUE(testfiles::Exists(c.stays)) << c.queue;
    }
    EXPECT_EQ(Queues(), "");

    // The remove item tells the same, before its wait for Return.
    ASSERT_EQ(ptyharness::RunCapture({kTool, "-add", "busy"}), "vpqadmin: queue busy added\n");
    // The directory of busy stayed behind with its 1.job, so the queue added again over it still
    // has one job waiting when the menu removes it.
    ptyharness::Terminal term;
    ASSERT_TRUE(Start(term, {"-menu"}));
    for (const auto& [shown, line] : std::vector<std::pair<std::string, std::string>>{
             {kMainPrompt, "4"}, {"Queue to remove: ", "busy"}, {"Remove the queue busy? [y/n] ", "y"}}) {
        ASSERT_TRUE(term.WaitFor(shown)) << term.Text();
        term.Line(line);
    }
    EXPECT_TRUE(term.WaitFor("Queue busy removed.\nThe spool directory " + dir +
                             "busy still holds 1 job; it stays.\n\nPress <Return> to continue"))
        << term.Text();
    term.Key("C-d");
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(Queues(), "");
}

TEST_F(VpqadminPty, EndOfInputAtEveryPromptEndsCleanly) {
    // Each line is typed once the text before it is shown.
    using Steps = std::vector<std::pair<std::string, std::string>>;
    // The common start of both menu prompts, so one step can wait for the main menu or the queue
    // menu.
    const std::string menu = "Enter a selection";
    // The steps lead to the prompt under test. "7 100" exceeds the limit of 99 copies and so
    // reaches the pause after an error, while "7 3" is a valid change that makes leaving the form
    // ask whether to add the queue.
    struct {
        Steps steps;
        std::string prompt;  // shown when the input ends
    } cases[] = {
        {{}, kMainPrompt},
        {{{menu, ""}}, "Do you want to exit vpqadmin? [y/n] "},
        {{{menu, "s"}}, "Enter the settings file name: "},
        {{{menu, "3"}}, "Queue to change: "},
        {{{menu, "4"}}, "Queue to remove: "},
        {{{menu, "2"}}, kQueuePrompt},
        {{{menu, "2"}, {menu, "1"}}, "Queue name: "},
        {{{menu, "2"}, {menu, "7 100"}}, "Press <Return> to continue"},
        {{{menu, "2"}, {menu, "7 3"}, {menu, ""}}, "Add this queue? [y/n] "},
        {{{menu, "2"}, {menu, "7 3"}, {menu, ""}, {"? [y/n] ", "n"}},
         "Do you want to return to the main menu? [y/n] "},
        {{{menu, "2"}, {menu, "9"}}, "Local device settings:"},
    };
    for (const auto& c : cases) {
        ptyharness::Terminal term;
        ASSERT_TRUE(Start(term));
        for (const auto& [shown, line] : c.steps) {
            ASSERT_TRUE(term.WaitFor(shown)) << c.prompt;
            term.Line(line);
        }
        ASSERT_TRUE(term.WaitFor(c.prompt)) << c.prompt << "\n" << term.Text();
        // Control-D typed on an empty line is how a terminal signals the end of input, so it is
        // sent once the prompt is up and nothing else has been typed after it.
        term.Key("C-d");
        int status = -1;
        ASSERT_TRUE(term.WaitExit(&status)) << c.prompt;
        // A wait for Return goes on to the menu, whose read then ends.
        EXPECT_EQ(status, 1) << c.prompt << term.Text();
        // The end of input is named, never an error left by an earlier call.
        EXPECT_TRUE(term.WaitFor("vpqadmin: reading from standard input : end of input\n", 2000))
            << c.prompt << "\n" << term.Text();
        // These are the system's texts for errno values an earlier call can leave behind: ENOENT,
        // 0 and ENOTTY.
        for (const char* stale : {"No such file", "Success", "Inappropriate ioctl"})
            EXPECT_EQ(term.Text().find(stale), std::string::npos) << c.prompt << ": " << stale;
        // Holds for the cases with "7 3" too: a half-finished form must not be stored when the
        // input ends.
        EXPECT_EQ(Queues(), "") << c.prompt;
    }
}

TEST_F(VpqadminPty, SpoolDirectoriesBelongToTheFilterGroup) {
    struct {
        const char* flags;   // content of {app}/.vp_cfg, none for no file
        const char* group;   // the group the spool directory gets
    } cases[] = {{nullptr, "lp"}, {" CUPS ", "lp"}, {" V5 ", "lp"}, {" LPRng ", "daemon"}};
    for (const auto& c : cases) {
        // The spool directory must be gone before each round. Otherwise the group checked could be
        // the one given in the previous round instead of one chosen under the new flags.
        ptyharness::RunCapture({"rm", "-rf", kApp + "/.vp_cfg", kDb, kSpool + "/q3"});
        if (c.flags) testfiles::WriteFile(kApp + "/.vp_cfg", c.flags);
        EXPECT_EQ(ptyharness::RunCapture({kTool, "-add", "q3"}), "vpqadmin: queue q3 added\n");
        const struct group* want = getgrnam(c.group);
        if (!want) want = getgrnam("daemon");
        ASSERT_NE(want, nullptr);
        // getgrnam returns a pointer to static storage that a later lookup may overwrite, so the
        // number is copied out.
        gid_t gid = want->gr_gid;
        struct stat st;
        ASSERT_EQ(stat((kSpool + "/q3").c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, gid) << (c.flags ? c.flags : "no flags file");
        EXPECT_EQ(st.st_mode & 07777, 0775u);
    }
    // SetUp does not remove this file. Left behind, the last case's " LPRng " would make later
    // tests get the daemon group where they expect lp.
    ptyharness::RunCapture({"rm", "-f", kApp + "/.vp_cfg"});
}

TEST_F(VpqadminPty, BadSettingsFilesChangeNothing) {
    // A complete set of lines for a local queue q2. The case "copies out of range" appends 6[0]
    // after its 6[1], and the message about copies 0 shows that the later line counts.
    const std::string good_local = "0[q2] 11 0\n1[0] 9 0\n2[/dev/lp1] 12 0\n6[1] 13 0\n7[0.000] 14 0\n";
    struct {
        const char* name;
        std::string content;
        std::string message;
    } cases[] = {
        {"bad name", "1{\n0[../x] 11 0\n}\n", "bad queue name '../x'"},
        {"reserved name", "1{\n0[all] 11 0\n}\n", "bad queue name 'all'"},
        {"copies out of range", "1{\n" + good_local + "6[0] 13 0\n}\n", "copies 0 is not between 1 and 99"},
        {"network without host", "1{\n0[q2] 11 0\n1[1] 9 0\n}\n", "bad host name ''"},
        {"name too long to store", "1{\n0[" + std::string(300, 'q') + "] 11 0\n}\n",
         "longer than 255 characters"},
        {"no queue in it", "0[q2] 11 0\n", "it describes no queue"},
        {"missing file", "", "cannot read the settings file"},
    };
    for (const auto& c : cases) {
        // The case's position in the table names its file, which works because c is a reference
        // into cases. The last case, index 6, has no content, so /tmp/settings_6 is not written
        // and serves as the missing file.
        std::string path = std::string("/tmp/settings_") + std::to_string(&c - cases);
        if (!c.content.empty()) testfiles::WriteFile(path, c.content);
        int status = -1;
        // The shell is there for 2>&1, which puts messages from standard error into the captured
        // text.
        std::string out = ptyharness::RunCapture({"sh", "-c", kTool + " -settings " + path + " 2>&1"}, &status);
        EXPECT_EQ(status, 1) << c.name << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(Queues(), "") << c.name;
    }
    // The good part alone is taken.
    testfiles::WriteFile("/tmp/settings_good", "1{\n" + good_local + "}\n");
    int status = -1;
    ptyharness::RunCapture({kTool, "-settings", "/tmp/settings_good"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Queues(), "q2\n");
    EXPECT_NE(Record("q2").find("device=/dev/lp1\n"), std::string::npos);
}

// A settings path at which another user (nobody, in the world-writable
// /tmp) put a FIFO, a link to /dev/zero, a directory or a dangling link, and
// /dev/zero named itself: refused at once with the reason, nothing changed.
// A FIFO would otherwise hold the open for ever and /dev/zero be read for as
// long as one waits; timeout(1) turns such a hang into a failure.
TEST_F(VpqadminPty, SettingsFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    // 65534 is the usual number of nobody. Dropping the supplementary groups as well leaves the
    // planted files without any tie to the account running the test.
    const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    struct {
        const char* name;
        std::vector<std::string> plant;  // run as nobody
        std::string path;
        const char* reason;
    } cases[] = {
        {"FIFO", {"mkfifo", "/tmp/planted_fifo"}, "/tmp/planted_fifo", "a FIFO, not a regular file"},
        {"link to /dev/zero", {"ln", "-s", "/dev/zero", "/tmp/planted_zero"}, "/tmp/planted_zero",
         "a character device, not a regular file"},
        {"/dev/zero", {}, "/dev/zero", "a character device, not a regular file"},
        {"directory", {"mkdir", "/tmp/planted_dir"}, "/tmp/planted_dir",
         "a directory, not a regular file"},
        {"dangling link", {"ln", "-s", "/tmp/nothing_here", "/tmp/planted_link"},
         "/tmp/planted_link", "can't open file, /tmp/planted_link"},
    };
    for (const auto& c : cases) {
        // /dev/zero exists already, so its case has nothing to plant and names the device
        // directly.
        if (!c.plant.empty()) {
            std::vector<std::string> argv = asNobody;
            argv.insert(argv.end(), c.plant.begin(), c.plant.end());
            int made = -1;
            ptyharness::RunCapture(argv, &made);
            ASSERT_EQ(made, 0) << c.name << ": cannot plant";
        }
        int status = -1;
        // timeout ends a hanging tool after 20 seconds and then returns 124, which the check for
        // status 1 tells apart from a proper refusal.
        std::string out = ptyharness::RunCapture(
            {"sh", "-c", "timeout 20 " + kTool + " -settings " + c.path + " 2>&1"}, &status);
        EXPECT_EQ(status, 1) << c.name << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find("cannot read the settings file " + c.path), std::string::npos)
            << c.name << ": " << out;
        EXPECT_EQ(Queues(), "") << c.name;
    }
}

}  // namespace

namespace {

// On a terminal the options are chosen on the pick screen.
TEST_F(VpqadminPty, OptionsAreChosenOnThePickScreen) {
    // Adds the pick screen's texts to the catalogue SetUp has filled. The handle is closed again
    // before the tool is started.
    DbTHandle* h = DbTOpen((kApp + "/db/en_US/CoreString.vdb").c_str(), 0);
    ASSERT_NE(h, nullptr);
    const std::pair<const char*, const char*> pick[] = {
        {"25_201", "s  Accept the options"},  {"25_202", "c  Cancel the changes"},
        {"25_203", "Chosen: %s"},             {"25_204", "Chosen: %s..."},
        {"25_205", "Numbers to toggle: "},
    };
    for (const auto& [key, text] : pick)
        ASSERT_EQ(DbmTPutRecord(h, key, text, static_cast<int>(std::strlen(text)) + 1), 1);
    DbTClose(h);
    ASSERT_EQ(ptyharness::RunCapture({kTool, "-add", "lp1"}), "vpqadmin: queue lp1 added\n");
    ptyharness::Terminal term;
    ASSERT_TRUE(Start(term, {"-menu"}));
    ASSERT_TRUE(term.WaitFor(kMainPrompt));
    term.Line("3");
    ASSERT_TRUE(term.WaitFor("Queue to change: "));
    term.Line("lp1");
    ASSERT_TRUE(term.WaitFor("12) Choose the options"));
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("12");
    ASSERT_TRUE(term.WaitFor("Numbers to toggle:"));
    std::string screen = term.Screen();
    EXPECT_NE(screen.find(" ->  1) banner page"), std::string::npos) << screen;
    EXPECT_NE(screen.find("     3) duplex"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Chosen: banner page"), std::string::npos) << screen;
    // Each number flips its option: 1 was on and goes off, 3 was off and goes on, which leaves
    // duplex alone.
    term.Line("1,3");
    ASSERT_TRUE(term.WaitFor("Chosen: duplex"));
    term.Line("s");
    ASSERT_TRUE(term.WaitFor(" 6) Options ............. [3]"));
    ASSERT_TRUE(term.WaitFor(kQueuePrompt));
    term.Line("");
    ASSERT_TRUE(term.WaitFor("Save the changes to this queue? [y/n] "));
    term.Line("y");
    ASSERT_TRUE(term.WaitFor("queue lp1 saved"));
    // The record keeps the options as bits, option n being bit n-1: option 3 is 1 << 2 = 4, just
    // as the default, option 1, is stored as options=1.
    EXPECT_NE(Record("lp1").find("options=4\n"), std::string::npos) << Record("lp1");
}

// Without a terminal the pick screen's item is not offered.
TEST_F(VpqadminPty, WithoutATerminalThereIsNoPickScreenItem) {
    int status = -1;
    // The pipe makes standard input something other than a terminal. The doubled backslashes leave
    // \n for printf, which turns each into a line end.
    std::string out = ptyharness::RunCapture({"sh", "-c", "printf '2\\n\\nn\\n\\ny\\n' | " + kTool + " -menu"},
                                             &status);
    // Finding item 11 proves that the queue menu was printed, so the missing pick screen item is
    // not merely the result of empty output.
    EXPECT_NE(out.find("11) Leave without saving"), std::string::npos) << out;
    EXPECT_EQ(out.find("Choose the options"), std::string::npos) << out;
}

}  // namespace
