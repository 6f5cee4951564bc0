// vpqadmin - the package's queue administration tool.
//
//   vpqadmin [-menu]         the menus: list, add, change and remove queues,
//                            's' stores the settings of the add menu in a file
//   vpqadmin -settings FILE  batch: reads a settings file (as 's' writes it)
//                            and adds the queue it describes, showing nothing;
//                            a bad file changes nothing
//   vpqadmin -list           the queue names, one a line
//   vpqadmin -add QUEUE      adds a local queue with the default values
//   vpqadmin -remove QUEUE   removes a queue from the database, and its
//                            spool directory when it holds no job (it stays,
//                            and the tool says so, while it holds one)
//   vpqadmin -upgrade        makes the database ready: creates it, or converts
//                            an older text generation without losing a queue
//   vpqadmin -clean          removes stale files: everything in the download
//                            directory {spool}/__vpa_download__ and the *.tmp
//                            files of the spool directory
//   vpqadmin --help | --version
//
// The queues live in {app}/db/que.vdb (queuedb.h). Adding a queue makes its
// spool directory {spool}/QUEUE, mode 775, with the group the print subsystem
// runs its filters as: "daemon" for LPRng (the flags file {app}/.vp_cfg says
// so), else "lp" when that group exists, else "daemon".
//
// -upgrade and -clean are the installer's clean-up steps, which it runs after
// its progress dots: their message starts on a line of its own.
//
// Exit status: 0 done, 1 a file could not be read or written or a settings
// file was refused, 2 bad command line or queue name.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "db/dbt.h"
#include "help/help.h"
#include "menus/screen.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "queuedb.h"
#include "commands/fsutil.h"
#include "support/strings.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/textfile.h"
#include "vpzz.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "vpqadmin";

// ---------------------------------------------------------------------------
// Spool directories.

// The group the print subsystem runs its filters as; none when neither
// group exists.
const struct group* FilterGroup() {
    std::ifstream flags(vpzz::AppDir() + "/.vp_cfg");
    bool lprng = false;
    for (std::string word; flags >> word;)
        if (word == "LPRng") lprng = true;
    if (!lprng)
        if (const struct group* lp = getgrnam("lp")) return lp;
    return getgrnam("daemon");
}

// Makes {spool}/queue: mode 775, the filter group; false with a message.
bool MakeSpoolDir(const std::string& queue) {
    fs::path dir = fs::path(vpzz::kSpoolDir) / queue;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        vpzz::Complain(kProgram, "cannot make " + dir.string() + ": " + ec.message());
        return false;
    }
    const struct group* group = FilterGroup();
    if (!group) {
        vpzz::Complain(kProgram, "no group lp or daemon: " + dir.string() + " stays root's");
    } else if (chown(dir.c_str(), static_cast<uid_t>(-1), group->gr_gid) != 0) {
        vpzz::Complain(kProgram, "cannot give " + dir.string() + " the group " + group->gr_name +
                                     ": " + std::strerror(errno));
    }
    if (chmod(dir.c_str(), 0775) != 0) {
        vpzz::Complain(kProgram, "cannot set the mode of " + dir.string());
        return false;
    }
    return true;
}

// Removes the spool directory of a queue that is removed, when it holds no
// job ({spool}/QUEUE/N.job): the files the job programs keep beside their
// jobs (the counter .seq, arguments or temporaries of no job) go with it. A
// directory that holds a job stays, and so does one that holds anything but
// plain files, or is no directory of its own (a link): the line returned
// says so. The spool directory is writable by the print subsystem's group,
// so nothing in it is followed: every entry is looked at and removed
// through the directory's own descriptor. Returns the line to tell ("" when
// there was no spool directory).
std::string RemoveSpoolDir(const std::string& queue) {
    const std::string path = std::string(vpzz::kSpoolDir) + "/" + queue;
    const int spool = open(std::string(vpzz::kSpoolDir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (spool < 0) return "";
    const int dir = openat(spool, queue.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        close(spool);
        if (error == ENOENT) return "";
        return "The spool directory " + path + " is not a directory of its own; it stays.\n";
    }
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        close(spool);
        return "Cannot read the spool directory " + path + "; it stays.\n";
    }
    std::vector<std::string> files;
    size_t jobs = 0;
    bool other = false;
    while (struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            other = true;
            continue;
        }
        if (name.size() > 4 && name.ends_with(".job")) ++jobs;
        files.push_back(name);
    }
    std::string told;
    if (jobs > 0) {
        told = "The spool directory " + path + " still holds " + std::to_string(jobs) +
               (jobs == 1 ? " job" : " jobs") + "; it stays.\n";
    } else if (other) {
        told = "The spool directory " + path + " holds more than jobs' files; it stays.\n";
    } else {
        for (const std::string& name : files)
            if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) other = true;
        if (other || unlinkat(spool, queue.c_str(), AT_REMOVEDIR) != 0)
            told = "Cannot remove the spool directory " + path + ": " + std::strerror(errno) + ".\n";
        else
            told = "Spool directory " + path + " removed.\n";
    }
    closedir(listing);
    close(spool);
    return told;
}

