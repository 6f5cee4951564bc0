// installf - registers objects that a package's own scripts installed.
//
//   installf [-c CLASS] PKG PATH [TYPE [MODE OWNER GROUP]]
//   installf [-c CLASS] PKG PATH=TARGET s|l
//   installf -f [-c CLASS] PKG
//
// The first forms register one absolute PATH of the installed package PKG in
// /var/sadm/install/contents, as an object of CLASS (default "none") and TYPE
// (f e v d x p s l; taken from the object on disk when omitted). Directories
// (d, x) and named pipes (p) are created on disk now, with MODE, OWNER and
// GROUP; files and links are expected to be put in place by the caller after
// this call. Without MODE OWNER GROUP an existing object's own are recorded.
// Each registration is also noted as pending in /var/sadm/pkg/PKG/installf.pending.
//
// -f completes the pending registrations of PKG (of CLASS only, with -c):
// links are made, modes, owners and groups are set, and the size, checksum
// and time of each file are recorded. An object that is still missing is
// reported and stays pending.
//
// It is quiet when all goes well. Exit status: 0 done; 1 failed (PKG is not
// installed, an object could not be made or completed, the database could
// not be written); 2 malformed arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "svr4.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

int Fail(int status, const std::string& message) {
    std::cerr << "installf: ERROR: " << message << '\n';
    return status;
}

constexpr const char* kUsage =
    "usage: installf [-c CLASS] PKG PATH [TYPE [MODE OWNER GROUP]]\n"
    "       installf [-c CLASS] PKG PATH=TARGET s|l\n"
    "       installf -f [-c CLASS] PKG\n";

int Usage(const std::string& why) {
    std::cerr << "installf: ERROR: " << why << '\n' << kUsage;
    return kBadArguments;
}

// A registration waiting for completion: "TYPE CLASS PATH[=TARGET] MODE OWNER GROUP".
struct Pending {
    char type = 'f';
    std::string cls, path, target, mode = "?", owner = "?", group = "?";

    std::string Format() const {
        return std::string(1, type) + ' ' + cls + ' ' + path +
               (target.empty() ? "" : "=" + target) + ' ' + mode + ' ' + owner + ' ' + group;
    }
};

std::string PendingPath(const std::string& pkg) {
    return svr4::RecordDir(pkg) + "/installf.pending";
}

std::vector<Pending> ReadPending(const std::string& pkg) {
    std::vector<Pending> list;
    std::ifstream in(PendingPath(pkg));
    std::string type, path;
    Pending p;
    while (in >> type >> p.cls >> path >> p.mode >> p.owner >> p.group) {
        p.type = type[0];
        size_t eq = path.find('=');
        p.path = path.substr(0, eq);
        p.target = eq == std::string::npos ? "" : path.substr(eq + 1);
        list.push_back(p);
    }
    return list;
}

