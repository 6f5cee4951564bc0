// loop.cpp - the menu loop, the yes/no and line prompts and the settings file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/pool.h"
#include "menus/menuinternal.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"
#include "support/untrusted.h"

// Once set, it ends RunMenu after the current selection and keeps a further menu from starting, so
// nested menus close one after another. RunMenu does not clear it.
bool flExitTextMenu = false;
bool flLoadedSettings = false;
char* pOption = nullptr;
const char* pTtyHtmlName = nullptr;
const char* pTtyHtmlData = nullptr;
const char* pTtyHtmlTitle = "Help";
void (*pTtyHtmlHelp)(const char* name, const char* data, const char* title) = nullptr;

namespace {

constexpr int kLineSize = static_cast<int>(sizeof LineBuf);
// A line of PromptUser without a buffer: at most 1023 characters.
constexpr int kShortLine = 1024;
// Longest piece GetFileLine returns for one physical line.
constexpr size_t kPhysicalPiece = 510;

// The question of PromptYN and the leave questions, formatted.
constexpr size_t kQuestionSize = MENU_MSG_SIZE + 512;

// Ends the program when a read of standard input gave nothing: message
// 25/1016 with the system's error text when the read failed, else with the
// words for the end of input (errno then holds whatever an earlier call
// left, which says nothing about the input).
[[noreturn]] void EndOfInput() {
    const int error = errno;
    const bool failed = std::ferror(stdin) != 0;
    char text[MENU_MSG_SIZE];
    FetchMenuMsgOr(MSG_SET_MENU, MSG_END_OF_INPUT, "reading from standard input", text);
    if (failed) {
        errno = error;
        SysError("%s", text);
    }
    char ended[MENU_MSG_SIZE];
    FetchMenuMsgOr(MSG_SET_MENU, MSG_INPUT_ENDED, "end of input", ended);
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s: %s : %s\n", my_name ? my_name : "", text, ended);
    std::exit(1);
}

// The notice the next PrintMenu shows (SetMenuNotice).
std::string gNotice;
bool gHasNotice = false;

// Longest part of a typed word that a notice repeats.
constexpr size_t kNoticeWord = 40;

// Tells that the line in LineBuf selects nothing, when the menu asks for it.
// An empty line, and the help and store keys (which did something), are no
// choice that failed.
void NoteNoChoice(const TextMenu* menu) {
    if (!(menu->flags & TMF_TELL_NO_CHOICE)) return;
    const char* p = LineBuf;
    while (velko::IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return;
    const int c = velko::ToAsciiLower(static_cast<unsigned char>(LineBuf[0]));
    if (c == 'h' && (menu->flags & TMF_HELP)) return;
    if (c == 's' && (menu->flags & (TMF_STORE_ASK | TMF_STORE_SETTINGS))) return;
    std::string word(p, std::strcspn(p, " \t\r\n\v\f"));
    if (word.size() > kNoticeWord) word = word.substr(0, kNoticeWord) + "...";
    char text[MENU_MSG_SIZE];
    Nlssnprintf(text, sizeof text, pDrvCoreDB, MSG_SET_MENU, MSG_NO_SUCH_CHOICE, word.c_str());
    char key[32];
    std::snprintf(key, sizeof key, "%d_%d", MSG_SET_MENU, MSG_NO_SUCH_CHOICE);
    // A catalogue without the message (or with an unusable text) gives its
    // key or "Error": the English text stands in.
    if (text[0] == '\0' || std::strcmp(text, key) == 0 || std::strcmp(text, "Error") == 0)
        std::snprintf(text, sizeof text, "\"%s\" is not one of the choices.", word.c_str());
    SetMenuNotice(text);
}

// A text value that a settings line could not give back whole: too long
// for the value buffer, or holding the "]" that ends a value.
const char* TextValueFault(const char* text) {
    if (std::strlen(text) > TEXTMENU_VALUE_SIZE - 1) return "is longer than 255 characters";
    if (std::strchr(text, ']')) return "may not contain ']'";
    return nullptr;
}

// The status a stored settings file takes over from the one it replaces:
// an existing regular settings file keeps its owner, group and mode. A link
// at the name, or nothing there, gives a new file of the caller (mode 666
// less the umask). The existing file is looked at without following a link
// and without blocking (support/untrusted.h).
struct Keep {
    bool existing = false;
    struct stat status {};
};
Keep ExistingSettings(const char* path) {
    Keep keep;
    velko::UntrustedFile old = velko::UntrustedFile::Open(path, velko::Links::kRefuse);
    if (old) {
        keep.existing = true;
        keep.status = old.status();
    }
    return keep;
}

// Gives the new file at fd what keep says; false with errno when the owner,
// group or mode cannot be given (a user storing over another user's file).
bool TakeOver(int fd, const Keep& keep) {
    if (!keep.existing) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    struct stat now;
    if (fstat(fd, &now) != 0) return false;
    if ((now.st_uid != keep.status.st_uid || now.st_gid != keep.status.st_gid) &&
        fchown(fd, keep.status.st_uid, keep.status.st_gid) != 0)
        return false;
    // After the owner, since changing the owner clears set-id bits.
    return fchmod(fd, keep.status.st_mode & 07777) == 0;
}

// Writes the menu's settings to a new file beside path and renames it over
// path; a failure leaves path as it was. An existing settings file keeps its
// owner, group and mode (TakeOver); a directory that cannot take the new
// file is named in the message, since the file itself may well be writable.
bool StoreSettings(TextMenu* menu, const char* path) {
    const Keep keep = ExistingSettings(path);
    std::vector<char> tmp(path, path + std::strlen(path));
    static const char kSuffix[] = ".XXXXXX";
    tmp.insert(tmp.end(), kSuffix, kSuffix + sizeof kSuffix);
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        int error = errno;
        std::string dir(velko::PathDirPart(path));
        std::fprintf(stderr, "ERROR: can't open file, %s: no new file can be made in %s (%s)\n",
                     path, dir.c_str(), std::strerror(error));
        return false;
    }
    if (!TakeOver(fd, keep)) {
        int error = errno;
        close(fd);
        unlink(tmp.data());
        std::fprintf(stderr,
                     "ERROR: can't write file, %s: its owner and mode cannot be kept (%s)\n",
                     path, std::strerror(error));
        return false;
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(tmp.data());
        std::fprintf(stderr, "ERROR: can't open file, %s\n", path);
        return false;
    }
    FILE* saved = pOut;
    pOut = file;
    StoreMenu(menu);
    pOut = saved;
    bool ok = std::fflush(file) == 0 && !std::ferror(file) && fsync(fd) == 0;
    ok = (std::fclose(file) == 0) && ok;
    if (ok) ok = std::rename(tmp.data(), path) == 0;
    if (!ok) {
        int error = errno;
        unlink(tmp.data());
        std::fprintf(stderr, "ERROR: can't write file, %s: %s\n", path, std::strerror(error));
    }
    return ok;
}

// The menus from the top menu down to the one being stored or loaded: a
// submenu already on it (menus that lead back to each other) is left out,
// and no path grows beyond TEXTMENU_MAX_DEPTH menus.
struct MenuPath {
    const TextMenu* menus[TEXTMENU_MAX_DEPTH];
    int depth = 0;
    bool Holds(const TextMenu* menu) const {
        for (int i = 0; i < depth; ++i)
            if (menus[i] == menu) return true;
        return false;
    }
    // Enters menu; false when it is on the path already or the path is full.
    bool Enter(const TextMenu* menu) {
        if (depth >= TEXTMENU_MAX_DEPTH || Holds(menu)) return false;
        menus[depth++] = menu;
        return true;
    }
    void Leave() { --depth; }
};

// Writes the values of this menu first, then its submenus as blocks: integer item 2 with value 10
// becomes "2[10]" followed by kind and state, a submenu at 5 becomes "5{", its lines and "}". The
// numbers are positions in pItems, so moving an item makes existing settings files apply to a
// different one.
void StoreMenuAt(TextMenu* menu, MenuPath& path) {
    if (!pOut || !path.Enter(menu)) return;
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const TextMenuItem* item = &menu->pItems[i];
        switch (item->kind) {
            case TMK_NAME:
            case TMK_TEXT:
                std::fprintf(pOut, "%i[%s] %i %i\n", i, item->value.text ? item->value.text : "",
                             item->kind, item->state);
                break;
            case TMK_CHOICE:
            case TMK_INTEGER:
                std::fprintf(pOut, "%i[%i] %i %i\n", i, item->value.i, item->kind, item->state);
                break;
            case TMK_DECIMAL:
                std::fprintf(pOut, "%i[%.3f] %i %i\n", i, static_cast<double>(item->value.f),
                             item->kind, item->state);
                break;
            default:
                break;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (menu->pItems[i].kind != TMK_SUBMENU) continue;
        TextMenu* sub = ValidateMenu(menu, i);
        if (sub && !path.Holds(sub) && path.depth < TEXTMENU_MAX_DEPTH) {
            std::fprintf(pOut, "%i{\n", i);
            StoreMenuAt(sub, path);
            std::fputs("}\n", pOut);
        }
    }
    path.Leave();
}

// The next settings line in LineBuf; a line longer than a physical piece
// (which no stored value makes) is read to its end and given as "" with
// *overlong set, so that its rest is never taken for a line of its own.
bool NextSettingsLine(bool* overlong) {
    *overlong = false;
    if (!GetFileLine()) return false;
    size_t len = std::strlen(LineBuf);
    while (len >= kPhysicalPiece && LineBuf[len - 1] != '\n') {
        *overlong = true;
        if (!GetFileLine()) break;
        len = std::strlen(LineBuf);
    }
    if (*overlong) LineBuf[0] = '\0';
    return true;
}

// Skips the lines of a block up to its closing "}" (blocks inside it too).
void SkipBlock() {
    // Starts at 1 because the caller has already read the opening line. A line counts as a new
    // block only when "{" directly follows its leading number, so a text value such as "3[a{b]"
    // opens none.
    int open = 1;
    bool overlong = false;
    while (open > 0 && NextSettingsLine(&overlong)) {
        if (LineBuf[0] == '}') {
            --open;
            continue;
        }
        const char* end = nullptr;
        if (velko::IsAsciiDigit(static_cast<unsigned char>(LineBuf[0]))) {
            LeadingInt(LineBuf, &end);
            if (*end == '{') ++open;
        }
    }
}

// Kinds whose value a settings line may give each other: both text entries.
bool SameValueForm(int a, int b) {
    return a == b || ((a == TMK_NAME || a == TMK_TEXT) && (b == TMK_NAME || b == TMK_TEXT));
}

void LoadMenuAt(TextMenu* menu, MenuPath& path) {
    flLoadedSettings = true;
    if (!path.Enter(menu)) return;
    int count = MenuItemCount(menu);
    bool overlong = false;
    while (NextSettingsLine(&overlong)) {
        char* line = LineBuf;
        if (overlong) {
            ErrorMsg(ERRMSG_WARNING, 0,
                     "settings file %s: a line too long to be a setting is skipped", InputFileName);
            continue;
        }
        if (line[0] == '}') {
            TextMenuItem* apply = FindTextMenuItem(menu, TMK_APPLY);
            if (apply && apply->callback) apply->callback(menu, apply);
            path.Leave();
            return;
        }
        if (!velko::IsAsciiDigit(static_cast<unsigned char>(line[0]))) continue;
        const char* end = nullptr;
        int index = LeadingInt(line, &end);
        if (*end == '{') {
            TextMenu* sub = ValidateMenu(menu, index);
            if (sub && !path.Holds(sub) && path.depth < TEXTMENU_MAX_DEPTH)
                LoadMenuAt(sub, path);
            else
                SkipBlock();
            continue;
        }
        char* close = std::strchr(line, ']');
        char* open = std::strchr(line, '[');
        if (!close || !close[1] || !open || open > close) continue;
        *close = '\0';
        const char* value = open + 1;
        char* rest = close + 1;
        char* after = nullptr;
        long kind = std::strtol(rest, &after, 0);
        if (after == rest) continue;
        char* stateEnd = nullptr;
        long state = std::strtol(after, &stateEnd, 0);
        if (stateEnd == after) continue;
        if (index < 0 || index >= count) continue;
        TextMenuItem* item = &menu->pItems[index];
        bool text = item->kind == TMK_NAME || item->kind == TMK_TEXT;
        if (text) {
            if (const char* fault = TextValueFault(value)) {
                ErrorMsg(ERRMSG_WARNING, 0,
                         "settings file %s: the text of item %i %s; the item is kept as it was",
                         InputFileName, index, fault);
                continue;
            }
        }
        item->state = static_cast<int>(state);
        switch (item->kind) {
            case TMK_CHOICE:
            case TMK_INTEGER:
                item->value.i = LeadingInt(value);
                break;
            case TMK_NAME:
            case TMK_TEXT:
                SetTextValue(item, value);
                break;
            case TMK_DECIMAL:
                item->value.f = static_cast<float>(std::atof(value));
                break;
            default:
                continue;
        }
        if (kind != 0 && SameValueForm(item->kind, static_cast<int>(kind)))
            item->kind = static_cast<int>(kind);
    }
    path.Leave();
}

// ProcessSelection for a single choice: the state the argument names, or
// the next available one.
bool SelectState(TextMenu* menu, int index, const char* argument) {
    TextMenuItem* item = &menu->pItems[index];
    int count = item->stateCount;
    if (count <= 0 || !item->pStateList) return false;
    // n counts from 1. Without a usable number the search starts behind the current state; a
    // number that names an unavailable state makes it start behind that one.
    int n = argument ? LeadingInt(argument) : 0;
    auto available = [&](int candidate) {
        char* state = GetTokenN(item->pStateList, ",", candidate + 1);
        return state && state[0] != TEXTMENU_STATE_UNAVAILABLE ? state : nullptr;
    };
    int candidate = item->value.i;
    char* state = nullptr;
    if (n >= 1 && n <= count) {
        candidate = n - 1;
        state = available(candidate);
    }
    for (int k = 0; !state && k < count; ++k) {
        // Steps on with wrap-around: of 3 states, 2 leads to 0. Adding count keeps the result from
        // going negative when the stored value is negative; -1 also leads to 0.
        candidate = ((candidate % count) + 1 + count) % count;
        state = available(candidate);
    }
    if (!state) return false;
    item->prevValue.i = item->value.i;
    item->value.i = candidate;
    item->pCurState = state;
    ProcessStateFormat(menu, index);
    if (item->callback) item->callback(menu, item);
    return true;
}

// ProcessSelection for an entry item.
bool EnterValue(TextMenu* menu, int index, const char* argument) {
    TextMenuItem* item = &menu->pItems[index];
    const char* entry = argument;
    // The argument is the rest of the menu reply, so "3 text" needs no prompt. An empty line at
    // the prompt keeps the old value and counts as no change.
    if (!entry || !*entry) {
        std::printf("%s: ", item->pPrompt ? item->pPrompt : "");
        std::fflush(stdout);
        ReadLineOrEnd();
        if (!LineBuf[0]) return false;
        entry = LineBuf;
    }
    if (ValidateEntry(entry, item->pControl) != TME_VALID) return false;
    switch (item->kind) {
        case TMK_NAME:
        case TMK_TEXT:
            if (const char* fault = TextValueFault(entry)) {
                PostMsg("This text %s.", fault);
                return false;
            }
            if (!SetTextValue(item, entry)) return false;
            break;
        case TMK_INTEGER:
            item->prevValue.i = item->value.i;
            item->value.i = LeadingInt(entry);
            break;
        default:
            item->prevValue.f = item->value.f;
            item->value.f = static_cast<float>(std::atof(entry));
            break;
    }
    if (item->callback) item->callback(menu, item);
    return true;
}

// The first of the first count items with the key that is selectable.
int FindKey(TextMenu* menu, int count, int key, bool letter) {
    int items = MenuItemCount(menu);
    if (count > items) count = items;
    for (int i = 0; i < count; ++i) {
        const TextMenuItem* item = &menu->pItems[i];
        // Numbers and letters are matched apart: the letter a has the code 97, and typing 97 must
        // not pick it. The position is returned plus 1, which leaves 0 for no match.
        if (IsLetterItem(item) == letter && item->state == TMS_NORMAL && item->key == key)
            return i + 1;
    }
    return 0;
}

}  // namespace