// ---------------------------------------------------------------------------
// The menus.

// State of one run of the menus.
struct Session {
    DbTHandle* db = nullptr;
    bool batch = false;          // -settings: no menu is shown
    const char* settings = "";   // the settings file of -settings
    bool loadFailed = false;     // the settings file could not be opened
    bool applied = false;        // a queue was added or changed
    bool refused = false;        // a queue was refused
    bool freshAdd = true;        // the add menu starts from the defaults
    std::string changing;        // the queue of the change menu
};
Session session;

// Item positions of a queue menu.
enum QueueItem {
    QI_NAME, QI_TYPE, QI_DEVICE, QI_HOST, QI_PORT, QI_OPTIONS, QI_COPIES, QI_MARGIN,
    QI_SETTINGS, QI_APPLY, QI_LEAVE, QI_PICK, QI_COUNT
};
enum LocalItem { LI_BAUD, LI_DONE, LI_COUNT };
enum NetworkItem { NI_PROTOCOL, NI_TIMEOUT, NI_DONE, NI_COUNT };
enum MainItem { MI_LIST, MI_ADD, MI_CHANGE, MI_REMOVE, MI_EXIT, MI_COUNT };

// The name the queue menus give the main menu when they ask to return.
const char* const kMainMenuName = "the main";

int SubmenuDone(TextMenu* menu, TextMenuItem*);
int PickOptions(TextMenu* menu, TextMenuItem*);
int ApplyQueue(TextMenu* menu, TextMenuItem*);
void FinishQueue(TextMenu* menu);
void RefreshQueueMenu(TextMenu* menu);

// One queue menu (add or change) with its two settings submenus. The state
// lists are the menu's own, since the engine changes them in place.
struct QueueMenu {
    char types[32] = "_local,_network";
    char options[48] = "_banner page,_form feed,_duplex";
    char bauds[48] = "_9600,_19200,_38400,_115200";
    char protocols[16] = "_raw,_lpd";
    // The default texts of the entries.
    char defName[TEXTMENU_VALUE_SIZE] = "";
    char defDevice[TEXTMENU_VALUE_SIZE] = "";
    char defHost[TEXTMENU_VALUE_SIZE] = "";
    const char* title;
    const char* parentName;
    TextMenuItem localItems[LI_COUNT + 1];
    TextMenuItem networkItems[NI_COUNT + 1];
    TextMenu local;
    TextMenu network;
    TextMenu* settings[2] = {&local, &network};
    TextMenuItem items[QI_COUNT + 1];
    TextMenu menu;
    bool change;

