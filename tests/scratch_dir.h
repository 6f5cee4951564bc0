// scratch_dir.h - a private scratch directory for a test, and the fixture of
// a test that works in one.
//
// scratch::Dir makes "<base>/<prefix>XXXXXX" with mkdtemp (mode 0700), where
// base is $TMPDIR when that is the absolute path of a directory and /tmp
// otherwise, and removes it with everything in it when the owner goes. The
// path is the owner's and stays valid as long as it. Removal never follows
// a link: a link inside is removed itself and what it points at stays, and a
// directory is opened only where it was found as one. A directory whose modes
// a test took away is given them back (0700) on the way, so it can be emptied.
// Only the process that made the directory removes it on destruction: a child
// made by fork that runs destructors (a static one at exit) leaves it to the
// parent. Remove() removes at once, in any process.
//
// scratch::DirTest is the fixture base: SetUp makes the directory (a failing
// assertion when it cannot), remembers the working directory and, as the
// constructor asked, enters the scratch directory and points a tool-directory
// variable (the library's pToolPath) at it; TearDown gives the variable and
// the working directory back, in that order (the working directory also to
// a test that only changed it itself), then removes the directory. A
// fixture that has more to do calls them from its own SetUp and TearDown:
//
//   class LogTest : public scratch::DirTest {
//     protected:
//       LogTest() : DirTest("velko-log-", {.workingDir = true, .toolPath = &pToolPath}) {}
//       void SetUp() override {
//           ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
//           ...  // dir_ is the directory's path
//       }
//       void TearDown() override {
//           ...  // still inside dir_
//           DirTest::TearDown();
//       }
//   };
//
// A fixture that makes its directory only now and then (a death test's child
// runs SetUp again but never TearDown) holds a std::optional<scratch::Dir>.
#ifndef VELKO_TESTS_SCRATCH_DIR_H
#define VELKO_TESTS_SCRATCH_DIR_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scratch {

namespace detail {

// Opens the directory name of parentFd without following a link, giving a
// directory that a test left unreadable its modes back first; -1 when it
// cannot be opened as a directory.
inline int OpenDir(int parentFd, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parentFd, name, flags);
    if (fd < 0 && errno == EACCES) {
        // A handle on the directory itself, so that the mode is changed on
        // what was found here and never on what a link points at.
        const int path = openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (path < 0) return -1;
        const std::string self = "/proc/self/fd/" + std::to_string(path);
        const int changed = chmod(self.c_str(), 0700);
        close(path);
        if (changed != 0) return -1;
        fd = openat(parentFd, name, flags);
    }
    // Entries are removed from it next, which takes write and search.
    if (fd >= 0) (void)fchmod(fd, 0700);
    return fd;
}

inline bool RemoveEntry(int parentFd, const char* name);

// Removes everything in the open directory fd, and closes it.
inline bool Empty(int fd) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // The names are read first: removing while reading may skip entries.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    bool removed = true;
    for (const std::string& name : names) removed = RemoveEntry(dirfd(dir), name.c_str()) && removed;
    closedir(dir);
    return removed;
}

// Removes name of parentFd: a directory with all in it, anything else (a
// link too) by itself. Something already gone counts as removed.
inline bool RemoveEntry(int parentFd, const char* name) {
    struct stat st;
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int fd = OpenDir(parentFd, name);
        if (fd < 0 || !Empty(fd)) return false;
        return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
}

// Where scratch directories are made: $TMPDIR when it is the absolute path
// of a directory, /tmp otherwise (a test that reruns itself in the sandbox
// keeps the variable, but there /tmp starts empty).
inline std::string Base() {
    const char* tmpdir = getenv("TMPDIR");
    struct stat st;
    if (tmpdir && tmpdir[0] == '/' && stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string base = tmpdir;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base;
    }
    return "/tmp";
}

}  // namespace detail

// Removes path and everything in it without following a link (see above);
// whether nothing of it is left.
inline bool RemoveTree(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return errno == ENOENT;
    const bool removed = detail::RemoveEntry(parentFd, name.c_str());
    close(parentFd);
    return removed;
}

// The owner of one scratch directory (see above).
class Dir {
  public:
    // Makes "<base>/<prefix>XXXXXX"; made() tells whether that worked, and
    // error() why not.
    explicit Dir(std::string_view prefix) : owner_(getpid()) {
        std::string name = detail::Base() + "/" + std::string(prefix) + "XXXXXX";
        if (mkdtemp(name.data()))
            path_ = name;
        else
            error_ = errno;
    }
    ~Dir() {
        if (getpid() == owner_) Remove();
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    bool made() const { return !path_.empty(); }
    int error() const { return error_; }
    // The absolute path; "" when none was made. The text stays valid and
    // unchanged for the owner's lifetime, also after Remove.
    const std::string& path() const { return path_; }
    // The path of name in the directory; "" when none was made, so that
    // nothing is written beside it by mistake (at "/name", say).
    std::string operator/(std::string_view name) const {
        return path_.empty() ? std::string() : path_ + "/" + std::string(name);
    }

    // Removes the directory now; whether nothing of it is left. Later calls
    // and the destructor find nothing more to do.
    bool Remove() {
        if (path_.empty() || removed_) return true;
        removed_ = RemoveTree(path_);
        return removed_;
    }

  private:
    std::string path_;
    pid_t owner_;
    int error_ = 0;
    bool removed_ = false;
};

// What a DirTest's directory serves as besides a place for files.
struct Use {
    bool workingDir = false;     // the test's working directory
    char** toolPath = nullptr;   // the value of this variable (pToolPath)
};

// The fixture base of a test that works in a scratch directory (see above).
class DirTest : public ::testing::Test {
  protected:
    explicit DirTest(std::string prefix, Use use = {}) : prefix_(std::move(prefix)), use_(use) {}

    void SetUp() override {
        char* cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr) << "getcwd: " << strerror(errno);
        oldCwd_ = cwd;
        free(cwd);
        dir_.clear();
        owner_.emplace(prefix_);
        ASSERT_TRUE(owner_->made()) << "mkdtemp " << detail::Base() << "/" << prefix_
                                    << "XXXXXX: " << strerror(owner_->error());
        dir_ = owner_->path();
        if (use_.workingDir) {
            ASSERT_EQ(chdir(dir_.c_str()), 0) << dir_ << ": " << strerror(errno);
        }
        if (use_.toolPath) {
            savedToolPath_ = *use_.toolPath;
            toolPathSet_ = true;
            *use_.toolPath = dir_.data();
        }
    }
    void TearDown() override {
        if (toolPathSet_) *use_.toolPath = savedToolPath_;
        toolPathSet_ = false;
        if (!oldCwd_.empty()) {
            EXPECT_EQ(chdir(oldCwd_.c_str()), 0) << oldCwd_ << ": " << strerror(errno);
        }
        if (owner_) {
            EXPECT_TRUE(owner_->Remove()) << "scratch directory " << dir_ << " not removed";
        }
        owner_.reset();
    }

    // The path of the scratch directory; "" before SetUp made it. Read only:
    // the tool-directory variable points into it.
    std::string dir_;

  private:
    std::string prefix_;
    Use use_;
    std::optional<Dir> owner_;
    std::string oldCwd_;
    char* savedToolPath_ = nullptr;
    bool toolPathSet_ = false;
};

}  // namespace scratch

#endif
