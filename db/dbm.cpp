// dbm.cpp - keyed record files (first stubs; see dbm.h).
#include "db/dbm.h"

char* pToolPath __attribute__((weak)) = nullptr;

int DbmPutRecord(const char*, const char*, const void*, int) {
    return 0;
}
int DbmDeleteRecord(const char*, const char*) {
    return 0;
}
int DbmDeleteRecords(const char*, const char*) {
    return 0;
}
int DbmGetRecord(const char*, const char*, void*) {
    return 0;
}
int DbmGetRecordSize(const char*, const char*) {
    return 0;
}
int DbmGetNextRecord(const char*, void*) {
    return 0;
}
int DbmCopyRecord(const char*, const char*, const char*) {
    return 0;
}
char* DbmGetRecordList(const char*, const char*, const char*) {
    return nullptr;
}
DbmDbLink* DbmGetDbLinkList(const char*, const char*) {
    return nullptr;
}
void DbmFreeDbLinkList(DbmDbLink*) {}
char* DbmGetDbList(int) {
    return nullptr;
}
void DumpDbm(const char*) {}
void DbmCreate() {}
void DbmDelete() {}
FILE* OpenDataBase(const char*, const char*, const char*, int) {
    return nullptr;
}
FILE* OpenNewDataBase(const char*) {
    return nullptr;
}
bool CloseNewDataBase(FILE* fp) {
    if (fp) fclose(fp);
    return false;
}
bool RenameDataBase(const char*, const char*, const char*) {
    return false;
}
bool GetData(FILE*, char*) {
    return false;
}
bool PutData(FILE*, char*) {
    return false;
}
bool PurgeRecord(const char*, FILE*, FILE*, const char*, int) {
    return false;
}
