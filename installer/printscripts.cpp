// printscripts.cpp - the print-subsystem flags file, the interface scripts
// and the launchers.
#include "installer/setup.h"

const char* const pSimpleScriptTemplate = "";
void createPrintingSubsystemFile(const char*) {}
void createQueueScripts(const char*) {}
bool generateVelkoPrintvpzzScript(const char*, const char*, const char*) {
    return false;
}
bool generatev4DriverScript(const char*, const char*, const char*) {
    return false;
}
bool generateVelkoVSFScript(const char*, const char*, const char*, const char*) {
    return false;
}
void GenSimpleScript(const char*, const char*, const char*, const char*, const char*, const char*) {
}
char* GenScriptBanner(int) {
    return nullptr;
}
