// VPRM - removes jobs from the package's spool directory.
//
//   VPRM PRINTER-N...
//
// Removes each named job (its data and its arguments) and says so. Exit
// status 0 when every job was removed, 1 when one did not exist or could not
// be removed, 2 for a bad command line or a malformed request id.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vpzz.h"

int main(int argc, char** argv) {
    vpzz::LogRun(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: VPRM PRINTER-N...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::string id = argv[i];
        size_t dash = id.rfind('-');
        std::string printer = dash == std::string::npos ? "" : id.substr(0, dash);
        std::string number = dash == std::string::npos ? "" : id.substr(dash + 1);
        if (!vpzz::ValidPrinterName(printer) || number.empty() ||
            number.find_first_not_of("0123456789") != std::string::npos) {
            vpzz::Complain("VPRM", "bad request id '" + id + "' (want PRINTER-N)");
            status = 2;
            continue;
        }
        std::string base = std::string(vpzz::kSpoolDir) + "/" + printer + "/" + number;
        if (unlink((base + ".job").c_str()) != 0) {
            vpzz::Complain("VPRM", "cannot remove " + id + ": " + strerror(errno));
            if (status == 0) status = 1;
            continue;
        }
        unlink((base + ".args").c_str());
        printf("VPRM: removed %s\n", id.c_str());
    }
    return status;
}
