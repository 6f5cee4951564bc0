// installer_sandbox.h - runs the installer (or one of its steps) inside the
// throwaway-root sandbox tests/sandbox.sh and collects what it left behind.
//
// A test describes one run (files to copy in, small file systems, a shell
// set-up, standard input, the command) and gets back the exit status, both
// output streams, a manifest of chosen paths and the contents of chosen files.
// Nothing of the run stays on this machine: the sandbox's changes vanish with
// it, and the host-side scratch directory is removed before the call returns.
#ifndef VELKO_TESTS_INSTALLER_SANDBOX_H
#define VELKO_TESTS_INSTALLER_SANDBOX_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

#ifndef VELKO_SANDBOX
#error "VELKO_SANDBOX (the path of tests/sandbox.sh) must be defined"
#endif

extern char** environ;

namespace sandbox {

// One line of the sandbox's manifest.
struct Entry {
    std::string type = "-";  // f d l p s c b, "-" when missing
    std::string mode, owner, group, size, target;
};

struct Run {
    std::vector<std::string> copies;    // "HOSTPATH:INSIDEPATH"
    std::vector<std::string> tmpfs;     // "INSIDEPATH:SIZE"
    std::vector<std::string> show;      // host directories to show inside
    std::string setup;                  // shell text run inside before the command
    std::string input;                  // the command's standard input
    std::string cwd;                    // directory the command starts in
    std::vector<std::string> manifest;  // inside paths to list afterwards
    std::vector<std::string> files;     // inside files to read afterwards
    std::vector<std::string> command;   // the command and its arguments
};

struct Result {
    int status = -1;
    std::string out, err;
    std::string messages;                      // the sandbox's own messages
    std::map<std::string, Entry> entries;      // by inside path
    std::map<std::string, std::string> files;  // inside path -> content (missing: absent)
    bool skipped() const { return status == 77; }
    const Entry& at(const std::string& path) const {
        static const Entry missing;
        auto it = entries.find(path);
        return it == entries.end() ? missing : it->second;
    }
    bool has(const std::string& path) const { return at(path).type != "-"; }
    std::string file(const std::string& path) const {
        auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    }
};

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs argv and waits for it; its exit status, 128 + signal, or -1. With a
// path, the program's standard error goes to that file.
inline int Spawn(const std::vector<std::string>& args, const std::string& errPath = "") {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A private scratch directory on the host, removed with the object.
class Scratch {
  public:
    std::filesystem::path path() const { return dir_.path(); }

  private:
    scratch::Dir dir_{"velko-inst-test."};
};

inline Result Execute(const Run& run) {
    Result result;
    Scratch scratch;
    const std::filesystem::path dir = scratch.path();
    std::vector<std::string> args = {"/bin/bash", VELKO_SANDBOX};
    for (const std::string& fs : run.tmpfs) args.insert(args.end(), {"--tmpfs", fs});
    for (const std::string& copy : run.copies) args.insert(args.end(), {"--copy", copy});
    for (const std::string& host : run.show) args.insert(args.end(), {"--show", host});
#ifdef VELKO_BUILD_DIR
    // The build tree holds the programs a run starts (setup, the step runner):
    // shown, it is visible inside wherever it lies, also below /tmp, which
    // otherwise starts empty in the sandbox.
    args.insert(args.end(), {"--show", VELKO_BUILD_DIR});
#endif
    if (!run.setup.empty()) args.insert(args.end(), {"--setup-cmd", run.setup});
    if (!run.cwd.empty()) args.insert(args.end(), {"--cwd", run.cwd});
    WriteAll(dir / "stdin", run.input);
    args.insert(args.end(), {"--stdin", (dir / "stdin").string()});
    args.insert(args.end(), {"--stdout", (dir / "stdout").string()});
    args.insert(args.end(), {"--stderr", (dir / "stderr").string()});
    if (!run.manifest.empty()) {
        std::string paths;
        for (const std::string& path : run.manifest) paths += (paths.empty() ? "" : ",") + path;
        args.insert(args.end(), {"--manifest", (dir / "manifest").string() + ":" + paths});
    }
    for (size_t i = 0; i < run.files.size(); ++i)
        args.insert(args.end(), {"--copy-out", run.files[i] + ":" +
                                                   (dir / ("file" + std::to_string(i))).string()});
    args.push_back("--");
    args.insert(args.end(), run.command.begin(), run.command.end());

    // The sandbox's own messages (why it could not be made, for one) are kept
    // apart from the command's standard error.
    result.status = Spawn(args, (dir / "sandbox-messages").string());
    result.out = ReadAll(dir / "stdout");
    result.err = ReadAll(dir / "stderr");
    result.messages = ReadAll(dir / "sandbox-messages");
    if (!result.messages.empty()) std::fputs(result.messages.c_str(), stderr);
    std::istringstream manifest(ReadAll(dir / "manifest"));
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() < 7) continue;
        result.entries[fields[0]] =
            Entry{fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
    }
    for (size_t i = 0; i < run.files.size(); ++i) {
        const std::filesystem::path copy = dir / ("file" + std::to_string(i));
        if (std::filesystem::exists(copy)) result.files[run.files[i]] = ReadAll(copy);
    }
    return result;
}

// Shell text that starts the program at path (named like a package program)
// in the background with the argument, and waits until the process list
// shows it (at most ten seconds).
// text as one word of a shell command line (single-quoted), for the paths of
// the build tree that a command given to sh -c names: they may hold blanks.
inline std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

inline std::string StartInBackground(const std::string& path, const std::string& argument) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return path + " " + argument + " & n=0; until ps -e -o comm= | grep -qx " + name +
           " || [ $n -ge 100 ]; do sleep 0.1; n=$((n + 1)); done; ";
}

