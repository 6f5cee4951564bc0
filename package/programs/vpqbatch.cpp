// vpqbatch.cpp - the queue tool's batch mode: -settings FILE replays a
// settings file, as 's' in the menus writes it, through the add menu
// without showing anything, and adds the queue it describes. A file that
// cannot be read, a refused queue and a file that describes no queue
// change nothing and end with status 1.
#include <string>

#include "vpqadmin.h"
#include "vpzz.h"

namespace vpqadmin {

int Batch(const char* file) {
    session.batch = true;
    session.settings = file;
    if (!StartMenus()) return 1;
    ReplaySettings(file);
    if (session.loadFailed) {
        vpzz::Complain(kProgram, std::string("cannot read the settings file ") + file);
        return 1;
    }
    if (session.refused) return 1;
    if (!session.applied) {
        vpzz::Complain(kProgram, std::string("settings file ") + file + ": it describes no queue; nothing changed");
        return 1;
    }
    return 0;
}

}  // namespace vpqadmin
