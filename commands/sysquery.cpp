// sysquery.cpp - directories, processes and disk space (first stubs).
#include "commands/sysquery.h"

const char* ReadDir(DIR*) {
    return nullptr;
}
char* GetDirFileList(const char*) {
    return nullptr;
}
char* SearchDirFileList(const char*, const char*) {
    return nullptr;
}
char* GetSysPsIdList(const char*) {
    return nullptr;
}
char* CheckProcTableForExecs(const char*) {
    return nullptr;
}
int KillProcessByName(const char*) {
    return 0;
}
bool GetDiskSpace(const char*, DiskSpaceInfo*) {
    return false;
}
bool AvailSpace(const char*, const char*, double) {
    return false;
}
double DUPath(const char*) {
    return 0;
}