    QueueMenu(const char* menuTitle, bool changeMode) : title(menuTitle), parentName(menuTitle), change(changeMode) {
        localItems[LI_BAUD] = TextMenuChoice("Speed (baud)", TMK_CHOICE, bauds, 0, nullptr);
        localItems[LI_DONE] = TextMenuAction("Done", TMK_LEAVE_ALT, SubmenuDone);
        localItems[LI_COUNT] = TextMenuEnd();
        networkItems[NI_PROTOCOL] = TextMenuChoice("Protocol", TMK_CHOICE, protocols, 0, nullptr);
        networkItems[NI_TIMEOUT] = TextMenuIntEntry("Timeout (seconds)", "Timeout in seconds", "d(1,600)", 30);
        networkItems[NI_DONE] = TextMenuAction("Done", TMK_LEAVE_ALT, SubmenuDone);
        networkItems[NI_COUNT] = TextMenuEnd();
        local = TextMenu{"Local device settings", 0, nullptr, nullptr, &parentName, nullptr, localItems, 0};
        network = TextMenu{"Network settings", 0, nullptr, nullptr, &parentName, nullptr, networkItems, 0};

        items[QI_NAME] = TextMenuEntry("Queue name", TMK_NAME, "Queue name", "A(1,14)+-+_&!(all)");
        // Local: host and port hidden; network: the device path hidden.
        items[QI_TYPE] = TextMenuChoice("Device type", TMK_CHOICE, types, 0, "H0{3,4} H1{2}");
        items[QI_DEVICE] = TextMenuEntry("Device path", TMK_TEXT, "Device path", "/A(1,126)+/+-+_+.");
        items[QI_HOST] = TextMenuEntry("Host", TMK_TEXT, "Host name", "A(1,64)+.+-");
        items[QI_PORT] = TextMenuEntry("Port", TMK_INTEGER, "Port", "d(1,65535)");
        items[QI_OPTIONS] = TextMenuChoice("Options", TMK_MULTI, options, 0, nullptr);
        items[QI_COPIES] = TextMenuEntry("Copies", TMK_INTEGER, "Copies", "d(1,99)");
        items[QI_MARGIN] = TextMenuEntry("Margin (inches)", TMK_DECIMAL, "Margin in inches", "f(0,2)");
        // The settings submenu that fits the device type (item QI_TYPE).
        items[QI_SETTINGS] = TextMenuSubmenus("Settings", settings, "-7.0 -7.1");
        items[QI_APPLY] = TextMenuAction(changeMode ? "Save the queue" : "Add the queue", TMK_APPLY, ApplyQueue);
        items[QI_LEAVE] = TextMenuAction("Leave without saving", TMK_LEAVE, nullptr);
        // The options are chosen on the pick screen, which needs a terminal.
        items[QI_PICK] = TextMenuAction("Choose the options", TMK_ACTION, PickOptions);
        items[QI_PICK].state = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? TMS_NORMAL : TMS_HIDDEN;
        items[QI_COUNT] = TextMenuEnd();
        menu = TextMenu{title, 0, changeMode ? "\nSave the changes to this queue" : "\nAdd this queue",
                        FinishQueue, &kMainMenuName, RefreshQueueMenu, items, TMF_KEEP_VALUES | TMF_HELP};
        Defaults(vpzz::Queue());
    }

    // The defaults that InitMenu puts into the values.
    void Defaults(const vpzz::Queue& q) {
        std::snprintf(defName, sizeof defName, "%s", q.name.c_str());
        std::snprintf(defDevice, sizeof defDevice, "%s", q.device.c_str());
        std::snprintf(defHost, sizeof defHost, "%s", q.host.c_str());
        items[QI_NAME].defValue.text = defName;
        items[QI_NAME].state = change ? TMS_DIMMED : TMS_NORMAL;
        items[QI_TYPE].defValue.i = q.type;
        items[QI_DEVICE].defValue.text = defDevice;
        items[QI_HOST].defValue.text = defHost;
        items[QI_PORT].defValue.i = q.port;
        items[QI_OPTIONS].value.i = q.options;
        items[QI_COPIES].defValue.i = q.copies;
        items[QI_MARGIN].defValue.f = q.margin;
        localItems[LI_BAUD].defValue.i = q.baud;
        networkItems[NI_PROTOCOL].defValue.i = q.protocol;
        networkItems[NI_TIMEOUT].defValue.i = q.timeout;
    }

    // The queue the values describe.
    vpzz::Queue Values() const {
        vpzz::Queue q;
        q.name = items[QI_NAME].value.text ? items[QI_NAME].value.text : "";
        q.type = items[QI_TYPE].value.i;
        q.device = items[QI_DEVICE].value.text ? items[QI_DEVICE].value.text : "";
        q.host = items[QI_HOST].value.text ? items[QI_HOST].value.text : "";
        q.port = items[QI_PORT].value.i;
        q.options = items[QI_OPTIONS].value.i;
        q.copies = items[QI_COPIES].value.i;
        q.margin = items[QI_MARGIN].value.f;
        q.baud = localItems[LI_BAUD].value.i;
        q.protocol = networkItems[NI_PROTOCOL].value.i;
        q.timeout = networkItems[NI_TIMEOUT].value.i;
        if (q.type == vpzz::kQueueLocal) q.host.clear();
        if (q.type == vpzz::kQueueNetwork) q.device.clear();
        return q;
    }

    void Prepare() {
        InitMenu(&menu);
        InitMenu(&local);
        InitMenu(&network);
    }
};

QueueMenu addMenu("Add a queue", false);
QueueMenu changeMenu("Change a queue", true);

