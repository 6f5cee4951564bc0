// vpqmenus.cpp - the queue tool's menus: the main menu (list, add, change,
// remove), the add and change menus of a queue with their settings
// submenus, and the session they run in, interactive or fed from a settings
// file (vpqbatch.cpp). The queue menus' entries and choices are built from
// the rows of vpzz::kQueueFields, which also hold the rules the values are
// checked against before a queue is stored.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/dbt.h"
#include "help/help.h"
#include "menus/screen.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "queuedb.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "vpqadmin.h"
#include "vpzz.h"

namespace vpqadmin {

Session session;

namespace {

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

// One queue menu (add or change) with its two settings submenus. Each
// queue field is an item of one of the three menus, built from its row of
// vpzz::kQueueFields. The state lists and default texts are the menu's own,
// since the engine changes the lists in place and copies the defaults. The
// apply item carries its QueueMenu (pUserData): the callbacks are given
// the menu, and find the queue menu it belongs to there.
struct QueueMenu {
    char states[vpzz::kFieldCount][vpzz::kQueueStatesMax + 1] = {};
    char defaults[vpzz::kFieldCount][TEXTMENU_VALUE_SIZE] = {};
    TextMenuItem* fields[vpzz::kFieldCount] = {};  // the item of each field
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

    // The menus point into the object itself.
    QueueMenu(const QueueMenu&) = delete;
    QueueMenu& operator=(const QueueMenu&) = delete;

    QueueMenu(const char* menuTitle, bool changeMode) : title(menuTitle), parentName(menuTitle), change(changeMode) {
        Place(vpzz::kFieldBaud, localItems[LI_BAUD]);
        localItems[LI_DONE] = TextMenuAction("Done", TMK_LEAVE_ALT, SubmenuDone);
        localItems[LI_COUNT] = TextMenuEnd();
        Place(vpzz::kFieldProtocol, networkItems[NI_PROTOCOL]);
        Place(vpzz::kFieldTimeout, networkItems[NI_TIMEOUT]);
        networkItems[NI_DONE] = TextMenuAction("Done", TMK_LEAVE_ALT, SubmenuDone);
        networkItems[NI_COUNT] = TextMenuEnd();
        local = TextMenu{"Local device settings", 0, nullptr, nullptr, &parentName, nullptr, localItems, 0};
        network = TextMenu{"Network settings", 0, nullptr, nullptr, &parentName, nullptr, networkItems, 0};

        Place(vpzz::kFieldName, items[QI_NAME]);
        // Local: host and port hidden; network: the device path hidden.
        Place(vpzz::kFieldType, items[QI_TYPE], "H0{3,4} H1{2}");
        Place(vpzz::kFieldDevice, items[QI_DEVICE]);
        Place(vpzz::kFieldHost, items[QI_HOST]);
        Place(vpzz::kFieldPort, items[QI_PORT]);
        Place(vpzz::kFieldOptions, items[QI_OPTIONS]);
        Place(vpzz::kFieldCopies, items[QI_COPIES]);
        Place(vpzz::kFieldMargin, items[QI_MARGIN]);
        // The settings submenu that fits the device type (item QI_TYPE).
        items[QI_SETTINGS] = TextMenuSubmenus("Settings", settings, "-7.0 -7.1");
        items[QI_APPLY] = TextMenuAction(changeMode ? "Save the queue" : "Add the queue", TMK_APPLY, ApplyQueue);
        items[QI_APPLY].pUserData = this;
        items[QI_LEAVE] = TextMenuAction("Leave without saving", TMK_LEAVE, nullptr);
        // The options are chosen on the pick screen, which needs a terminal.
        items[QI_PICK] = TextMenuAction("Choose the options", TMK_ACTION, PickOptions);
        items[QI_PICK].state = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? TMS_NORMAL : TMS_HIDDEN;
        items[QI_COUNT] = TextMenuEnd();
        menu = TextMenu{title, 0, changeMode ? "\nSave the changes to this queue" : "\nAdd this queue",
                        FinishQueue, &kMainMenuName, RefreshQueueMenu, items, TMF_KEEP_VALUES | TMF_HELP};
        Defaults(vpzz::Queue());
    }

    // Builds the item of a field at its place: an entry with the field's
    // pattern, or a choice among the field's states.
    void Place(vpzz::QueueFieldId id, TextMenuItem& at, const char* effects = nullptr) {
        const vpzz::QueueField& field = vpzz::kQueueFields[id];
        if (field.kind == TMK_CHOICE || field.kind == TMK_MULTI) {
            std::snprintf(states[id], sizeof states[id], "%s", field.rule);
            at = TextMenuChoice(field.label, field.kind, states[id], 0, effects);
        } else {
            at = TextMenuEntry(field.label, field.kind, field.prompt, field.rule);
        }
        fields[id] = &at;
    }

    // The defaults that InitMenu puts into the values (a multiple choice
    // keeps its value itself).
    void Defaults(const vpzz::Queue& q) {
        for (int id = 0; id < vpzz::kFieldCount; ++id) {
            const vpzz::QueueField& field = vpzz::kQueueFields[id];
            TextMenuItem& item = *fields[id];
            if (field.text) {
                std::snprintf(defaults[id], sizeof defaults[id], "%s", (q.*field.text).c_str());
                item.defValue.text = defaults[id];
            } else if (field.kind == TMK_MULTI) {
                item.value.i = q.*field.number;
            } else if (field.number) {
                item.defValue.i = q.*field.number;
            } else {
                item.defValue.f = q.*field.decimal;
            }
        }
        items[QI_NAME].state = change ? TMS_DIMMED : TMS_NORMAL;
    }

    // The queue the values describe; the texts of the other device type
    // (a local queue's host, a network queue's device path) are left out.
    vpzz::Queue Values() const {
        vpzz::Queue q;
        for (int id = 0; id < vpzz::kFieldCount; ++id) {
            const vpzz::QueueField& field = vpzz::kQueueFields[id];
            const TextMenuItem& item = *fields[id];
            if (field.text)
                q.*field.text = item.value.text ? item.value.text : "";
            else if (field.number)
                q.*field.number = item.value.i;
            else
                q.*field.decimal = item.value.f;
        }
        for (const vpzz::QueueField& field : vpzz::kQueueFields)
            if (field.text && field.type >= 0 && field.type != q.type) (q.*field.text).clear();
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
    return *static_cast<QueueMenu*>(menu->pItems[QI_APPLY].pUserData);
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

}  // namespace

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

void RunMainMenu() {
    RunMenu(&mainMenu, nullptr, 1);
}

void ReplaySettings(const char* file) {
    session.freshAdd = false;
    addMenu.Prepare();
    RunMenu(&mainMenu, file, 0);
}

}  // namespace vpqadmin
