// svr4.cpp - SVR4 package formats shared by pkgadd and installf (svr4.h).
#include "svr4.h"

#include "textlines.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace svr4 {

// Runs before a tool's own work and may not return: a lone --help or --version is answered on
// standard output and ends the process with status 0. With further arguments beside them, both
// options are left for the caller to handle.
void StartTool(int argc, char** argv, const char* name, const char* usage) {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor that is really closed gives EBADF. Left closed, its number would go to
        // the next file opened, and messages for standard output or error would be written into
        // that file.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, so going upward from 0 the new descriptor normally
        // is fd itself and stays open. It differs only if an earlier open failed, and is then
        // closed again.
        if (null >= 0 && null != fd) close(null);
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (velko) %s\n", name, VELKO_VERSION);
        std::exit(0);
    }
}
namespace {

// Splits on blanks and tabs only. Runs of them count as one separator and no empty word is
// produced, so a blank line gives an empty vector, which callers test for before they use w[0].
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Takes unsigned decimal digits only, with no sign or blanks. The limit of 18 digits keeps the
// largest value, 999999999999999999, below the long long maximum, so the loop cannot overflow. On
// failure value is left as it was.
bool ParseNumber(std::string_view text, long long& value) {
    if (!AllDigits(text) || text.size() > 18) return false;
    value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return true;
}

// Compares ASCII ranges instead of calling isalpha, so the locale cannot change which names are
// valid.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAlnum(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9');
}

std::string LineError(int line, const std::string& what) {
    return "pkgmap line " + std::to_string(line) + ": " + what;
}

// Folds the plain byte sum into the 16-bit System V checksum.
uint32_t FoldSum(uint64_t s) {
    // Adds the high 16 bits of the low 32 to the low 16; bits of s above 32 are dropped. The
    // result can reach 0x1fffe, so the carry is folded once more: s = 0x1ffff gives 0xffff + 1 =
    // 0x10000, then 0 + 1 = 1.
    uint32_t r = static_cast<uint32_t>((s & 0xffff) + ((s & 0xffffffff) >> 16));
    return (r & 0xffff) + (r >> 16);
}

}  // namespace

uint32_t SysvSum(std::string_view bytes) {
    uint64_t s = 0;
    // The loop variable must be unsigned: with a signed char, bytes from 0x80 up would be
    // subtracted from the sum. "ab" gives 97 + 98 = 195.
    for (unsigned char c : bytes) s += c;
    return FoldSum(s);
}

// Gives the same sum as SysvSum over the whole content, but reads in blocks so that a large file
// need not fit in memory. sum is set only on success, while size may hold a partial count after a
// read error.
bool SumFile(const std::string& path, long long& size, uint32_t& sum) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint64_t s = 0;
    size = 0;
    unsigned char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            // A read interrupted by a signal has consumed nothing, so it is simply repeated.
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) s += buf[i];
        size += n;
    }
    close(fd);
    sum = FoldSum(s);
    return true;
}

// The name becomes a directory name in RecordDir and a word in the contents file. The allowed
// characters exclude '/', '.' and blanks, so it stays one path component and one word.
bool ValidPkgName(std::string_view name) {
    if (name.empty() || name.size() > 32 || !IsLetter(name[0])) return false;
    // These three words are refused even though their characters are valid.
    if (name == "install" || name == "new" || name == "all") return false;
    for (char c : name)
        if (!IsAlnum(c) && c != '+' && c != '-') return false;
    return true;
}

// Unlike a package name, a class may begin with a digit, but it has no punctuation and at most 12
// characters.
bool ValidClass(std::string_view name) {
    if (name.empty() || name.size() > 12) return false;
    for (char c : name)
        if (!IsAlnum(c)) return false;
    return true;
}