QueueMenu& Owner(TextMenu* menu) {
    return menu == &changeMenu.menu || menu == &changeMenu.local || menu == &changeMenu.network
               ? changeMenu
               : addMenu;
}

// Tells the user, and waits for Return in the menus.
void Tell(const std::string& text) {
    if (session.batch)
        std::printf("%s: %s\n", kProgram, text.c_str());
    else
        PostMsg("%s\n", text.c_str());
}

void Refuse(const std::string& text) {
    session.refused = true;
    if (session.batch)
        vpzz::Complain(kProgram, std::string("settings file ") + session.settings + ": " + text + "; nothing changed");
    else
        PostMsg("%s\n", text.c_str());
}

// A settings submenu keeps what was chosen for the next time it is entered.
int SubmenuDone(TextMenu* menu, TextMenuItem*) {
    for (TextMenuItem* item = menu->pItems; item->pText; ++item)
        if (item->kind == TMK_CHOICE || item->kind == TMK_INTEGER) item->defValue = item->value;
    return 0;
}

// The options item on the pick screen; 0 (a change) when the options changed.
int PickOptions(TextMenu* menu, TextMenuItem*) {
    const int before = menu->pItems[QI_OPTIONS].value.i;
    ProcessStateValue(menu, QI_OPTIONS, pOption);
    return menu->pItems[QI_OPTIONS].value.i != before ? 0 : 1;
}

// Adds or saves the queue of a queue menu; 0 when done.
int ApplyQueue(TextMenu* menu, TextMenuItem*) {
    QueueMenu& qm = Owner(menu);
    vpzz::Queue q = qm.Values();
    if (std::string fault = vpzz::CheckQueue(q); !fault.empty()) {
        Refuse(fault);
        return 1;
    }
    vpzz::Queue old;
    bool exists = vpzz::FindQueue(session.db, q.name, &old);
    if (!qm.change && exists) {
        Refuse("queue " + q.name + " exists already");
        return 1;
    }
    if (qm.change && !exists) {
        Refuse("there is no queue " + q.name);
        return 1;
    }
    if (!vpzz::StoreQueue(session.db, q)) {
        Refuse("cannot write " + vpzz::QueueDbPath());
        return 1;
    }
    if (!qm.change) MakeSpoolDir(q.name);
    session.applied = true;
    Tell("queue " + q.name + (qm.change ? " saved" : " added"));
    return 0;
}

// Leaving with the changes (the leave question answered yes) saves them.
void FinishQueue(TextMenu* menu) {
    ApplyQueue(menu, nullptr);
}

// A queue menu starts from the defaults, or from the queue to change.
void RefreshQueueMenu(TextMenu* menu) {
    QueueMenu& qm = Owner(menu);
    if (qm.change || !session.freshAdd) return;
    session.freshAdd = false;
    qm.Defaults(vpzz::Queue());
    InitMenu(&qm.local);
    InitMenu(&qm.network);
}

// The line of the list for one queue.
std::string Describe(const vpzz::Queue& q) {
    char line[256];
    std::string where = q.type == vpzz::kQueueNetwork ? q.host + ":" + std::to_string(q.port) : q.device;
    std::snprintf(line, sizeof line, "%-14s %-7s %-30s %2d\n", q.name.c_str(),
                  q.type == vpzz::kQueueNetwork ? "network" : "local", where.c_str(), q.copies);
    return line;
}

int ListAction(TextMenu*, TextMenuItem*) {
    std::vector<vpzz::Queue> queues = vpzz::ListQueues(session.db);
    std::string text = queues.empty() ? "There are no queues.\n" : "Queue          Type    Device or host                 Copies\n";
    for (const vpzz::Queue& q : queues) text += Describe(q);
    PostMsg("\n%s", text.c_str());
    return 0;
}

// Reads the name of an existing queue; false (told) when there is none.
bool AskQueue(const char* prompt, vpzz::Queue* q) {
    PromptUser(prompt, LineBuf);
    std::string name = LineBuf;
    if (name.empty()) return false;
    if (!vpzz::FindQueue(session.db, name, q)) {
        PostMsg("There is no queue %s.\n", name.c_str());
        return false;
    }
    return true;
}

int ChangeAction(TextMenu*, TextMenuItem*) {
    vpzz::Queue q;
    if (!AskQueue("Queue to change: ", &q)) return 1;
    changeMenu.Defaults(q);
    changeMenu.Prepare();
    RunMenu(&changeMenu.menu, nullptr, 1);
    return 0;
}

