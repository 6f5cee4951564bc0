// messages.cpp - messages, errors and the run log.
#include "support/messages.h"

#include <cstdlib>

const char* my_name = "velko";
bool flUseLog = false;
const char* pLogPath = "/tmp";
FILE* pLog = nullptr;

void SysError(const char*, ...) {
    std::exit(1);
}
void ErrorMsg(int, int, const char*, ...) {}
void errormsg(const char*, ...) {}
void exit_app(int status) {
    std::exit(status);
}
void PutLogMsg(const char*, ...) {}
bool CreateTextFile(const char*, const char*, int, const char*, ...) {
    return false;
}
const char* RunLogPath() {
    return "/tmp/velko.log";
}
int OpenRunLog(bool) {
    return -1;
}
