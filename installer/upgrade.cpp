// upgrade.cpp - upgrade of the registered system package from its package map.
#include "installer/setup.h"

int upgradeSolarisPackage(const char*, const char*) {
    return 1;
}
