// textfile.cpp - text file reading (first stubs; filled in next).
#include "support/textfile.h"

FILE* pIn = nullptr;
char InputFileName[256];
int FileStatus = 1;
char LineBuf[4096];
int LineLen = 0;
char Line[262143];
int LineCnt = 0;
long InPos = 0;
bool flInputFilterState = true;
long SavedFileSize = 0;

FILE* OpenFile(FILE*, const char*, const char*, int) {
    return nullptr;
}
FILE* OpenFileF(FILE*, const char*, int, const char*, ...) {
    return nullptr;
}
int OpenRawFile(const char*, int) {
    return -1;
}
bool OpenInputFile(const char*, int) {
    return false;
}
bool OpenInputFileF(int, const char*, ...) {
    return false;
}
void CloseInputFile() {}
bool GetFileLine() {
    return false;
}
bool GetFileTextLine(const char*) {
    return false;
}
int GetLine() {
    return 0;
}
int GetLineN(int) {
    return 0;
}
int GetLinePos(long) {
    return 0;
}
char* fgetsp(char*, int, FILE*, long) {
    return nullptr;
}
bool GetFileContent(const char*, const char*) {
    return false;
}
char* GetSavedFileContent(const char*, const char*) {
    return nullptr;
}
bool GetFileContentR(const char*, const char*, char*, int) {
    return false;
}
bool FindFile(const char*, const char*) {
    return false;
}
bool FindFile_(const char*, const char*) {
    return false;
}
char* FileSearch(const char*, const char*, int) {
    return nullptr;
}
long GetFileSize(const char*) {
    return 0;
}
time_t GetFileTime(const char*) {
    return 0;
}
int GetFileType(const char*) {
    return 0;
}
