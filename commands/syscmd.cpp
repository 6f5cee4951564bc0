// syscmd.cpp - the command runner and the output capture.
#include "commands/syscmd.h"

char* FullSearchPath = nullptr;
bool flInitSysCmd = true;
bool flSysCmdLog = false;

void InitSysCmdList() {
    flInitSysCmd = false;
}
bool TestCmd(int) {
    return false;
}
int SysCmd(int, int, const char*, ...) {
    return 0;
}
const char* GetLastCmdLine() {
    return "";
}
char* GetCmd(int) {
    return nullptr;
}
char* GetCmdNoFlags(int) {
    return nullptr;
}
CmdResponseLine* GetCmdResponse(int, const char*, const char*, ...) {
    return nullptr;
}
char* GetCmdResponseStr(int, const char*, const char*, ...) {
    return nullptr;
}
void FreeResponseList(CmdResponseLine*) {}
char* QuoteArg(const char*) {
    return nullptr;
}
CmdArg::CmdArg(const char* value) : text_(value ? value : "") {}
