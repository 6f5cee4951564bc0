// vpzz.cpp - helpers shared by the package's programs (see vpzz.h).
#include "vpzz.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

// Turns a print command line into a numbered job in the spool directory and lists the jobs stored
// there, with helpers for paths, logging and messages. ParseJobRequest fills a JobRequest, and
// StoreJob then writes N.job with the data and N.args with key=value lines, which ListJobs reads
// back. Parsing has to come first, because StoreJob uses the printer name as a directory name and
// only the parser checks it. Jobs of one printer share the counter file .seq in its directory.
extern char** environ;

namespace vpzz {
namespace {

// A descriptor closed on every way out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    // A copy would close the same number twice, and by then it could belong to another open file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// write may take less than it was given, so the loop drops what went out and goes on: 5000 of 8192
// bytes written leaves 3192. A return of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Copies everything readable from `in` to `out`.
bool CopyFd(int in, int out) {
    char buf[8192];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End of input is the only successful way out, so an empty input succeeds with nothing
        // written.
        if (n == 0) return true;
        if (!WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) return false;
    }
}

std::string Now() {
    char text[32];
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Takes the next job number of the spool directory, under a lock, so that two
// jobs started at once never share a number.
long NextJobNumber(const std::string& spool) {
    // The lock lasts until fd is closed on return, so it covers both the read and the rewrite. A
    // missing file is created empty, and numbering then starts at 1.
    Fd fd(open((spool + "/.seq").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664));
    if (!fd.ok() || flock(fd.get(), LOCK_EX) != 0) return -1;
    // Zero-filled and read one byte short, so that strtol finds a terminator.
    char text[32] = {};
    ssize_t n = pread(fd.get(), text, sizeof text - 1, 0);
    // "41\n" gives 41, so "42\n" is stored and 42 returned; text without a leading number counts
    // as 0.
    long last = n > 0 ? strtol(text, nullptr, 10) : 0;
    if (last < 0) last = 0;
    std::string next = std::to_string(last + 1) + "\n";
    if (ftruncate(fd.get(), 0) != 0 || pwrite(fd.get(), next.data(), next.size(), 0) < 0) return -1;
    return last + 1;
}

bool MakeDir(const std::string& path, mode_t mode) {
    // mkdir applies the umask, which would turn 0775 into 0755 under umask 022; chmod sets the
    // full mode.
    if (mkdir(path.c_str(), mode) == 0) return chmod(path.c_str(), mode) == 0;
    struct stat st;
    // A directory that exists already is accepted and keeps its mode.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An option that takes a value either glued on (-dlp0) or as the next word.
bool TakeValue(int argc, char** argv, int& i, std::string& value) {
    // The caller passes only words of two or more characters, so arg[2] is at worst the
    // terminator.
    const char* arg = argv[i];
    if (arg[2] != '\0') {
        value = arg + 2;
        return true;
    }
    if (i + 1 >= argc) return false;
    // i is the caller's loop index; moving it on keeps the value from being parsed again as a file
    // or option.
    value = argv[++i];
    return true;
}

}  // namespace

std::string AppDir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    // readlink adds no terminator, so the length has to come from n.
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

void LogRun(int argc, char** argv) {
    std::string dir = AppDir() + "/log";
    struct stat st;
    // Logging happens only where the log directory exists; it is not created here, and a failure
    // to log never stops the program.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::string line = Now();
    const char* name = strrchr(argv[0], '/');
    line += ' ';
    line += name ? name + 1 : argv[0];
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    line += '\n';
    Fd fd(open((dir + "/activity.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.ok()) (void)WriteAll(fd.get(), line);
}

void Complain(std::string_view program, std::string_view message) {
    std::cerr << program << ": " << message << '\n';
}

bool ValidPrinterName(std::string_view name) {
    // Barring a leading dot rules out "." and "..", and the loop below admits no slash, so the
    // name stays one directory directly under the spool.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// An empty printer selects the jobs of every printer. A spool directory that cannot be opened
// gives an empty list.
std::vector<JobInfo> ListJobs(std::string_view printer) {
    namespace fs = std::filesystem;
    std::vector<JobInfo> jobs;
    std::error_code ec;
    for (const fs::directory_entry& dir : fs::directory_iterator(fs::path(kSpoolDir), ec)) {
        std::string name = dir.path().filename().string();
        if (!dir.is_directory() || !ValidPrinterName(name)) continue;
        if (!printer.empty() && name != printer) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(dir.path(), ec)) {
            if (file.path().extension() != ".job") continue;
            // "17.job" gives number 17; the "?" stays when .args is missing or has no program
            // line.
            JobInfo job{name, atol(file.path().stem().c_str()), 0, "?"};
            job.size = static_cast<long long>(file.file_size(ec));
            std::ifstream args(fs::path(file.path()).replace_extension(".args"));
            std::string line;
            while (std::getline(args, line))
                if (line.rfind("program=", 0) == 0) job.program = line.substr(8);
            jobs.push_back(job);
        }
    }
    std::sort(jobs.begin(), jobs.end(), [](const JobInfo& a, const JobInfo& b) {
        // Numbers compare as numbers, so job 9 comes before job 10.
        return a.printer != b.printer ? a.printer < b.printer : a.number < b.number;
    });
    return jobs;
}

std::string DefaultPrinter() {
    for (const char* name : {"VPRINTER", "PRINTER"}) {
        const char* value = getenv(name);
        // A variable set to nothing counts as unset, so the next one is tried.
        if (value && *value) return value;
    }
    return "lp";
}

bool ParseJobRequest(std::string_view program, int argc, char** argv, JobRequest& request) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            request.files.emplace_back(arg);
            continue;
        }
        std::string value;
        switch (arg[1]) {
            case 'd':
                if (!TakeValue(argc, argv, i, request.printer)) {
                    Complain(program, "-d needs a printer name");
                    return false;
                }
                break;
            case 'o':
            case 'u':
            case 't':
            case 'n':
                if (!TakeValue(argc, argv, i, value)) {
                    Complain(program, std::string(arg) + " needs a value");
                    return false;
                }
                // Both spellings are stored alike: "-n 2" and "-n2" become "-n2".
                request.options.push_back(std::string("-") + arg[1] + value);
                break;
            case 'f':
                // "-f AIX" names the print subsystem; a plain -f means the job
                // is the named files or standard input.
                if (arg.size() == 2 && i + 1 < argc && std::string_view(argv[i + 1]) == "AIX")
                    request.subsystem = argv[++i];
                break;
            // Accepted without effect on the request, though StoreJob still records it among the
            // arg lines.
            case 'i':
                break;
            default:
                // An unknown option is kept whole and takes no value, so a word after it is parsed
                // on its own.
                request.options.emplace_back(arg);
                break;
        }
    }
    if (request.printer.empty()) request.printer = DefaultPrinter();
    if (!ValidPrinterName(request.printer)) {
        Complain(program, "bad printer name '" + request.printer + "'");
        return false;
    }
    return true;
}

int StoreJob(std::string_view program, int argc, char** argv, const JobRequest& request) {
    std::string spool = std::string(kSpoolDir) + "/" + request.printer;
    if (!MakeDir(std::string(kSpoolDir), 0775) || !MakeDir(spool, 0775)) {
        Complain(program, "cannot use the spool directory " + spool + ": " + strerror(errno));
        return 1;
    }
    long number = NextJobNumber(spool);
    if (number < 0) {
        Complain(program, "cannot number the job in " + spool + ": " + strerror(errno));
        return 1;
    }
    std::string base = spool + "/" + std::to_string(number);
    // O_EXCL makes this fail rather than overwrite an existing job if the counter was lost or set
    // back.
    Fd job(open((base + ".job").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660));
    if (!job.ok()) {
        Complain(program, "cannot create " + base + ".job: " + strerror(errno));
        return 1;
    }
    // Relative names are those of the caller, who may have changed to the
    // package directory first (the interface scripts do).
    const char* source = getenv("VPrintFileSourceDir");
    // With VPrintFileSourceDir=/data, "a.txt" becomes "/data/a.txt"; absolute names stay as they
    // are.
    std::vector<std::string> inputs;
    for (const std::string& file : request.files)
        inputs.push_back(file[0] != '/' && source && *source ? std::string(source) + "/" + file
                                                             : file);
    bool ok = true;
    if (inputs.empty()) {
        ok = CopyFd(STDIN_FILENO, job.get());
        if (!ok) Complain(program, std::string("cannot read standard input: ") + strerror(errno));
    }
    // The files are joined in order into one .job. A failing file does not stop the others, but
    // marks the job incomplete.
    for (const std::string& file : inputs) {
        Fd in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.ok() || !CopyFd(in.get(), job.get())) {
            Complain(program, "cannot read " + file + ": " + strerror(errno));
            ok = false;
        }
    }

    // Written even after a failed copy, so that the status line records the job as incomplete.
    std::ofstream args(base + ".args");
    args << "program=" << program << "\nprinter=" << request.printer << '\n';
    if (!request.subsystem.empty()) args << "subsystem=" << request.subsystem << '\n';
    for (int i = 1; i < argc; ++i) args << "arg=" << argv[i] << '\n';
    for (const std::string& option : request.options) args << "option=" << option << '\n';
    for (const std::string& file : inputs) args << "file=" << file << '\n';
    for (char** env = environ; *env; ++env)
        if (strncmp(*env, "VPrint", 6) == 0 || strncmp(*env, "PRINTER=", 8) == 0)
            args << "env=" << *env << '\n';
    args << "status=" << (ok ? "complete" : "incomplete") << '\n';
    // Closing flushes the buffer, so the check after it also catches errors that appear only then.
    args.close();
    if (!args) {
        Complain(program, "cannot write " + base + ".args");
        return 1;
    }
    if (!ok) return 1;
    // Under a print subsystem standard output is the printer (System V lp)
    // or the next filter (CUPS); only the users' own command talks there.
    std::ostream& report = program == "vprint" ? std::cout : std::cerr;
    // Standard input counts as one file: job 42 on lp reports "request id is lp-42 (1 file(s))".
    report << "request id is " << request.printer << '-' << number << " ("
              << (inputs.empty() ? 1 : inputs.size()) << " file(s))\n";
    return 0;
}

}  // namespace vpzz