char* FetchMenuMsg(int set, int number, char* out) {
    out[0] = '\0';
    NlsFetchString(pDrvCoreDB, out, 0, set, number);
    out[MENU_MSG_SIZE - 1] = '\0';
    return out;
}

char* FetchMenuMsgOr(int set, int number, const char* english, char* out) {
    FetchMenuMsg(set, number, out);
    char key[32];
    std::snprintf(key, sizeof key, "%d_%d", set, number);
    if (out[0] == '\0' || std::strcmp(out, key) == 0 || std::strcmp(out, "Error") == 0)
        std::snprintf(out, MENU_MSG_SIZE, "%s", english);
    return out;
}

void SetMenuNotice(const char* text) {
    gHasNotice = text != nullptr;
    gNotice = text ? text : "";
}

const char* TakeMenuNotice() {
    if (!gHasNotice) return nullptr;
    gHasNotice = false;
    return gNotice.c_str();
}

void ReadLineOrEnd() {
    if (!Gets(LineBuf, kLineSize)) EndOfInput();
}

// Unlike ReadLineOrEnd this lets the end of input pass. It overwrites LineBuf and with it the text
// pOption points to.
void WaitForReturn() {
    (void)!Gets(LineBuf, kLineSize);
}

int RunMenu(TextMenu* menu, const char* path, int interactive) {
    if (!menu) return 0;
    if (menu->refresh) menu->refresh(menu);
    if (flExitTextMenu) return 0;
    int valueColumn = InitMenu(menu);
    if (path) {
        // A path the user names: a FIFO or device there is refused at once.
        if (OpenUntrustedInputFile(path, ERRMSG_WARNING)) {
            LoadMenu(menu);
            CloseInputFile();
        } else {
            TextMenuItem* leave = FindTextMenuItem(menu, TMK_LEAVE);
            if (leave && leave->callback) leave->callback(menu, leave);
            return 0;
        }
    }
    if (!interactive) {
        if (menu->finish) menu->finish(menu);
        return 0;
    }
    const char* title = menu->pTitle ? menu->pTitle : "";
    int titleLength = static_cast<int>(std::strcspn(title, "\n\r"));
    bool changed = false;
    for (;;) {
        int count = PrintMenu(menu, valueColumn, titleLength);
        ReadLineOrEnd();
        if (LineBuf[0] == '\0' && !(menu->flags & TMF_EMPTY_SELECTS)) {
            if (menu->pLeaveQuestion) {
                if (changed && PromptYN("%s", menu->pLeaveQuestion)) {
                    if (!TestNames(menu)) continue;
                    if (menu->finish) menu->finish(menu);
                    FreeMenu(menu);
                    return 0;
                }
            } else if (menu->finish) {
                menu->finish(menu);
            }
            char question[MENU_MSG_SIZE + 512];
            bool toParent = menu->ppParentName != nullptr;
            if (toParent)
                Nlssnprintf(question, sizeof question, pDrvCoreDB, MSG_SET_MENU, MSG_RETURN_TO,
                            *menu->ppParentName ? *menu->ppParentName : "");
            else
                Nlssnprintf(question, sizeof question, pDrvCoreDB, MSG_SET_MENU, MSG_EXIT_PROGRAM,
                            my_name);
            if (PromptYN("%s", question)) {
                FreeMenu(menu);
                if (!toParent) {
                    std::fputs("\n", stdout);
                    std::fflush(stdout);
                }
                return 0;
            }
            if (menu->refresh) menu->refresh(menu);
            continue;
        }
        int selection = FindSelection(menu, count);
        if (selection == 0) {
            NoteNoChoice(menu);
            continue;
        }
        int index = selection - 1;
        int kind = menu->pItems[index].kind;
        // "0" finds the page text or a grid, which has no number of its own
        // and does nothing.
        if (kind <= TMK_GRID) NoteNoChoice(menu);
        bool result = ProcessSelection(menu, index, pOption);
        if (!(menu->flags & TMF_KIND_BEFORE)) kind = menu->pItems[index].kind;
        if (flExitTextMenu || (result && kind >= TMK_APPLY && kind <= TMK_LEAVE_ALT)) {
            if (!(menu->flags & TMF_KEEP_VALUES)) FreeMenu(menu);
            return 0;
        }
        if (result && kind == TMK_ACTION && (menu->flags & TMF_REINIT_ACTION))
            valueColumn = InitMenu(menu);
        else if (!changed)
            changed = result;
    }
}

