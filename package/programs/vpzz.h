// vpzz.h - what the programs of the Velko vpzz package share.
//
// The package's programs are small: the print program and the driver store
// each job in the package's spool directory, the filter rewrites text for the
// printer, the queue tool keeps the queue database, and the user commands
// print, list and remove jobs. Every program records each of its runs in the
// activity log, so that an administrator (or a test) can see what the print
// subsystem asked of the package.
//
// Places
//   {app}    the directory that holds the running program (the package's
//            application directory, normally /opt/Velko/vpzz);
//   {spool}  /var/spool/Velko/vpzz, one directory per printer below it;
//   {app}/log/activity.log    one line per run: time, program, arguments;
//   {app}/db/que.vdb          the queue database of vpqadmin.
//
// Jobs
//   A job of printer P is P-N: {spool}/P/N.job holds its data, {spool}/P/N.args
//   what it was asked with ("program=", "printer=", one "arg=" per argument,
//   "file=" per input file, "env=NAME=VALUE" for the print subsystem's
//   variables that are set). N counts up per spool directory ({spool}/.seq).
//   Printer names are one path component of letters, digits, '.', '_' and
//   '-', not starting with '.'; others are refused.
#ifndef VELKO_PACKAGE_VPZZ_H
#define VELKO_PACKAGE_VPZZ_H

#include <string>
#include <string_view>
#include <vector>

namespace vpzz {

inline constexpr std::string_view kVersion = "4.30.33";
inline constexpr std::string_view kSpoolDir = "/var/spool/Velko/vpzz";

// The application directory: where the running program lives.
std::string AppDir();

// Appends "YYYY-MM-DD HH:MM:SS PROGRAM ARG..." to {app}/log/activity.log when
// that directory exists; a log that cannot be written is not an error.
void LogRun(int argc, char** argv);

// Prints "PROGRAM: MESSAGE" on standard error.
void Complain(std::string_view program, std::string_view message);

// True for a printer name that may name a spool directory.
bool ValidPrinterName(std::string_view name);

// What a print or driver program was asked: the printer (-dP or -d P), the
// options (-oX, -o X; -uU, -tT and -nN are kept as options too), the files
// (words that are no options) and whether the job comes from standard input
// ("-f" with no files, or no files at all).
struct JobRequest {
    std::string printer;
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::string subsystem;  // the word after "-f" when it is "AIX"
};

// Parses a print or driver command line; false (and a message) on a bad one.
bool ParseJobRequest(std::string_view program, int argc, char** argv, JobRequest& request);

// Stores one job and prints "request id is P-N (K file(s))": on standard
// error, for standard output is the printer or the next filter when a print
// subsystem runs the program; the users' command vprint prints it on
// standard output. Returns the exit status for the program: 0, or 1 with a message.
int StoreJob(std::string_view program, int argc, char** argv, const JobRequest& request);

// One stored job, as VPQ lists it.
struct JobInfo {
    std::string printer;
    long number = 0;
    long long size = 0;   // bytes of job data
    std::string program;  // the program that stored it
};

// The stored jobs of one printer, or of every printer when `printer` is
// empty, ordered by printer name and job number.
std::vector<JobInfo> ListJobs(std::string_view printer);

// The printer to use when none is named: $VPRINTER, else $PRINTER, else "lp".
std::string DefaultPrinter();

}  // namespace vpzz

#endif
