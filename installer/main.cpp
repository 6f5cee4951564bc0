// main.cpp - the program entry of `setup`.
#include "installer/setup.h"

int main(int argc, char** argv) {
    SetupMain(argc, argv);
}
