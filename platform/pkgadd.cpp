// pkgadd - adds a package in SVR4 directory form to this system.
//
//   pkgadd [-n] -d DIRECTORY PKG
//
// Reads DIRECTORY/PKG/pkginfo and DIRECTORY/PKG/pkgmap (formats in svr4.h)
// and checks the whole package before it changes anything: parameters, map
// syntax, paths, classes, owners and groups, the size and checksum of every
// file, the free space of the file systems that receive them, and conflicts
// with files that other packages own. Then it installs every object of the
// classes in CLASSES (relative paths below BASEDIR, absolute ones from root/;
// types d x f e v s l p b c; information files are not installed) with its
// mode, owner, group and modification time, registers each object in
// /var/sadm/install/contents and writes the package record
// /var/sadm/pkg/PKG/pkginfo (the package's pkginfo and INSTDATE) with the
// information files beside it in install/. Files are written through a
// temporary file and renamed into place, so a file is either old or new.
//
// It never reads standard input; -n (non-interactive) is accepted and changes
// nothing. Progress goes to standard output, errors to standard error as
// "pkgadd: ERROR: ...".
//
// Exit status: 0 installed; 1 fatal error (bad command line, malformed or
// damaged package, conflict, short space, failed installation); 4 the
// package is installed already (nothing is changed).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "svr4.h"