// Accepts absolute and relative paths alike; a caller that needs an absolute one must check the
// first character itself, as ReadPkgInfo does. why is written only when the result is false.
bool ValidPath(std::string_view path, std::string& why) {
    if (path.empty()) {
        why = "empty path";
        return false;
    }
    if (path.size() > kMaxPath) {
        why = "path longer than " + std::to_string(kMaxPath) + " bytes";
        return false;
    }
    for (unsigned char c : path) {
        // Map and contents lines are split at blanks, and a link is written path=target, so a path
        // holding one of these characters could not be read back.
        if (c <= ' ' || c == 0x7f || c == '=') {
            why = "blank, control character or '=' in path";
            return false;
        }
    }
    std::string_view rest = path[0] == '/' ? path.substr(1) : path;
    if (rest.empty()) {
        why = "the root directory itself";
        return false;
    }
    while (true) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // Because empty parts are refused, a path has no doubled or trailing slash: "usr//bin"
        // yields "usr" and then "", and "usr/" leaves an empty rest after its slash. Refusing ".."
        // keeps a path from climbing out of the directory it is joined to.
        if (part.empty() || part == "." || part == "..") {
            why = "empty, \".\" or \"..\" component";
            return false;
        }
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// The first of several equal names wins. A parameter that is present but empty gives an empty
// string, not nullopt, so callers can tell the two apart.
std::optional<std::string> PkgInfo::Get(std::string_view name) const {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return std::nullopt;
}

bool ReadPkgInfo(const std::string& path, PkgInfo& info, std::string& error) {
    bool ok = ReadLines(path, IfMissing::kFault, error, [&](int number, const std::string& line) {
        // The line is kept exactly as read, comments included, before it is parsed. The later
        // changes to quotes and BASEDIR touch only params.
        info.lines.push_back(line);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') return true;
        size_t eq = line.find('=');
        // For "  ARCH=all", start is 2 and eq is 6, so the key is the 4 characters "ARCH". Without
        // '=', the length is npos and the key is the rest of the line, which the next test
        // refuses. A blank before '=' ends up in the key and is refused too.
        std::string key = line.substr(start, eq == std::string::npos ? eq : eq - start);
        bool key_ok = eq != std::string::npos && !key.empty() && IsLetter(key[0]);
        for (char c : key) key_ok = key_ok && (IsAlnum(c) || c == '_');
        if (!key_ok) {
            error = path + " line " + std::to_string(number) + ": not PARAM=value: " + line;
            return false;
        }
        std::string value = line.substr(eq + 1);
        // One surrounding pair of double quotes is removed, and nothing inside is unescaped. The
        // size test keeps a value that is a single quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        info.params.emplace_back(key, value);
        return true;
    });
    if (!ok) return false;
    for (const char* required : {"PKG", "NAME", "ARCH", "VERSION", "CATEGORY"}) {
        auto value = info.Get(required);
        if (!value || value->empty()) {
            error = path + ": " + required + " is missing";
            return false;
        }
    }
    // The loop above has shown that PKG is present, so dereferencing the optional is valid here.
    if (!ValidPkgName(*info.Get("PKG"))) {
        error = path + ": PKG=" + *info.Get("PKG") + " is not a valid package name";
        return false;
    }
    // BASEDIR is kept without trailing slashes, so that the paths made from
    // it are written one way only.
    for (auto& [key, value] : info.params) {
        // Goes through params directly, so that the value is changed in place and a repeated
        // BASEDIR is checked as well. An empty one is accepted as it is.
        if (key != "BASEDIR" || value.empty()) continue;
        std::string why;
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // "/opt/" has become "/opt" by now, while "/" keeps its only slash. The root needs its own
        // exception because ValidPath refuses it. why stays empty when the fault is just a missing
        // leading slash.
        if (value[0] != '/' || (value != "/" && !ValidPath(value, why))) {
            error = path + ": BASEDIR=" + value + " is not an absolute path" +
                    (why.empty() ? "" : " (" + why + ")");
            return false;
        }
    }
    // CLASSES is optional; if given, it is a list separated by blanks, and one bad name rejects
    // the whole file.
    if (auto classes = info.Get("CLASSES")) {
        for (const std::string& cls : Words(*classes)) {
            if (!ValidClass(cls)) {
                error = path + ": CLASSES names the bad class '" + cls + "'";
                return false;
            }
        }
    }
    return true;
}

// "?" is valid text but has no value: ParseMode returns nullopt for it, and SetAttributes then
// uses its fallback.
bool ValidModeText(std::string_view text) {
    return text == "?" || ParseMode(text).has_value();
}

// Reads octal digits: "0755" goes 0, 7, 61, 493. Five digits allow a leading zero before four, as
// in "04755", while "10000" is 4096, above 07777, and is refused.
std::optional<mode_t> ParseMode(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    mode_t mode = 0;
    for (char c : text) {
        if (c < '0' || c > '7') return std::nullopt;
        mode = mode * 8 + static_cast<mode_t>(c - '0');
    }
    if (mode > 07777) return std::nullopt;
    return mode;
}

// The name is looked up first, so an account whose name is all digits wins over the number. The
// bound on the number keeps it away from uid_t -1, which lchown takes as "leave unchanged". "?"
// and unknown names give nullopt.
std::optional<uid_t> LookupUser(std::string_view name) {
    if (name.empty() || name == "?") return std::nullopt;
    std::string text(name);
    if (struct passwd* pw = getpwnam(text.c_str())) return pw->pw_uid;
    long long number;
    if (ParseNumber(name, number) && number < 0x7fffffff) return static_cast<uid_t>(number);
    return std::nullopt;
}

// Follows the same order and limits as LookupUser, against the group database.
std::optional<gid_t> LookupGroup(std::string_view name) {
    if (name.empty() || name == "?") return std::nullopt;
    std::string text(name);
    if (struct group* gr = getgrnam(text.c_str())) return gr->gr_gid;
    long long number;
    if (ParseNumber(name, number) && number < 0x7fffffff) return static_cast<gid_t>(number);
    return std::nullopt;
}

namespace {

// One object line of a package map being read: its words, the next word to
// take, and where it stands, for the messages.
struct MapLine {
    // w and text are references to the caller's line, so a MapLine must not outlive the callback
    // in ReadPkgMap that makes it.
    const std::vector<std::string>& w;
    const std::string& text;
    int number;
    // Starts behind the part number and the type, which ParseMapEntry reads by index. Each parser
    // then moves next past the words it has taken.
    size_t next = 2;

    // Returns false so that a parser can set the message and give up in one return statement.
    bool Fail(std::string& error, const std::string& what) const {
        error = LineError(number, what);
        return false;
    }
};

// ": NPARTS MAXSIZE", with one part only.
bool ParseMapHeader(const std::vector<std::string>& w, int number, PkgMap& map,
                    std::string& error) {
    if (w[0] != ":" || w.size() != 3 || !AllDigits(w[1]) || !AllDigits(w[2])) {
        error = LineError(number, "the header \": NPARTS MAXSIZE\" is missing");
        return false;
    }
    long long parts;
    if (!ParseNumber(w[1], parts) || parts < 1 || !ParseNumber(w[2], map.maxsize)) {
        error = LineError(number, "bad header");
        return false;
    }
    map.parts = static_cast<int>(parts);
    if (map.parts != 1) {
        error = LineError(number, "packages of more than one part are not supported");
        return false;
    }
    return true;
}

// "size cksum modtime" as the line's last three words.
bool TakeSums(MapLine& l, MapEntry& e) {
    const auto& w = l.w;
    // Requires exactly three words to be left, so extra words at the end of a line fail here as
    // well. The limit of five digits has room for 65535, the largest checksum, and keeps stoul
    // from overflowing. next is not moved, as nothing follows.
    if (w.size() != l.next + 3 || !ParseNumber(w[l.next], e.size) || !AllDigits(w[l.next + 1]) ||
        w[l.next + 1].size() > 5 || !ParseNumber(w[l.next + 2], e.mtime))
        return false;
    e.sum = static_cast<uint32_t>(std::stoul(w[l.next + 1]));
    return true;
}

// "part i name size cksum modtime": an information file.
bool ParseInfoEntry(MapLine& l, MapEntry& e, std::string& error) {
    std::string why;
    // An information file has no class, so its name is already at the third word. It must be a
    // plain name without '/'.
    e.path = l.w[l.next++];
    if (e.path.find('/') != std::string::npos || !ValidPath(e.path, why) || !TakeSums(l, e))
        return l.Fail(error, "not \"part i name size cksum modtime\": " + l.text);
    return true;
}

// path=target of a symbolic (s) or hard (l) link, cut into path and target.
bool ParseLinkTarget(const MapLine& l, MapEntry& e, std::string& error) {
    // Cuts at the first '=', so "a=b=c" is path "a" and target "b=c". That target suits a symbolic
    // link, but a hard link's target must pass ValidPath, which refuses '='.
    size_t eq = e.path.find('=');
    if (eq == std::string::npos || eq + 1 == e.path.size())
        return l.Fail(error, "a link needs path=target: " + e.path);
    // The target must be copied out before the path is cut short, since the cut discards it.
    e.target = e.path.substr(eq + 1);
    e.path.resize(eq);
    std::string why;
    bool target_ok = e.target.size() <= kMaxPath;
    for (unsigned char c : e.target) target_ok = target_ok && c > ' ' && c != 0x7f;
    if (!target_ok || (e.type == 'l' && !ValidPath(e.target, why)))
        return l.Fail(error, "bad link target " + e.target);
    return true;
}

// "major minor" of a block (b) or character (c) device.
bool ParseDevice(MapLine& l, MapEntry& e, std::string& error) {
    const auto& w = l.w;
    long long major, minor;
    // These limits also make sure that both numbers fit in an int for the casts below.
    if (l.next + 2 > w.size() || !ParseNumber(w[l.next], major) ||
        !ParseNumber(w[l.next + 1], minor) || major > 4095 || minor > 1048575)
        return l.Fail(error, "a device needs major and minor numbers");
    e.major = static_cast<int>(major);
    e.minor = static_cast<int>(minor);
    l.next += 2;
    return true;
}

// "mode owner group" of every object but links.
bool ParseAttributes(MapLine& l, MapEntry& e, std::string& error) {
    const auto& w = l.w;
    if (l.next + 3 > w.size()) return l.Fail(error, "mode, owner and group are missing");
    e.mode = w[l.next];
    // Owner and group are kept as text and not looked up here; SetAttributes resolves them when
    // the object is given its attributes.
    e.owner = w[l.next + 1];
    e.group = w[l.next + 2];
    l.next += 3;
    if (!ValidModeText(e.mode)) return l.Fail(error, "bad mode " + e.mode);
    return true;
}

// "part ftype class path [major minor] mode owner group [size cksum modtime]".
bool ParseMapEntry(MapLine& l, const PkgMap& map, MapEntry& e, std::string& error) {
    const auto& w = l.w;
    e.line = l.number;
    long long part;
    // The part number is checked against map.parts, so the header must have been read before any
    // object line.
    if (w.size() < 3 || !ParseNumber(w[0], part) || part < 1 || part > map.parts ||
        w[1].size() != 1)
        return l.Fail(error, "not \"part ftype ...\": " + l.text);
    e.type = w[1][0];
    if (e.type == 'i') return ParseInfoEntry(l, e, error);
    if (std::string_view("dxfevslpbc").find(e.type) == std::string_view::npos)
        return l.Fail(error, std::string("unknown object type '") + e.type + "'");
    e.cls = w[l.next++];
    if (!ValidClass(e.cls)) return l.Fail(error, "bad class '" + e.cls + "'");
    if (l.next >= w.size()) return l.Fail(error, "no path");
    e.path = w[l.next++];
    bool link = e.type == 's' || e.type == 'l';
    // A link has to be split before the path is checked, because ValidPath would refuse the '=' in
    // path=target.
    if (link && !ParseLinkTarget(l, e, error)) return false;
    std::string why;
    if (!ValidPath(e.path, why)) return l.Fail(error, why + ": " + e.path);
    if ((e.type == 'b' || e.type == 'c') && !ParseDevice(l, e, error)) return false;
    if (!link && !ParseAttributes(l, e, error)) return false;
    bool has_sums = e.type == 'f' || e.type == 'e' || e.type == 'v';
    // Files of types f, e and v must end with their three sums; any other type must have used up
    // all its words by now.
    if (has_sums ? !TakeSums(l, e) : l.next != w.size())
        return l.Fail(error, has_sums ? "size, checksum and modification time are missing or bad"
                                      : "unexpected words at the end");
    return true;
}

}  // namespace

bool ReadPkgMap(const std::string& path, PkgMap& map, std::string& error) {
    bool header = false;
    bool ok = ReadLines(path, IfMissing::kFault, error, [&](int number, const std::string& line) {
        std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#') return true;
        // The first line that is neither blank nor a comment has to be the header. The assignment
        // both remembers the result and returns it to ReadLines.
        if (!header) return header = ParseMapHeader(w, number, map, error);
        MapLine l{w, line, number};
        MapEntry e;
        if (!ParseMapEntry(l, map, e, error)) return false;
        map.entries.push_back(e);
        return true;
    });
    if (!ok) return false;
    // Reached when the file holds nothing but blank lines and comments, in which case no line has
    // reported an error.
    if (!header) {
        error = path + ": the header \": NPARTS MAXSIZE\" is missing";
        return false;
    }
    return true;
}

std::string ModeText(mode_t mode) {
    char text[8];
    // The mask drops the file type bits, so 0100644 becomes "0644" and 04755 becomes "4755".
    // ParseMode reads the text back to the same value.
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string UserName(uid_t uid) {
    struct passwd* pw = getpwuid(uid);
    // An unnamed uid is written as its number, a form that LookupUser also accepts.
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    struct group* gr = getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

// An owner or group that cannot be resolved is left alone and is not an error. The mode falls back
// to fallback, and if that is empty too, chmod is not called.
bool SetAttributes(const std::string& path, const std::string& mode, const std::string& owner,
                   const std::string& group, std::optional<mode_t> fallback, std::string& error) {
    auto uid = LookupUser(owner);
    auto gid = LookupGroup(group);
    // The owner is set before the mode because changing it can clear the setuid and setgid bits,
    // which the chmod below then puts back. An id of -1 leaves that half unchanged. lchown acts on
    // a symbolic link itself, whereas chmod follows it.
    if ((uid || gid) && lchown(path.c_str(), uid ? *uid : static_cast<uid_t>(-1),
                               gid ? *gid : static_cast<gid_t>(-1)) != 0) {
        error = "cannot set the owner of " + path + ": " + strerror(errno);
        return false;
    }
    auto value = ParseMode(mode);
    if (!value) value = fallback;
    if (value && chmod(path.c_str(), *value) != 0) {
        error = "cannot set the mode of " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::string RecordDir(std::string_view pkg) {
    return std::string(kPkgDir) + "/" + std::string(pkg);
}

bool Installed(std::string_view pkg) {
    struct stat st;
    // A package counts as installed once its record directory holds a pkginfo. Any failure of
    // stat, not just a missing file, gives false.
    return stat((RecordDir(pkg) + "/pkginfo").c_str(), &st) == 0;
}

// Writes the line that ParseContentsLine reads, so the two must change together. A device comes
// out as "/dev/x c none 13 2 0666 root sys PKGa", a link as "/bin/a=b s none PKGa".
std::string ContentsEntry::Format() const {
    std::ostringstream out;
    if (type == 's' || type == 'l') {
        out << path << '=' << target << ' ' << type << ' ' << cls;
    } else {
        out << path << ' ' << type << ' ' << cls;
        if (type == 'b' || type == 'c') out << ' ' << major << ' ' << minor;
        out << ' ' << mode << ' ' << owner << ' ' << group;
        if (type == 'f' || type == 'e' || type == 'v')
            out << ' ' << size << ' ' << sum << ' ' << mtime;
    }
    // The packages come last because their number varies; all the words before them have places
    // fixed by the type.
    for (const std::string& pkg : pkgs) out << ' ' << pkg;
    return out.str();
}

bool ContentsEntry::HasPkg(std::string_view pkg) const {
    for (const std::string& p : pkgs)
        if (p == pkg) return true;
    return false;
}

void ContentsEntry::AddPkg(std::string_view pkg) {
    // Keeps each package once per entry, so installing it again does not lengthen the line.
    if (!HasPkg(pkg)) pkgs.emplace_back(pkg);
}

// Here the path comes first and the type second, unlike in a package map. e is cleared before it
// is filled, and after a false result it may hold only part of the line.
bool ParseContentsLine(std::string_view line, ContentsEntry& e) {
    std::vector<std::string> w = Words(line);
    if (w.size() < 3 || w[1].size() != 1) return false;
    e = ContentsEntry{};
    e.type = w[1][0];
    e.cls = w[2];
    size_t next = 3;
    e.path = w[0];
    if (e.type == 's' || e.type == 'l') {
        size_t eq = e.path.find('=');
        if (eq == std::string::npos) return false;
        e.target = e.path.substr(eq + 1);
        e.path.resize(eq);
    } else {
        if (e.type == 'b' || e.type == 'c') {
            long long major, minor;
            if (w.size() < next + 2 || !ParseNumber(w[next], major) ||
                !ParseNumber(w[next + 1], minor))
                return false;
            e.major = static_cast<int>(major);
            e.minor = static_cast<int>(minor);
            next += 2;
        }
        if (w.size() < next + 3) return false;
        e.mode = w[next];
        e.owner = w[next + 1];
        e.group = w[next + 2];
        next += 3;
        if (e.type == 'f' || e.type == 'e' || e.type == 'v') {
            long long sum;
            if (w.size() < next + 3 || !ParseNumber(w[next], e.size) ||
                !ParseNumber(w[next + 1], sum) || !ParseNumber(w[next + 2], e.mtime))
                return false;
            e.sum = static_cast<uint32_t>(sum);
            next += 3;
        }
    }
    for (; next < w.size(); ++next) e.pkgs.push_back(w[next]);
    // Every word left over is a package name. An entry that belongs to no package is treated as
    // damaged.
    return !e.pkgs.empty();
}

ContentsDb::~ContentsDb() {
    // Closing the descriptor gives up the lock, which is thus held from Open until the object is
    // destroyed, across any number of calls to Save.
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool ContentsDb::Open(std::string& error) {
    // The directory has to exist before the lock file can be created in it.
    if (!MakeDirs(kInstallDir, 0755, error)) return false;
    std::string lock = std::string(kInstallDir) + "/.lockfile";
    lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until another holder releases the lock. The contents are read only afterwards, so they
    // include whatever that holder saved. O_CLOEXEC keeps programs started from here from
    // inheriting the descriptor and holding the lock on.
    if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX) != 0) {
        error = "cannot lock " + lock + ": " + strerror(errno);
        return false;
    }
    std::string path = std::string(kInstallDir) + "/contents";
    return ReadLines(path, IfMissing::kEmpty, error, [&](int number, const std::string& line) {
        if (line.empty() || line[0] == '#') return true;
        ContentsEntry e;
        if (!ParseContentsLine(line, e)) {
            error = path + " line " + std::to_string(number) + " is damaged: " + line;
            return false;
        }
        // If a path occurs twice, the later line replaces the earlier one. Skipped comment lines
        // are not stored, so Save writes the file without them.
        entries_[e.path] = e;
        return true;
    });
}

bool ContentsDb::Save(std::string& error) {
    std::string path = std::string(kInstallDir) + "/contents";
    // The new file is written beside the old one and then renamed over it, so a reader sees either
    // the old contents or the new, never a half-written file.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& [key, entry] : entries_) out << entry.Format() << '\n';
        // Closing flushes the buffered data, so the stream must be tested after it; an earlier
        // test could miss a full disk.
        out.close();
        if (!out) {
            error = "cannot write " + tmp;
            unlink(tmp.c_str());
            return false;
        }
    }
    // The mode is set before the rename, so the file already has it when it appears under its
    // final name, whatever the umask was.
    if (chmod(tmp.c_str(), 0644) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The pointer leads into the database itself, so changes made through it are written by the next
// Save. It becomes invalid when Drop removes the entry.
ContentsEntry* ContentsDb::Find(const std::string& path) {
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
}

void ContentsDb::Put(const ContentsEntry& entry) {
    // Replaces the whole entry, its package list included. A caller that wants to keep the other
    // owners must carry them over.
    entries_[entry.path] = entry;
}

// Takes one package off a shared path: with owners A and B, dropping A leaves the entry to B, and
// dropping B then removes it. Only the database in memory changes, not the object on disk.
void ContentsDb::Drop(const std::string& path, std::string_view pkg) {
    auto it = entries_.find(path);
    if (it == entries_.end()) return;
    auto& pkgs = it->second.pkgs;
    for (auto p = pkgs.begin(); p != pkgs.end();) p = *p == pkg ? pkgs.erase(p) : p + 1;
    // An entry without packages must not remain, since ParseContentsLine would refuse its line at
    // the next Open.
    if (pkgs.empty()) entries_.erase(it);
}

// Creates missing parents first by calling itself: for "/a/b/c" with only "/a" present, it makes
// "/a/b" and then "/a/b/c". Parents get 0755 and only the last directory gets mode, both reduced
// by the umask. A directory that already exists keeps its mode.
bool MakeDirs(const std::string& path, mode_t mode, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = path + " exists and is not a directory";
        return false;
    }
    size_t slash = path.rfind('/');
    // The test slash > 0 ends the recursion at a top-level name such as "/a", whose parent is the
    // root.
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash), 0755, error))
        return false;
    // Another process may create the directory between the stat and this call, so EEXIST is not an
    // error.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Gives local time to the minute, so the text depends on the time zone the tool runs in.
std::string InstallDate() {
    char text[64];
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    strftime(text, sizeof text, "%b %d %Y %H:%M", &tm);
    return text;
}

}  // namespace svr4