bool WritePending(const std::string& pkg, const std::vector<Pending>& list, std::string& error) {
    std::string path = PendingPath(pkg);
    if (list.empty()) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + path + ": " + strerror(errno);
            return false;
        }
        return true;
    }
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const Pending& p : list) out << p.Format() << '\n';
        out.close();
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Records what the object on disk is now (attributes, and for files size,
// checksum and time) in its contents entry.
void Describe(const std::string& path, svr4::ContentsEntry& c) {
    struct stat st;
    if (c.type == 's' || c.type == 'l' || lstat(path.c_str(), &st) != 0) return;
    c.mode = svr4::ModeText(st.st_mode);
    c.owner = svr4::UserName(st.st_uid);
    c.group = svr4::GroupName(st.st_gid);
    if (c.type == 'f' || c.type == 'e' || c.type == 'v') {
        long long size;
        uint32_t sum;
        if (S_ISREG(st.st_mode) && svr4::SumFile(path, size, sum)) {
            c.size = size;
            c.sum = sum;
            c.mtime = st.st_mtime;
        }
    }
}

// Puts the registration into the contents file: what was asked, and what the
// object on disk already shows.
void Record(svr4::ContentsDb& contents, const Pending& p, const std::string& pkg) {
    svr4::ContentsEntry entry;
    if (const svr4::ContentsEntry* old = contents.Find(p.path)) entry = *old;
    entry.path = p.path;
    entry.type = p.type;
    entry.cls = p.cls;
    entry.target = p.target;
    entry.mode = p.mode;
    entry.owner = p.owner;
    entry.group = p.group;
    entry.AddPkg(pkg);
    Describe(p.path, entry);
    contents.Put(entry);
}

// Makes the object on disk as far as this step makes it: directories and
// pipes always, and at completion the links and every attribute.
bool MakeObject(const Pending& p, bool completing, std::string& error) {
    struct stat st;
    bool exists = lstat(p.path.c_str(), &st) == 0;
    switch (p.type) {
        case 'd':
        case 'x':
            if (!svr4::MakeDirs(p.path, 0755, error)) return false;
            return svr4::SetAttributes(p.path, p.mode, p.owner, p.group,
                                       exists ? std::nullopt : std::optional<mode_t>(0755), error);
        case 'p':
            if (!exists && mkfifo(p.path.c_str(), 0644) != 0) {
                error = "cannot create " + p.path + ": " + strerror(errno);
                return false;
            }
            if (exists && !S_ISFIFO(st.st_mode)) {
                error = p.path + " exists and is not a named pipe";
                return false;
            }
            return svr4::SetAttributes(p.path, p.mode, p.owner, p.group, std::nullopt, error);
        case 's':
        case 'l': {
            if (!completing) return true;
            char text[svr4::kMaxPath + 1];
            ssize_t n =
                exists && S_ISLNK(st.st_mode) ? readlink(p.path.c_str(), text, svr4::kMaxPath) : -1;
            if (p.type == 's' && n >= 0 && std::string(text, static_cast<size_t>(n)) == p.target)
                return true;
            struct stat target;
            if (p.type == 'l' && exists && stat(p.target.c_str(), &target) == 0 &&
                target.st_ino == st.st_ino && target.st_dev == st.st_dev)
                return true;
            if (exists && S_ISDIR(st.st_mode)) {
                error = p.path + " exists and is a directory";
                return false;
            }
            if (exists) unlink(p.path.c_str());
            int rc = p.type == 's' ? symlink(p.target.c_str(), p.path.c_str())
                                   : link(p.target.c_str(), p.path.c_str());
            if (rc != 0)
                error = "cannot link " + p.path + " to " + p.target + ": " + strerror(errno);
            return rc == 0;
        }
        default:  // f, e, v
            if (!completing) return true;
            if (!exists || !S_ISREG(st.st_mode)) {
                error = p.path + (exists ? " is not a regular file" : " does not exist");
                return false;
            }
            return svr4::SetAttributes(p.path, p.mode, p.owner, p.group, std::nullopt, error);
    }
}

int Register(const std::string& pkg, const std::string& cls, std::vector<std::string> args) {
    Pending p;
    p.cls = cls;
    std::string path = args[0];
    size_t eq = path.find('=');
    p.path = path.substr(0, eq);
    if (eq != std::string::npos) p.target = path.substr(eq + 1);
    std::string why;
    if (p.path.empty() || p.path[0] != '/') return Usage("PATH must be absolute: " + p.path);
    if (!svr4::ValidPath(p.path, why)) return Usage(why + ": " + p.path);

    struct stat st;
    bool exists = lstat(p.path.c_str(), &st) == 0;
    if (args.size() >= 2) {
        if (args[1].size() != 1 ||
            std::string_view("fevdxpsl").find(args[1][0]) == std::string::npos)
            return Usage("TYPE must be one of f e v d x p s l: " + args[1]);
        p.type = args[1][0];
    } else if (!exists) {
        return Fail(kFailed, p.path + " does not exist; name its type");
    } else {
        p.type = S_ISDIR(st.st_mode)    ? 'd'
                 : S_ISLNK(st.st_mode)  ? 's'
                 : S_ISFIFO(st.st_mode) ? 'p'
                                        : 'f';
        if (p.type == 's' && p.target.empty()) {
            char text[svr4::kMaxPath + 1];
            ssize_t n = readlink(p.path.c_str(), text, svr4::kMaxPath);
            if (n > 0) p.target.assign(text, static_cast<size_t>(n));
        }
    }
    bool link = p.type == 's' || p.type == 'l';
    if (link != !p.target.empty()) return Usage("links, and only links, are given as PATH=TARGET");
    if (link && args.size() > 2) return Usage("a link takes no MODE OWNER GROUP");
    if (!link && args.size() != 2 && args.size() != 5 && args.size() != 1)
        return Usage("give MODE, OWNER and GROUP together");
    if (args.size() == 5) {
        p.mode = args[2];
        p.owner = args[3];
        p.group = args[4];
        if (!svr4::ValidModeText(p.mode)) return Usage("bad mode " + p.mode);
        if (p.owner != "?" && !svr4::LookupUser(p.owner)) return Usage("no user " + p.owner);
        if (p.group != "?" && !svr4::LookupGroup(p.group)) return Usage("no group " + p.group);
    }

    std::string error;
    svr4::ContentsDb contents;
    if (!contents.Open(error)) return Fail(kFailed, error);
    if (!MakeObject(p, false, error)) return Fail(kFailed, error);
    if (const svr4::ContentsEntry* old = contents.Find(p.path)) {
        bool directory = p.type == 'd' || p.type == 'x';
        if (!directory && !old->HasPkg(pkg))
            std::cerr << "installf: WARNING: " << p.path << " is shared with " << old->pkgs[0]
                      << '\n';
    }
    Record(contents, p, pkg);

    std::vector<Pending> pending = ReadPending(pkg);
    std::erase_if(pending, [&](const Pending& q) { return q.path == p.path; });
    pending.push_back(p);
    if (!WritePending(pkg, pending, error) || !contents.Save(error)) return Fail(kFailed, error);
    return 0;
}

int Complete(const std::string& pkg, const std::string& cls) {
    std::string error;
    svr4::ContentsDb contents;
    if (!contents.Open(error)) return Fail(kFailed, error);
    std::vector<Pending> left;
    int status = 0;
    for (const Pending& p : ReadPending(pkg)) {
        if (!cls.empty() && p.cls != cls) {
            left.push_back(p);
            continue;
        }
        if (!MakeObject(p, true, error)) {
            std::cerr << "installf: ERROR: " << error << "; " << p.path << " stays pending\n";
            left.push_back(p);
            status = kFailed;
            continue;
        }
        Record(contents, p, pkg);
    }
    if (!WritePending(pkg, left, error) || !contents.Save(error)) return Fail(kFailed, error);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    svr4::StartTool(argc, argv, "installf", kUsage);
    std::string cls = "none";
    bool class_given = false, finish = false;
    int opt;
    opterr = 0;
    while ((opt = getopt(argc, argv, "+c:f")) != -1) {
        if (opt == 'c') {
            cls = optarg;
            class_given = true;
        } else if (opt == 'f') {
            finish = true;
        } else {
            return Usage(optopt == 'c'
                             ? std::string("-c needs a class")
                             : std::string("unknown option -") + static_cast<char>(optopt));
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    if (!svr4::ValidClass(cls)) return Usage("bad class name " + cls);
    if (args.empty()) return Usage("no package named");
    std::string pkg = args[0];
    args.erase(args.begin());
    if (!svr4::ValidPkgName(pkg)) return Usage("'" + pkg + "' is not a valid package name");
    if (finish ? !args.empty() : (args.empty() || args.size() > 5))
        return Usage(finish ? "-f takes only the package" : "wrong number of arguments");
    if (geteuid() != 0) return Fail(kFailed, "only root may register objects");
    if (!svr4::Installed(pkg)) return Fail(kFailed, "package <" + pkg + "> is not installed");
    return finish ? Complete(pkg, class_given ? cls : "") : Register(pkg, cls, args);
}
