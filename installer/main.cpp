// main.cpp - the program entry of `setup`.
#include "installer/setup.h"
#include "support/descriptors.h"

int main(int argc, char** argv) {
    // A closed standard stream must not become the run log or a database.
    EnsureStdStreams();
    SetupMain(argc, argv);
}