int FindSelection(TextMenu* menu, int count) {
    char* p = LineBuf;
    while (velko::IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !velko::IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
    while (velko::IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
    pOption = p;
    unsigned char first = static_cast<unsigned char>(LineBuf[0]);
    if (velko::IsAsciiDigit(first)) return FindKey(menu, count, LeadingInt(LineBuf), false);
    int c = static_cast<unsigned char>(velko::ToAsciiLower(first));
    if (c == 'h' && (menu->flags & TMF_HELP)) {
        if (pTtyHtmlHelp && pTtyHtmlName) pTtyHtmlHelp(pTtyHtmlName, pTtyHtmlData, pTtyHtmlTitle);
        return 0;
    }
    if (c == 's' && (menu->flags & TMF_STORE_ASK)) {
        PromptUser("Enter the settings file name: ", LineBuf);
        if (ValidateEntry(LineBuf, TEXTMENU_SETTINGS_PATTERN) != TME_VALID) return 0;
        std::string path = LineBuf;
        StoreSettings(menu, path.c_str());
        return 0;
    }
    if (c == 's' && (menu->flags & TMF_STORE_SETTINGS)) {
        if (StoreSettings(menu, TEXTMENU_SETTINGS_FILE)) exit_app(0);
        return 0;
    }
    int letter = FindKey(menu, count, c, true);
    if (letter == 0 && c == 'q' && (menu->flags & TMF_Q_LEAVES)) {
        // "q" leaves as the menu's own leave item does.
        int items = MenuItemCount(menu);
        for (int i = 0; i < count && i < items; ++i) {
            const TextMenuItem* item = &menu->pItems[i];
            if ((item->kind == TMK_LEAVE || item->kind == TMK_LEAVE_ALT) &&
                item->state == TMS_NORMAL)
                return i + 1;
        }
    }
    return letter;
}

// The result tells RunMenu whether something was done. A callback reports success with 0, and a
// missing one counts as success; for the apply and leave kinds true closes the menu.
bool ProcessSelection(TextMenu* menu, int index, const char* argument) {
    if (index < 0 || index >= MenuItemCount(menu)) return false;
    TextMenuItem* item = &menu->pItems[index];
    switch (item->kind) {
        case TMK_APPLY:
            if (!TestNames(menu)) return false;
            [[fallthrough]];
        case TMK_LEAVE:
        case TMK_LEAVE_ALT:
        case TMK_ACTION:
            return !item->callback || item->callback(menu, item) == 0;
        case TMK_SUBMENU:
            if (TextMenu* sub = ValidateMenu(menu, index)) RunMenu(sub, nullptr, 1);
            if (menu->refresh) menu->refresh(menu);
            return false;
        case TMK_CHOICE:
            return SelectState(menu, index, argument);
        case TMK_NAME:
        case TMK_TEXT:
        case TMK_INTEGER:
        case TMK_DECIMAL:
            return EnterValue(menu, index, argument);
        default:
            return false;
    }
}

// pOut must be set before the call, or nothing is written.
void StoreMenu(TextMenu* menu) {
    MenuPath path;
    StoreMenuAt(menu, path);
}

// Needs the input file to be open already and leaves closing it to the caller, as RunMenu does.
void LoadMenu(TextMenu* menu) {
    MenuPath path;
    LoadMenuAt(menu, path);
}

bool PromptYN(const char* question, ...) {
    // Formatted once before the loop, because a reply overwrites LineBuf and an argument could
    // point into it. A reply that does not begin with a small y or n is asked for again.
    char text[kQuestionSize];
    va_list args;
    va_start(args, question);
    std::vsnprintf(text, sizeof text, question, args);
    va_end(args);
    for (;;) {
        std::printf("%s? [y/n] ", text);
        std::fflush(stdout);
        ReadLineOrEnd();
        if (LineBuf[0] == 'y') return true;
        if (LineBuf[0] == 'n') return false;
    }
}

// A given buffer must hold kLineSize bytes, since that is the size Gets is told. Without one the
// reply is read into a local array that ends with the call, so a copy is returned; the "%s" keeps
// percent signs in the reply from being taken as a format.
char* PromptUser(const char* prompt, char* buffer) {
    if (prompt) std::fputs(prompt, stdout);
    std::fflush(stdout);
    if (buffer) {
        if (!Gets(buffer, kLineSize)) EndOfInput();
        return buffer;
    }
    char line[kShortLine];
    if (!Gets(line, sizeof line)) EndOfInput();
    return SaveStr("%s", line);
}
