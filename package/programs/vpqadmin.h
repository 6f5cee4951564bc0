// vpqadmin.h - what the parts of the queue tool vpqadmin share (private to
// the tool; its usage and exit statuses are at the head of vpqadmin.cpp).
//
// Parts
//   vpqadmin.cpp  main and the command line: -list, -add, -remove, -upgrade,
//                 --help, --version; it starts the other parts.
//   vpqmenus.cpp  the menus (main menu, the add and change menus with their
//                 settings submenus) and the session they run in.
//   vpqbatch.cpp  -settings: the add menu fed from a settings file, showing
//                 nothing, and the outcome of that run.
//   vpqspool.cpp  the spool directories: made with a queue, removed with it,
//                 and swept of stale files by -clean.
//   The rule of every queue field is kQueueFields (queuedb.h): the menus
//   build their items from it, and the checks of a typed, loaded or named
//   queue use the same rows.
//
// State
//   One Session holds the run of the menus; -settings is such a run with
//   the batch flag set. The queue database handle in it is opened by
//   StartMenus and closed at exit however the program ends, since the menus
//   end the program themselves at the end of input. The command-line
//   operations open and close their own handle and touch no Session.
//
// Calling sequence (menus and batch)
//   StartMenus()            catalogues, help, database; false after a message
//   RunMainMenu()           interactive, until the user leaves
//   ReplaySettings(file)    batch: the main menu loads the file and returns
#ifndef VELKO_PACKAGE_VPQADMIN_H
#define VELKO_PACKAGE_VPQADMIN_H

#include <string>

struct DbTHandle;

namespace vpqadmin {

inline constexpr const char* kProgram = "vpqadmin";

// State of one run of the menus.
struct Session {
    DbTHandle* db = nullptr;     // the queue database, opened by StartMenus
    bool batch = false;          // -settings: no menu is shown
    const char* settings = "";   // the settings file of -settings
    bool loadFailed = false;     // the settings file could not be opened
    bool applied = false;        // a queue was added or changed
    bool refused = false;        // a queue was refused
    bool freshAdd = true;        // the add menu starts from the defaults
};
extern Session session;

// ---- Menus (vpqmenus.cpp) ----

// Opens the catalogues, the help pages and the queue database for the menus
// and builds the main menu; false after a message.
bool StartMenus();
// Runs the main menu until the user leaves it.
void RunMainMenu();
// Batch: the add menu and its submenus take the lines of the file, without
// a menu shown; the outcome is in session.
void ReplaySettings(const char* file);

// ---- Batch (vpqbatch.cpp) ----

// -settings FILE: the exit status, after a message when nothing was added.
int Batch(const char* file);

// ---- Spool directories (vpqspool.cpp) ----

// Makes {spool}/queue: mode 775, the filter group; false with a message.
bool MakeSpoolDir(const std::string& queue);
// Removes the spool directory of a removed queue unless a job waits in it;
// the line to tell ("" when there was no spool directory).
std::string RemoveSpoolDir(const std::string& queue);
// -clean: removes the stale files of the spool; the exit status.
int Clean();

}  // namespace vpqadmin

#endif
