// vpqspool.cpp - the queue tool's spool directories: {spool}/QUEUE made
// with a queue and removed with it, and the stale files -clean sweeps.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "vpqadmin.h"
#include "vpzz.h"

namespace fs = std::filesystem;

namespace vpqadmin {
namespace {

// The group the print subsystem runs its filters as; none when neither
// group exists.
const struct group* FilterGroup() {
    std::ifstream flags(vpzz::AppDir() + "/.vp_cfg");
    bool lprng = false;
    for (std::string word; flags >> word;)
        if (word == "LPRng") lprng = true;
    if (!lprng)
        if (const struct group* lp = getgrnam("lp")) return lp;
    return getgrnam("daemon");
}

}  // namespace

// Makes {spool}/queue: mode 775, the filter group; false with a message.
bool MakeSpoolDir(const std::string& queue) {
    fs::path dir = fs::path(vpzz::kSpoolDir) / queue;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        vpzz::Complain(kProgram, "cannot make " + dir.string() + ": " + ec.message());
        return false;
    }
    const struct group* group = FilterGroup();
    if (!group) {
        vpzz::Complain(kProgram, "no group lp or daemon: " + dir.string() + " stays root's");
    } else if (chown(dir.c_str(), static_cast<uid_t>(-1), group->gr_gid) != 0) {
        vpzz::Complain(kProgram, "cannot give " + dir.string() + " the group " + group->gr_name +
                                     ": " + std::strerror(errno));
    }
    if (chmod(dir.c_str(), 0775) != 0) {
        vpzz::Complain(kProgram, "cannot set the mode of " + dir.string());
        return false;
    }
    return true;
}

// Removes the spool directory of a queue that is removed, when it holds no
// job ({spool}/QUEUE/N.job): the files the job programs keep beside their
// jobs (the counter .seq, arguments or temporaries of no job) go with it. A
// directory that holds a job stays, and so does one that holds anything but
// plain files, or is no directory of its own (a link): the line returned
// says so. The spool directory is writable by the print subsystem's group,
// so nothing in it is followed: every entry is looked at and removed
// through the directory's own descriptor. Returns the line to tell ("" when
// there was no spool directory).
std::string RemoveSpoolDir(const std::string& queue) {
    const std::string path = std::string(vpzz::kSpoolDir) + "/" + queue;
    const int spool = open(std::string(vpzz::kSpoolDir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (spool < 0) return "";
    const int dir = openat(spool, queue.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        close(spool);
        if (error == ENOENT) return "";
        return "The spool directory " + path + " is not a directory of its own; it stays.\n";
    }
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        close(spool);
        return "Cannot read the spool directory " + path + "; it stays.\n";
    }
    std::vector<std::string> files;
    size_t jobs = 0;
    bool other = false;
    while (struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            other = true;
            continue;
        }
        if (name.size() > 4 && name.ends_with(".job")) ++jobs;
        files.push_back(name);
    }
    std::string told;
    if (jobs > 0) {
        told = "The spool directory " + path + " still holds " + std::to_string(jobs) +
               (jobs == 1 ? " job" : " jobs") + "; it stays.\n";
    } else if (other) {
        told = "The spool directory " + path + " holds more than jobs' files; it stays.\n";
    } else {
        for (const std::string& name : files)
            if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) other = true;
        if (other || unlinkat(spool, queue.c_str(), AT_REMOVEDIR) != 0)
            told = "Cannot remove the spool directory " + path + ": " + std::strerror(errno) + ".\n";
        else
            told = "Spool directory " + path + " removed.\n";
    }
    closedir(listing);
    close(spool);
    return told;
}

int Clean() {
    std::error_code ec;
    size_t removed = 0;
    fs::path spool(vpzz::kSpoolDir);
    fs::path download = spool / "__vpa_download__";
    if (fs::is_directory(download, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(download, ec)) {
            removed += static_cast<size_t>(fs::remove_all(entry.path(), ec));
            if (ec) vpzz::Complain(kProgram, "cannot remove " + entry.path().string());
        }
    }
    if (fs::is_directory(spool, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(spool, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".tmp" && fs::remove(entry.path(), ec))
                ++removed;
        }
    }
    std::printf("\n%s: removed %zu stale files\n", kProgram, removed);
    return 0;
}

}  // namespace vpqadmin