namespace {

constexpr int kFatal = 1;
constexpr int kInstalledAlready = 4;

int Fail(const std::string& message) {
    std::cerr << "pkgadd: ERROR: " << message << '\n';
    return kFatal;
}

// One object as it will be installed.
struct Object {
    svr4::MapEntry entry;
    std::string path;    // where it goes
    std::string source;  // for f, e and v: its content in the package
};

std::string Join(const std::string& base, const std::string& rel) {
    return base == "/" ? "/" + rel : base + "/" + rel;
}

// The nearest existing directory at or above `path`.
std::string ExistingAncestor(std::string path) {
    struct stat st;
    while (path.size() > 1 && stat(path.c_str(), &st) != 0) {
        size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

bool CopyInto(const Object& o, std::string& error) {
    struct stat st;
    bool exists = lstat(o.path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = o.path + " exists and is a directory";
        return false;
    }
    int in = open(o.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot read " + o.source + ": " + strerror(errno);
        return false;
    }
    std::string tmp = o.path + ".pkgaddXXXXXX";
    int out = mkstemp(tmp.data());
    if (out < 0) {
        error = "cannot create a file beside " + o.path + ": " + strerror(errno);
        close(in);
        return false;
    }
    char buf[65536];
    ssize_t n;
    bool ok = true;
    while (ok && (n = read(in, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            ok = w > 0 || (w < 0 && errno == EINTR);
            if (w > 0) done += w;
        }
    }
    if (!ok) error = "cannot copy " + o.source + " to " + o.path + ": " + strerror(errno);
    close(in);
    if (close(out) != 0 && ok) {
        error = "cannot write " + o.path + ": " + strerror(errno);
        ok = false;
    }
    // A "?" attribute keeps what the replaced file had.
    svr4::MapEntry e = o.entry;
    if (exists) {
        if (e.mode == "?") e.mode = svr4::ModeText(st.st_mode);
        if (e.owner == "?") e.owner = std::to_string(st.st_uid);
        if (e.group == "?") e.group = std::to_string(st.st_gid);
    }
    struct timespec times[2] = {{o.entry.mtime, 0}, {o.entry.mtime, 0}};
    ok = ok && svr4::SetAttributes(tmp, e.mode, e.owner, e.group, 0644, error);
    if (ok && utimensat(AT_FDCWD, tmp.c_str(), times, 0) != 0) {
        error = "cannot set the time of " + o.path + ": " + strerror(errno);
        ok = false;
    }
    if (ok && rename(tmp.c_str(), o.path.c_str()) != 0) {
        error = "cannot put " + o.path + " in place: " + strerror(errno);
        ok = false;
    }
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// Installs one object; `note` says what kind of object it was, for the report.
bool InstallObject(const Object& o, const std::string& basedir, std::string& note,
                   std::string& error) {
    const svr4::MapEntry& e = o.entry;
    size_t slash = o.path.rfind('/');
    if (slash > 0 && !svr4::MakeDirs(o.path.substr(0, slash), 0755, error)) return false;
    struct stat st;
    bool exists = lstat(o.path.c_str(), &st) == 0;
    switch (e.type) {
        case 'd':
        case 'x': {
            // A link to a directory serves as the directory (an application
            // directory elsewhere, reached through a link, is one).
            struct stat target;
            bool is_dir = exists && stat(o.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            if (exists && !is_dir) {
                error = o.path + " exists and is not a directory";
                return false;
            }
            if (!exists && mkdir(o.path.c_str(), 0755) != 0) {
                error = "cannot create " + o.path + ": " + strerror(errno);
                return false;
            }
            return svr4::SetAttributes(o.path, e.mode, e.owner, e.group,
                                       exists ? std::nullopt : std::optional<mode_t>(0755), error);
        }
        case 'f':
        case 'e':
        case 'v':
            return CopyInto(o, error);
        case 's':
        case 'l': {
            if (exists && S_ISDIR(st.st_mode)) {
                error = o.path + " exists and is a directory";
                return false;
            }
            if (exists) unlink(o.path.c_str());
            std::string target = e.target;
            if (e.type == 'l' && target[0] != '/') target = Join(basedir, target);
            int rc = e.type == 's' ? symlink(target.c_str(), o.path.c_str())
                                   : link(target.c_str(), o.path.c_str());
            if (rc != 0) {
                error = "cannot link " + o.path + " to " + target + ": " + strerror(errno);
                return false;
            }
            note = e.type == 's' ? " <symbolic link>" : " <linked pathname>";
            return true;
        }
        case 'p':
        case 'b':
        case 'c': {
            if (exists) unlink(o.path.c_str());
            mode_t kind = e.type == 'p' ? S_IFIFO : e.type == 'b' ? S_IFBLK : S_IFCHR;
            dev_t dev = e.type == 'p' ? 0
                                      : makedev(static_cast<unsigned>(e.major),
                                                static_cast<unsigned>(e.minor));
            if (mknod(o.path.c_str(), kind | 0600, dev) != 0) {
                error = "cannot create " + o.path + ": " + strerror(errno);
                return false;
            }
            return svr4::SetAttributes(o.path, e.mode, e.owner, e.group, 0644, error);
        }
    }
    error = "object type is not supported";
    return false;
}

svr4::ContentsEntry Registration(const Object& o, const std::string& pkg) {
    svr4::ContentsEntry c;
    c.path = o.path;
    c.type = o.entry.type;
    c.cls = o.entry.cls;
    c.target = o.entry.target;
    c.major = o.entry.major;
    c.minor = o.entry.minor;
    struct stat st;
    if (c.type != 's' && c.type != 'l' && stat(o.path.c_str(), &st) == 0) {
        c.mode = svr4::ModeText(st.st_mode);
        c.owner = svr4::UserName(st.st_uid);
        c.group = svr4::GroupName(st.st_gid);
    }
    c.size = o.entry.size;
    c.sum = o.entry.sum;
    c.mtime = o.entry.mtime;
    c.pkgs.push_back(pkg);
    return c;
}

// A file of the package must be a regular file with the size and checksum
// that the map gives.
bool CheckContent(const std::string& file, const svr4::MapEntry& e, const std::string& where,
                  std::string& error) {
    struct stat st;
    long long size;
    uint32_t sum;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !svr4::SumFile(file, size, sum)) {
        error = where + "the content of " + e.path + " (" + file + ") is missing";
        return false;
    }
    if (size != e.size || sum != e.sum) {
        error = where + file + " is damaged (size " + std::to_string(size) + ", checksum " +
                std::to_string(sum) + "; the map says " + std::to_string(e.size) + ", " +
                std::to_string(e.sum) + ")";
        return false;
    }
    return true;
}

// Checks the package whole and works out where each object goes.
bool Plan(const std::string& pkgdir, const svr4::PkgInfo& info, const svr4::PkgMap& map,
          std::vector<Object>& objects, std::string& error) {
    std::string basedir = info.Get("BASEDIR").value_or("");
    std::set<std::string> classes;
    bool all_classes = !info.Get("CLASSES").has_value();
    if (!all_classes) {
        std::string list = *info.Get("CLASSES");
        for (size_t i = 0; i < list.size();) {
            size_t end = list.find_first_of(" \t", i);
            if (end == std::string::npos) end = list.size();
            if (end > i) classes.insert(list.substr(i, end - i));
            i = end + 1;
        }
    }
    std::set<std::string> seen;
    for (const svr4::MapEntry& e : map.entries) {
        std::string where = "pkgmap line " + std::to_string(e.line) + ": ";
        if (e.type == 'i') {
            std::string file =
                e.path == "pkginfo" ? pkgdir + "/pkginfo" : pkgdir + "/install/" + e.path;
            if (!CheckContent(file, e, where, error)) return false;
            continue;
        }
        if (!all_classes && !classes.count(e.cls)) continue;
        Object o{e, "", ""};
        bool relative = e.path[0] != '/';
        if (relative && basedir.empty()) {
            error = where + "relative path " + e.path + " but pkginfo sets no BASEDIR";
            return false;
        }
        o.path = relative ? Join(basedir, e.path) : e.path;
        if (!seen.insert(o.path).second) {
            error = where + o.path + " appears twice";
            return false;
        }
        if (e.type == 'f' || e.type == 'e' || e.type == 'v') {
            o.source = pkgdir + (relative ? "/reloc/" : "/root") + e.path;
            if (!CheckContent(o.source, e, where, error)) return false;
        }
        if (e.type != 's' && e.type != 'l') {
            if (e.owner != "?" && !svr4::LookupUser(e.owner)) {
                error = where + "owner " + e.owner + " of " + e.path + " is no user here";
                return false;
            }
            if (e.group != "?" && !svr4::LookupGroup(e.group)) {
                error = where + "group " + e.group + " of " + e.path + " is no group here";
                return false;
            }
        }
        objects.push_back(o);
    }
    return true;
}

// Free space of each file system that receives files, against their sizes.
bool CheckSpace(const std::vector<Object>& objects, std::string& error) {
    std::map<dev_t, std::pair<std::string, long long>> need;
    for (const Object& o : objects) {
        std::string dir = ExistingAncestor(o.path.substr(0, o.path.rfind('/') + 1));
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) continue;
        auto& [where, bytes] = need[st.st_dev];
        if (where.empty()) where = dir;
        bytes += (o.entry.size > 0 ? o.entry.size : 0) + 4096;
    }
    for (const auto& [dev, what] : need) {
        struct statvfs vfs;
        if (statvfs(what.first.c_str(), &vfs) != 0) continue;
        long long avail =
            static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
        if (what.second > avail) {
            error = "not enough space on the file system of " + what.first + ": " +
                    std::to_string((what.second + 1023) / 1024) + " KiB needed, " +
                    std::to_string(avail / 1024) + " KiB free";
            return false;
        }
    }
    return true;
}

bool WriteRecord(const std::string& pkgdir, const std::string& pkg, const svr4::PkgInfo& info,
                 std::string& error) {
    std::string dir = svr4::RecordDir(pkg);
    if (!svr4::MakeDirs(dir + "/install", 0755, error)) return false;
    // Information files beside the record (copyright ...).
    std::string install = pkgdir + "/install";
    for (const char* name : {"copyright"}) {
        std::ifstream in(install + "/" + name, std::ios::binary);
        if (!in) continue;
        std::ofstream out(dir + "/install/" + name, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    std::string tmp = dir + "/pkginfo.new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const std::string& line : info.lines) out << line << '\n';
        out << "INSTDATE=" << svr4::InstallDate() << '\n';
        out.close();
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    if (chmod(tmp.c_str(), 0644) != 0 || rename(tmp.c_str(), (dir + "/pkginfo").c_str()) != 0) {
        error = "cannot write the package record " + dir + "/pkginfo: " + strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

constexpr const char* kUsage = "usage: pkgadd [-n] -d DIRECTORY PKG\n";

int Usage(const std::string& why) {
    std::cerr << "pkgadd: ERROR: " << why << '\n' << kUsage;
    return kFatal;
}

}  // namespace

int main(int argc, char** argv) {
    svr4::StartTool(argc, argv, "pkgadd", kUsage);
    std::string device;
    int opt;
    opterr = 0;
    while ((opt = getopt(argc, argv, "+nd:")) != -1) {
        if (opt == 'd') {
            device = optarg;
        } else if (opt != 'n') {
            return Usage(optopt == 'd'
                             ? std::string("-d needs a directory")
                             : std::string("unknown option -") + static_cast<char>(optopt));
        }
    }
    if (device.empty() || optind + 1 != argc)
        return Usage("give the package's directory with -d and one package");
    std::string pkg = argv[optind];
    if (!svr4::ValidPkgName(pkg)) return Fail("'" + pkg + "' is not a valid package name");
    if (geteuid() != 0) return Fail("only root may add packages");

    std::string pkgdir = device + "/" + pkg;
    struct stat st;
    if (stat(pkgdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail("no package " + pkg + " in " + device);
    std::string error;
    svr4::PkgInfo info;
    if (!svr4::ReadPkgInfo(pkgdir + "/pkginfo", info, error))
        return Fail("package " + pkg + " is malformed: " + error);
    if (*info.Get("PKG") != pkg)
        return Fail("package " + pkg + " is malformed: its pkginfo names " + *info.Get("PKG"));

    std::cout << "\nProcessing package instance <" << pkg << "> from <" << device << ">\n\n"
              << *info.Get("NAME") << " (" << *info.Get("ARCH") << ") " << *info.Get("VERSION")
              << '\n';
    std::ifstream copyright(pkgdir + "/install/copyright");
    if (copyright) std::cout << copyright.rdbuf();

    if (svr4::Installed(pkg)) {
        svr4::PkgInfo installed;
        std::string version = "?";
        if (svr4::ReadPkgInfo(svr4::RecordDir(pkg) + "/pkginfo", installed, error))
            version = installed.Get("VERSION").value_or("?");
        std::cerr << "pkgadd: ERROR: package <" << pkg << "> is installed already (version "
                  << version << "); remove it before adding it again.\n"
                  << "No changes were made to the system.\n";
        return kInstalledAlready;
    }

    std::cout << "## Processing package information.\n";
    svr4::PkgMap map;
    if (!svr4::ReadPkgMap(pkgdir + "/pkgmap", map, error))
        return Fail("package " + pkg + " is malformed: " + error);
    std::vector<Object> objects;
    if (!Plan(pkgdir, info, map, objects, error))
        return Fail("package " + pkg + " is malformed: " + error);
    std::string basedir = info.Get("BASEDIR").value_or("");
    if (!basedir.empty()) std::cout << "Using <" << basedir << "> as the package base directory.\n";

    std::cout << "## Verifying disk space requirements.\n";
    if (!CheckSpace(objects, error)) return Fail(error + "\nNo changes were made to the system.");

    std::cout << "## Checking for conflicts with packages already installed.\n";
    svr4::ContentsDb contents;
    if (!contents.Open(error)) return Fail(error);
    std::vector<std::string> conflicts;
    for (const Object& o : objects) {
        const svr4::ContentsEntry* c = contents.Find(o.path);
        bool directory = o.entry.type == 'd' || o.entry.type == 'x';
        if (c && !directory && !c->HasPkg(pkg))
            conflicts.push_back(o.path + " (" + c->pkgs[0] + ")");
    }
    if (!conflicts.empty()) {
        std::cerr << "pkgadd: ERROR: these files belong to packages already installed:\n";
        for (const std::string& c : conflicts) std::cerr << "    " << c << '\n';
        std::cerr << "No changes were made to the system.\n";
        return kFatal;
    }

    std::cout << "\nInstalling " << *info.Get("NAME") << " as <" << pkg << ">\n\n"
              << "## Installing part 1 of 1.\n";
    // Directories first, so that every other object finds its own, and hard
    // links last, so that each finds the file it links to wherever the map
    // names that file.
    std::vector<const Object*> order;
    auto rank = [](char type) { return type == 'd' || type == 'x' ? 0 : type == 'l' ? 2 : 1; };
    for (int pass = 0; pass < 3; ++pass)
        for (const Object& o : objects)
            if (rank(o.entry.type) == pass) order.push_back(&o);
    size_t done = 0;
    for (const Object* o : order) {
        std::string note;
        if (!InstallObject(*o, basedir, note, error)) {
            std::cerr << "pkgadd: ERROR: " << error << '\n'
                      << "Installation of <" << pkg << "> failed after " << done << " of "
                      << order.size() << " objects.\n"
                      << "The objects installed so far are not registered; correct the problem "
                         "and add the package again.\n";
            return kFatal;
        }
        std::cout << o->path << note << '\n';
        // A directory may belong to other packages too; they keep it.
        svr4::ContentsEntry entry = Registration(*o, pkg);
        if (const svr4::ContentsEntry* old = contents.Find(o->path)) {
            entry.pkgs = old->pkgs;
            entry.AddPkg(pkg);
        }
        contents.Put(entry);
        ++done;
    }
    std::set<std::string> classes;
    for (const Object& o : objects) classes.insert(o.entry.cls);
    for (const std::string& cls : classes) std::cout << "[ verifying class <" << cls << "> ]\n";

    if (!contents.Save(error) || !WriteRecord(pkgdir, pkg, info, error)) {
        std::cerr << "pkgadd: ERROR: " << error << '\n'
                  << "The objects of <" << pkg << "> are installed but the package is not "
                  << "registered; add the package again.\n";
        return kFatal;
    }
    std::cout << "\nInstallation of <" << pkg << "> was successful.\n";
    return 0;
}
