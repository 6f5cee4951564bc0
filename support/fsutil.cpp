// fsutil.cpp - file-system, user and environment functions (first stubs).
#include "support/fsutil.h"

// Results here are fixed whatever the arguments: the functions returning text give null, both
// probes give false, SysCmdP gives -1 and the file operations do nothing, while MaxD alone
// computes its result.
char* SaveStr(const char*, ...) {
    return nullptr;
}
char* SaveStr(const char*) {
    return nullptr;
}
char* SaveStr_(const char*) {
    return nullptr;
}
void CreateFile(const char*, const char*, const char*, const char*, const char*) {}
void DeleteFile(const char*, const char*) {}
void DeleteFile_(const char*, const char*) {}
void RenameFile(const char*, const char*, const char*) {}
char* GetHostname() {
    return nullptr;
}
char* GetUserName() {
    return nullptr;
}
char* GetEnv(const char*) {
    return nullptr;
}
char* GetToolPath(const char*) {
    return nullptr;
}
char* FindExistingPath(const char*, int*) {
    return nullptr;
}
bool SniffLprng() {
    return false;
}
bool SniffCUPS() {
    return false;
}
int SysCmdP(int, const char*, ...) {
    return -1;
}
// Equal values give b, and so does a NaN on either side, because the comparison is then false.
double MaxD(double a, double b) {
    return a > b ? a : b;
}
