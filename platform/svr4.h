// svr4.h - the SVR4 package formats that pkgadd and installf share.
//
// Linux has no SVR4 package tools; these are small ones of our own, enough for
// packages in directory form with one part, as the Velko installer uses them.
//
// Package directory DEVICE/PKG
//   pkginfo   PARAM=value lines (a value may be in double quotes; "#" starts a
//             comment line). PKG, NAME, ARCH, VERSION and CATEGORY must be
//             there, PKG must name the directory. BASEDIR (absolute) is where
//             relative paths install; CLASSES lists the classes to install
//             (all classes when it is missing).
//   pkgmap    the header ": NPARTS MAXSIZE" (NPARTS must be 1), then one line
//             per object:
//               part ftype class path [major minor] mode owner group [size cksum modtime]
//             ftype d x f e v s l p b c i (major minor for b and c; size,
//             cksum and modtime for f e v and i; s and l write path as
//             path=target; i lines are "part i name size cksum modtime").
//             "?" as mode, owner or group leaves it as it is on disk.
//   reloc/    contents of relative paths; root/ contents of absolute paths;
//   install/  information files other than pkginfo (copyright ...).
//
// Paths are checked before anything is installed: no blanks, no "." or ".."
// component, no empty component, at most kMaxPath bytes, so that a package
// cannot reach outside BASEDIR or "/" through its names.
//
// Installed-software database
//   /var/sadm/pkg/PKG/pkginfo       the record of an installed package
//   /var/sadm/install/contents      one line per registered path, sorted:
//     path d|x|p class mode owner group PKG...
//     path f|e|v class mode owner group size cksum modtime PKG...
//     path b|c class major minor mode owner group PKG...
//     path=target s|l class PKG...
//   Every change rewrites the contents file whole through a temporary file
//   and a rename, under an exclusive lock on /var/sadm/install/.lockfile.
//
// Ownership: everything here is returned by value; no global state but the
// lock held by a ContentsDb while it lives.
#ifndef VELKO_PLATFORM_SVR4_H
#define VELKO_PLATFORM_SVR4_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svr4 {

inline constexpr const char* kPkgDir = "/var/sadm/pkg";
inline constexpr const char* kInstallDir = "/var/sadm/install";
inline constexpr size_t kMaxPath = 1024;

// System V sum(1) checksum of a byte sequence, as the package map records it.
uint32_t SysvSum(std::string_view bytes);

// Size and checksum of a file's content; false when it cannot be read.
[[nodiscard]] bool SumFile(const std::string& path, long long& size, uint32_t& sum);

// Start of every tool here: descriptors 0-2 are made open (/dev/null for a
// closed one), "--help" prints the usage text on standard output and
// "--version" the project's version line, "NAME (velko) VERSION"; both then end the program with status 0.
void StartTool(int argc, char** argv, const char* name, const char* usage);

// Package names: a letter first, then letters, digits, '+' and '-', at most 32
// characters; "install", "new" and "all" are reserved.
bool ValidPkgName(std::string_view name);
// Class names: 1 to 12 letters and digits.
bool ValidClass(std::string_view name);
// Object paths of a package map or installf (see the header comment).
bool ValidPath(std::string_view path, std::string& why);

// The parameters of a pkginfo file, in file order.
struct PkgInfo {
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> lines;  // the file's lines as they stand
    std::optional<std::string> Get(std::string_view name) const;
};
[[nodiscard]] bool ReadPkgInfo(const std::string& path, PkgInfo& info, std::string& error);

// One line of a package map.
struct MapEntry {
    int line = 0;  // line number in the map, for messages
    char type = 0;
    std::string cls;     // empty for i
    std::string path;    // for s and l the link's own path
    std::string target;  // for s and l what it links to
    std::string mode, owner, group;
    int major = -1, minor = -1;
    long long size = -1;
    uint32_t sum = 0;
    long long mtime = -1;
};
struct PkgMap {
    int parts = 0;
    long long maxsize = 0;
    std::vector<MapEntry> entries;
};
// Reads and checks the syntax of a package map; an error names the line.
[[nodiscard]] bool ReadPkgMap(const std::string& path, PkgMap& map, std::string& error);

// A mode text ("0755", "4711") to its value; nullopt for "?" or a bad text.
std::optional<mode_t> ParseMode(std::string_view text);
bool ValidModeText(std::string_view text);  // octal up to 07777, or "?"
// User and group names (or numbers) of this system; "?" gives nullopt.
std::optional<uid_t> LookupUser(std::string_view name);
std::optional<gid_t> LookupGroup(std::string_view name);

// Mode as four octal digits; user and group names (numbers when unknown).
std::string ModeText(mode_t mode);
std::string UserName(uid_t uid);
std::string GroupName(gid_t gid);
// Sets owner, group and mode of `path` from their texts; "?" keeps what the
// object has, except that a mode "?" becomes `fallback` when one is given (a
// new object). The mode is set last, since a change of owner clears set-id
// bits. Links are not followed for the owner.
[[nodiscard]] bool SetAttributes(const std::string& path, const std::string& mode,
                                 const std::string& owner, const std::string& group,
                                 std::optional<mode_t> fallback, std::string& error);

// Whether PKG is registered (its record exists).
bool Installed(std::string_view pkg);
std::string RecordDir(std::string_view pkg);

// One registered path of the contents file.
struct ContentsEntry {
    std::string path;
    char type = 'f';
    std::string cls = "none";
    std::string mode = "?", owner = "?", group = "?";
    int major = -1, minor = -1;
    long long size = 0;
    uint32_t sum = 0;
    long long mtime = 0;
    std::string target;
    std::vector<std::string> pkgs;

    std::string Format() const;
    bool HasPkg(std::string_view pkg) const;
    void AddPkg(std::string_view pkg);
};
[[nodiscard]] bool ParseContentsLine(std::string_view line, ContentsEntry& entry);

// The contents file, loaded and locked for one read-modify-write. Open takes
// the lock (waiting for another tool that holds it) and reads the file; Save
// writes it back; the lock is released when the object goes away.
class ContentsDb {
  public:
    ContentsDb() = default;
    ContentsDb(const ContentsDb&) = delete;
    ContentsDb& operator=(const ContentsDb&) = delete;
    ~ContentsDb();

    [[nodiscard]] bool Open(std::string& error);
    [[nodiscard]] bool Save(std::string& error);
    ContentsEntry* Find(const std::string& path);
    // Adds the entry, or replaces the one with its path.
    void Put(const ContentsEntry& entry);
    // Drops `pkg` from the path's entry, and the entry when no package is left.
    void Drop(const std::string& path, std::string_view pkg);

  private:
    int lock_fd_ = -1;
    std::map<std::string, ContentsEntry> entries_;
};

// Makes the directory and its missing parents (parents with mode 0755).
[[nodiscard]] bool MakeDirs(const std::string& path, mode_t mode, std::string& error);

// "Dec 18 2025 11:30", the form of INSTDATE.
std::string InstallDate();

}  // namespace svr4

#endif
