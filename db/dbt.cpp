// dbt.cpp - tagged record database (first stubs; see dbt.h).
#include "db/dbt.h"

DbTHandle* DbTOpen(const char*, int) {
    return nullptr;
}
void DbTClose(DbTHandle*) {}
void DbTUpDate(DbTHandle*) {}
void DbTSetDbType(DbTHandle*, int) {}
int DbmTPutRecord(DbTHandle*, const char*, const void*, int) {
    return 0;
}
int DbmTDeleteRecord(DbTHandle*, const char*) {
    return 0;
}
int DbmTDeleteRecords(DbTHandle*, const char*) {
    return 0;
}
int DbmTGetRecord(DbTHandle*, const char*, void*) {
    return 0;
}
int DbmTGetRecordV(DbTHandle*, const char*, char**, int) {
    return 0;
}
int DbmTGetRecordSize(DbTHandle*, const char*) {
    return 0;
}
int DbmTCopyRecord(DbTHandle*, const char*, const char*) {
    return 0;
}
char* DbmTGetRecordList(DbTHandle*, const char*, const char*) {
    return nullptr;
}
char* DbmTGetRecordListS(DbTHandle*, const char*, const char*, const char*) {
    return nullptr;
}
DbmDbLink* DbmTGetDbLinkList(DbTHandle*, const char*) {
    return nullptr;
}
int DbmTArchiveDb(DbTHandle*) {
    return 0;
}
void UpdateHeader(DbTHandle*) {}
void DbmTPutData(DbTHandle*, const void*, int) {}
void DbmTGetData(DbTHandle*, void*, int) {}
DbTRecordInfo* WalkDbTRecords(DbTHandle*, DbTRecordInfo*, int) {
    return nullptr;
}
bool FindTRecord(DbTHandle*, const char*, DbTRecordInfo*) {
    return false;
}
int PurgeTRecord(DbTHandle*, const char*, int) {
    return 0;
}
bool TestKeyName(const char*, const char*) {
    return false;
}