// Number of times text occurs in haystack.
inline int Count(const std::string& haystack, const std::string& text) {
    int n = 0;
    for (size_t at = haystack.find(text); at != std::string::npos;
         at = haystack.find(text, at + text.size()))
        ++n;
    return n;
}

// What a path should be afterwards: "-" missing, else the leading fields of
// "TYPE MODE OWNER GROUP", or "l TARGET" for a link.
struct Expect {
    std::string path{};
    std::string state{};
};

// A part that a file must (or must not) hold afterwards.
struct Content {
    std::string path{};
    std::string text{};
    bool present = true;
};

inline std::string Describe(const Entry& e) {
    if (e.type == "-") return "-";
    if (e.type == "l") return "l " + e.target;
    return e.type + " " + e.mode + " " + e.owner + " " + e.group;
}

// Canary files that a hostile name would make: /canaryN and DIR/canaryN.
inline std::vector<std::string> Canaries(const std::vector<std::string>& dirs) {
    std::vector<std::string> paths;
    for (const std::string& dir : dirs)
        for (int n = 1; n <= 9; ++n) paths.push_back(dir + "/canary" + std::to_string(n));
    return paths;
}

// Asks the run to list and read what the checks below look at.
inline void Want(Run& run, const std::vector<Expect>& expect, const std::vector<Content>& contents,
                 const std::vector<std::string>& canaries) {
    for (const Expect& e : expect) run.manifest.push_back(e.path);
    for (const Content& c : contents) run.files.push_back(c.path);
    run.manifest.insert(run.manifest.end(), canaries.begin(), canaries.end());
}

inline void CheckLeft(const Result& r, const std::vector<Expect>& expect,
                      const std::vector<Content>& contents,
                      const std::vector<std::string>& canaries) {
    for (const Expect& e : expect) {
        const std::string actual = Describe(r.at(e.path));
        EXPECT_EQ(actual.substr(0, e.state.size()), e.state) << e.path << " is " << actual;
    }
    for (const Content& c : contents) {
        const std::string text = r.file(c.path);
        EXPECT_EQ(text.find(c.text) != std::string::npos, c.present) << c.path << ":\n" << text;
    }
    // Nothing that a hostile name tried to do happened.
    for (const std::string& path : canaries) EXPECT_FALSE(r.has(path)) << path;
}

// Set in the environment of a test program that RerunThisProgram started.
inline constexpr char kRerunVariable[] = "VELKO_TEST_IN_SANDBOX";

// True in the test program that RerunThisProgram started inside the sandbox.
inline bool InsideRerun() { return std::getenv(kRerunVariable) != nullptr; }

// Runs this test program again inside the sandbox, as root, with only its
// cases matching filter, so that a case can make device nodes, act as other
// users or mount small file systems without touching this machine. The
// program's directory is shown inside (a build tree below /tmp or on another
// file system works); run gives further sandbox settings, environment further
// NAME=VALUE words. The case itself tells the two halves apart by
// InsideRerun(); the outer half checks the status (0) and that the inner
// program ran a case.
inline Result RerunThisProgram(const std::string& filter, Run run = {},
                               const std::vector<std::string>& environment = {}) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    run.show.push_back(self.substr(0, self.rfind('/')));
    run.command = {"/usr/bin/env", std::string(kRerunVariable) + "=1"};
    run.command.insert(run.command.end(), environment.begin(), environment.end());
    run.command.insert(run.command.end(), {self, "--gtest_filter=" + filter});
    return Execute(run);
}

}  // namespace sandbox

// The inner half of a RerunThisProgram case passed.
#define EXPECT_RERUN_PASSED(result)                                                      \
    do {                                                                                 \
        EXPECT_EQ((result).status, 0) << (result).out << (result).err << (result).messages; \
        EXPECT_NE((result).out.find("[  PASSED  ] 1 test"), std::string::npos) << (result).out; \
    } while (0)

// Ends the test as skipped when the machine cannot make the sandbox.
#define SKIP_WITHOUT_SANDBOX(result) \
    if ((result).skipped()) GTEST_SKIP() << "sandbox unavailable: " << (result).messages

#endif
