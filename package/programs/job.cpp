// job.cpp - the package's job programs, built once for each name:
//
//   vprvpzztty    the print program. The print interface script starts it with
//                 -dPRINTER and either -i and the job's files (System V lp,
//                 CUPS) or -f (BSD, LPRng: the files follow, or the job is on
//                 standard input); options (-oX) are kept with the job.
//   vpdrv         the printer driver. The driver interface script starts it
//                 with -dPRINTER, copies (-oCopies=N), user (-u), title (-t),
//                 options (-oX) and the job's files, or with "-f AIX" and the
//                 AIX queue's arguments.
//   AixInterface  the AIX queue back end, started by the print interface
//                 script with the queue's arguments.
//   vprint        the users' print command: vprint [-dPRINTER] [-oOPTION]...
//                 [FILE]... (the printer defaults to $VPRINTER, else
//                 $PRINTER, else lp).
//
// Each stores the job in the printer's spool directory as P-N, with the
// arguments and print-subsystem variables it came with (vpzz.h), and prints
// the request id (on standard error but for vprint: standard output is the
// printer when a print subsystem runs the program). Exit status: 0 stored, 1 not stored (a file or the spool
// directory could not be used), 2 bad command line.
#include "vpzz.h"

#ifndef VPZZ_PROGRAM
#error "VPZZ_PROGRAM names the program being built"
#endif

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    vpzz::JobRequest request;
    if (!vpzz::ParseJobRequest(VPZZ_PROGRAM, argc, argv, request)) return 2;
    return vpzz::StoreJob(VPZZ_PROGRAM, argc, argv, request);
}