int RemoveAction(TextMenu*, TextMenuItem*) {
    vpzz::Queue q;
    if (!AskQueue("Queue to remove: ", &q)) return 1;
    if (!PromptYN("Remove the queue %s", q.name.c_str())) return 1;
    if (!vpzz::RemoveQueue(session.db, q.name)) {
        PostMsg("Cannot write %s.\n", vpzz::QueueDbPath().c_str());
        return 1;
    }
    const std::string spool = RemoveSpoolDir(q.name);
    PostMsg("Queue %s removed.\n%s", q.name.c_str(), spool.c_str());
    return 0;
}

// Leaving the main menu; also called when a settings file cannot be read.
int ExitAction(TextMenu*, TextMenuItem*) {
    if (session.batch) session.loadFailed = true;
    return 0;
}

// After the add menu returns, the next add starts from the defaults again.
void RefreshMain(TextMenu*) {
    session.freshAdd = true;
}

TextMenuItem mainItems[MI_COUNT + 1];
TextMenu mainMenu;

void BuildMainMenu() {
    mainItems[MI_LIST] = TextMenuAction("List the queues", TMK_ACTION, ListAction);
    mainItems[MI_ADD] = TextMenuSubmenu("Add a queue", &addMenu.menu);
    mainItems[MI_CHANGE] = TextMenuAction("Change a queue", TMK_ACTION, ChangeAction);
    mainItems[MI_REMOVE] = TextMenuAction("Remove a queue", TMK_ACTION, RemoveAction);
    mainItems[MI_EXIT] = TextMenuAction("~x Exit", TMK_LEAVE, ExitAction);
    mainItems[MI_COUNT] = TextMenuEnd();
    mainMenu = TextMenu{"Velko vpzz print queues", 1, nullptr, nullptr, nullptr, RefreshMain, mainItems,
                        TMF_STORE_ASK | TMF_HELP};
}

// Opens the catalogue and the database for the menus; false with a message.
// The handles of the menus, closed however the program ends (the menus end
// it themselves at the end of input).
void CloseHandles() {
    DbTClose(session.db);
    session.db = nullptr;
    NlsReset();  // the catalogues the module opened itself
    DbTClose(pDrvCoreDB);
    pDrvCoreDB = nullptr;
    DbTClose(pPrtHelpDB);
    pPrtHelpDB = nullptr;
}

// The help page: the tool directory's, or the data directory's when the
// tool directory has none.
std::string HelpFile() {
    std::string own = vpzz::AppDir() + "/help/vpqadmin.html";
    if (pNlsDataDir && access(own.c_str(), R_OK) != 0) {
        std::string data = std::string(pNlsDataDir) + "/help/vpqadmin.html";
        if (access(data.c_str(), R_OK) == 0) return data;
    }
    return own;
}

bool StartMenus() {
    pToolPath = SaveStr_(vpzz::AppDir().c_str());
    // Installed in <prefix>/bin, the texts not in the tool directory come
    // from <prefix>/share/velko.
    NlsUseDataDirOf(nullptr);
    std::atexit(CloseHandles);
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    // 'h' in the menus opens the help pages of the tool directory (else of
    // the data directory); their links to help texts of the help catalogue
    // are redirects.
    static const std::string helpFile = HelpFile();
    pPrtHelpDB = NlsOpenDB("PrtHelp", 0);
    pTtyHtmlHelp = TtyHtmlHelp;
    pTtyHtmlName = helpFile.c_str();
    pTtyHtmlTitle = kProgram;
    std::string error;
    session.db = vpzz::OpenQueueDb(&error);
    if (!session.db) {
        vpzz::Complain(kProgram, error);
        return false;
    }
    BuildMainMenu();
    return true;
}

int Menus() {
    if (!StartMenus()) return 1;
    RunMenu(&mainMenu, nullptr, 1);
    return 0;
}

int Batch(const char* file) {
    session.batch = true;
    session.settings = file;
    if (!StartMenus()) return 1;
    // The add menu and its submenus take the lines of the file.
    session.freshAdd = false;
    addMenu.Prepare();
    RunMenu(&mainMenu, file, 0);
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

// ---------------------------------------------------------------------------
// Command-line operations.

int Upgrade() {
    vpzz::QueueDbFormat format = vpzz::ProbeQueueDb();
    std::string path = vpzz::QueueDbPath();
    size_t count = 0;
    std::vector<std::string> skipped;
    std::string error;
    if (format == vpzz::QueueDbFormat::kTagged) {
        DbTHandle* db = DbTOpen(path.c_str(), 0);
        count = db ? vpzz::ListQueues(db).size() : 0;
        DbTClose(db);
    } else if (!vpzz::ConvertQueueDb(&count, &skipped, &error)) {
        std::printf("\n");
        vpzz::Complain(kProgram, error);
        return 1;
    }
    const char* what = format == vpzz::QueueDbFormat::kTagged ? " is up to date"
                       : format == vpzz::QueueDbFormat::kText ? " converted"
                                                               : " created";
    std::printf("\n%s: queue database %s%s (%zu queues)\n", kProgram, path.c_str(), what, count);
    for (const std::string& name : skipped)
        std::printf("%s: old entry '%s' names no queue and was left out\n", kProgram, name.c_str());
    return 0;
}

int Clean() {
    std::error_code ec;
    size_t removed = 0;
    fs::path spool(vpzz::kSpoolDir);
    fs::path download = spool / "__vpa_download__";
    if (fs::is_directory(download, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(download, ec)) {
            removed += static_cast<size_t>(fs::remove_all(entry.path(), ec));
            if (ec) vpzz::Complain(kProgram, "cannot remove " + entry.path().string());
        }
    }
    if (fs::is_directory(spool, ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(spool, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".tmp" && fs::remove(entry.path(), ec))
                ++removed;
        }
    }
    std::printf("\n%s: removed %zu stale files\n", kProgram, removed);
    return 0;
}

int Change(const std::string& command, const std::string& name) {
    if (!vpzz::ValidQueueName(name)) {
        vpzz::Complain(kProgram, "bad queue name '" + name + "'");
        return 2;
    }
    std::string error;
    DbTHandle* db = vpzz::OpenQueueDb(&error);
    if (!db) {
        vpzz::Complain(kProgram, error);
        return 1;
    }
    vpzz::Queue q;
    bool exists = vpzz::FindQueue(db, name, &q);
    int status = 0;
    if (command == "-add") {
        if (exists) {
            std::printf("%s: queue %s exists already\n", kProgram, name.c_str());
        } else {
            q = vpzz::Queue();
            q.name = name;
            if (!vpzz::StoreQueue(db, q)) {
                vpzz::Complain(kProgram, "cannot write " + vpzz::QueueDbPath());
                status = 1;
            } else {
                MakeSpoolDir(name);
                std::printf("%s: queue %s added\n", kProgram, name.c_str());
            }
        }
    } else if (!exists) {
        vpzz::Complain(kProgram, "no queue " + name);
        status = 1;
    } else if (!vpzz::RemoveQueue(db, name)) {
        vpzz::Complain(kProgram, "cannot write " + vpzz::QueueDbPath());
        status = 1;
    } else {
        std::printf("%s: queue %s removed\n", kProgram, name.c_str());
        const std::string spool = RemoveSpoolDir(name);
        if (!spool.empty()) std::printf("%s: %s", kProgram, spool.c_str());
    }
    DbTClose(db);
    return status;
}

int List() {
    std::string error;
    DbTHandle* db = vpzz::OpenQueueDb(&error);
    if (!db) {
        vpzz::Complain(kProgram, error);
        return 1;
    }
    for (const vpzz::Queue& q : vpzz::ListQueues(db)) std::printf("%s\n", q.name.c_str());
    DbTClose(db);
    return 0;
}

const char kUsage[] =
    "usage: vpqadmin [-menu] | -settings FILE | -list | -add QUEUE | -remove QUEUE | -upgrade | -clean\n"
    "       vpqadmin --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
    velko::KeepStandardDescriptorsOpen();
    vpzz::LogRun(argc, argv);
    my_name = kProgram;
    std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && command == "--version") {
        std::printf("%s (velko) %.*s\n", kProgram, static_cast<int>(vpzz::kVersion.size()), vpzz::kVersion.data());
        return 0;
    }
    if (argc == 1 || (argc == 2 && command == "-menu")) return Menus();
    if (argc == 3 && command == "-settings") return Batch(argv[2]);
    if (argc == 2 && command == "-upgrade") return Upgrade();
    if (argc == 2 && command == "-clean") return Clean();
    if (argc == 2 && command == "-list") return List();
    if (argc == 3 && (command == "-add" || command == "-remove")) return Change(command, argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
