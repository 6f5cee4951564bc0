// model.cpp - the menu and item model: preparation, state lists, submenu
// conditions and the effects of choice items.
#include <climits>
#include <cstdio>
#include <cstring>

#include "memory/pool.h"
#include "menus/menuinternal.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"

namespace {

// The scanner and StateStart must agree on this delimiter, or state n found here would not be the
// state the scanner returns.
constexpr const char* kStateDelims = ",";
// In "N1/3,4,5}" the scanner yields "N1/3" (ended by a comma), then targets "4" and "5"; the "}"
// after 5 closes the target list. The slash is no delimiter, so the value list 1/3 stays in one
// token for TestFormatState.
constexpr const char* kEffectDelims = "{,.} ";
// A value list of an effect holds at most 99 characters.
constexpr size_t kEffectTokenSize = 100;

// The first character of state n (from 0) of a state list, as the token
// scanner splits it (runs of "," skipped, a backslash escapes the next
// character); none when there are fewer states.
char* StateStart(char* list, int n) {
    if (!list || n < 0) return nullptr;
    char* p = list;
    // With the list "_on,,_off" and n = 1, the first pass steps over "_on", the second skips both
    // commas and returns the "_" of "_off". An empty state therefore has no index of its own.
    for (int state = 0;; ++state) {
        while (*p == ',') ++p;
        if (!*p) return nullptr;
        if (state == n) return p;
        while (*p && *p != ',') {
            // Stepping over the backslash here lets the next line step over the escaped character
            // too, so an escaped comma does not end the state.
            if (*p == '\\' && p[1]) ++p;
            ++p;
        }
    }
}

// State n + 1 of the list (the token scanner's numbering), in GetTokenBuf.
char* LookUpState(const TextMenuItem* item, int value) {
    if (!item->pStateList) return nullptr;
    // Item values count states from 0 and GetTokenN from 1, hence the + 1.
    return GetTokenN(item->pStateList, kStateDelims, value + 1);
}

// The token scanner's shared state, saved around code that may scan.
struct TokenState {
    // The initialisers take the scanner's globals at the moment the object is declared, so declare
    // it before the code that may scan.
    char* in = szIn;
    char* tokenIn = szTokenIn;
    char del = chTokenDel;
    void Restore() const {
        // The two assignments come after this call so that the saved position and delimiter are
        // what finally stands.
        SetTokenBuf(tokenIn);
        szIn = in;
        chTokenDel = del;
    }
};

// The condition cursor of TestStateCondition and its nesting depth.
struct ConditionScan {
    const char* cursor = nullptr;
    int depth = 0;
};
// One cursor is shared by the whole recursive descent: every term moves it forward, and the caller
// carries on where the term stopped. TestStateCondition resets it for each condition.
ConditionScan cond;

bool ConditionExpr(TextMenu* menu, int base);

// One operand, negation or parenthesised group at the cursor.
bool ConditionTerm(TextMenu* menu, int base) {
    if (*cond.cursor == '!') {
        ++cond.cursor;
        // The negation takes in just the next term: "!3.1&4.0" means (not 3.1) and 4.0.
        return !ConditionTerm(menu, base);
    }
    if (*cond.cursor == '(') {
        ++cond.cursor;
        bool value = ConditionExpr(menu, base);
        if (*cond.cursor == ')') ++cond.cursor;
        return value;
    }
    char operand[TOKEN_BUF_SIZE];
    size_t len = 0;
    while (*cond.cursor && !std::strchr("&|!()A", *cond.cursor)) {
        // Characters that do not fit are dropped but still stepped over, so the cursor reaches the
        // operator that follows.
        if (len + 1 < sizeof operand) operand[len++] = *cond.cursor;
        ++cond.cursor;
    }
    operand[len] = '\0';
    if (*cond.cursor == 'A') {
        ++cond.cursor;
        // The suffix A asks for result 2 of TestState: the value matches while the item is dimmed
        // or hidden. Without it, a match counts whatever the item's state.
        return TestState(menu, operand, base) == 2;
    }
    return TestState(menu, operand, base) != 0;
}

// Terms joined by '&' and '|', left to right; every term is read.
bool ConditionExpr(TextMenu* menu, int base) {
    if (++cond.depth > TEXTMENU_MAX_DEPTH) {
        // Moving the cursor to the end of the text makes the enclosing levels stop as well, since
        // they find no operator or parenthesis to go on with.
        cond.cursor += std::strlen(cond.cursor);
        --cond.depth;
        return false;
    }
    bool value = ConditionTerm(menu, base);
    while (*cond.cursor == '&' || *cond.cursor == '|') {
        char op = *cond.cursor++;
        // The term is evaluated in a statement of its own because it moves the cursor; placed
        // inside the && or || below, it could be skipped and its text left unread.
        bool next = ConditionTerm(menu, base);
        // There is no precedence between the operators: "1.0|2.0&3.0" is read as (1.0|2.0)&3.0, so
        // a different grouping needs parentheses.
        value = op == '&' ? (value && next) : (value || next);
    }
    --cond.depth;
    return value;
}

// The choice items whose effects are being applied, from the first one
// down through its P effects: an item already on it is not applied again,
// so effects that name each other end, and none grows beyond
// TEXTMENU_MAX_DEPTH items.
struct EffectPath {
    const TextMenuItem* items[TEXTMENU_MAX_DEPTH];
    int depth = 0;
    // If item 2 applies item 5 and item 5 names item 2 again, the second entry of 2 is refused and
    // the recursion ends there. Call Leave only after a successful Enter.
    bool Enter(const TextMenuItem* item) {
        if (depth >= TEXTMENU_MAX_DEPTH) return false;
        for (int i = 0; i < depth; ++i)
            if (items[i] == item) return false;
        items[depth++] = item;
        return true;
    }
    void Leave() { --depth; }
};

void ApplyEffects(TextMenu* menu, int index, EffectPath& path);

// One target of an effect; *delim is the delimiter after it (after the
// value for an S target).
void ApplyTarget(TextMenu* menu, int count, char letter, bool match, const char* target,
                 char** pos, char* delim, EffectPath& path) {
    int t = LeadingInt(target);
    int setValue = 0;
    // An S target carries its value behind a dot: in "S1,4.2}" target 4 gets value 2 when the
    // choice has value 1. The delimiter after the value replaces the one after the target, so the
    // caller's loop sees the "}".
    if (letter == 'S' && *delim == '.') {
        char value[kEffectTokenSize];
        const char* token = GetTokenDSized(nullptr, kEffectDelims, pos, value, sizeof value);
        *delim = chTokenDel;
        setValue = token ? LeadingInt(token) : 0;
    }
    // The range is checked after the value has been read, so a target outside the menu is skipped
    // without leaving its value to be taken for the next target.
    if (t < 0 || t >= count) return;
    TextMenuItem* item = &menu->pItems[t];
    switch (letter) {
        case 'N':
            // A choice that does not match sets the target back to normal, even if an earlier
            // effect dimmed or hid it. When several effects name one item, the last one applied
            // decides.
            item->state = match ? TMS_DIMMED : TMS_NORMAL;
            break;
        case 'H':
            item->state = match ? TMS_HIDDEN : TMS_NORMAL;
            break;
        case 'P':
            if (match) {
                TokenState saved;
                ApplyEffects(menu, t, path);
                // The callback runs even when ApplyEffects did nothing, for instance because the
                // target has no effects or is already on the path.
                if (item->callback) item->callback(menu, item);
                saved.Restore();
            }
            break;
        case 'S':
            // Only a value held as an integer can be set this way.
            if (item->kind != TMK_GRID && item->kind != TMK_CHOICE && item->kind != TMK_MULTI &&
                item->kind != TMK_INTEGER)
                break;
            if (match) {
                // With a target value of 7 and a set value of 2, a match stores 7 in savedValue
                // and puts 2 in value; the next choice that does not match brings 7 back and
                // resets savedValue to -1.
                item->savedValue = item->value.i;
                item->value.i = setValue;
            } else if (item->savedValue >= 0) {
                item->value.i = item->savedValue;
                item->savedValue = -1;
            }
            break;
        default:
            break;
    }
}

void ApplyEffects(TextMenu* menu, int index, EffectPath& path) {
    int count = MenuItemCount(menu);
    if (index < 0 || index >= count) return;
    TextMenuItem* item = &menu->pItems[index];
    // Enter stands last in the test, so an item turned away for another reason is never put on the
    // path. Past this line, each way out of the loop reaches the Leave at the end.
    if (!item->pControl || item->state != TMS_NORMAL || !path.Enter(item)) return;
    // The scan position is local, so a nested call for a P target keeps its own and this one
    // resumes in its own text.
    char* pos = nullptr;
    char effect[kEffectTokenSize];
    const char* text = item->pControl;
    while (GetTokenDSized(text, kEffectDelims, &pos, effect, sizeof effect)) {
        text = nullptr;
        char delim = chTokenDel;
        char letter = effect[0];
        // For a multiple choice the whole bit set is compared as one number: the list value 3
        // matches when exactly states 1 and 2 are chosen.
        bool match = TestFormatState(effect + 1, item->value.i);
        // The targets follow until one is ended by "}" or a blank.
        while (delim != '}' && delim != ' ') {
            char target[kEffectTokenSize];
            if (!GetTokenDSized(nullptr, kEffectDelims, &pos, target, sizeof target)) break;
            delim = chTokenDel;
            ApplyTarget(menu, count, letter, match, target, &pos, &delim, path);
        }
        if (delim != '}' && delim != ' ') break;  // the text ended inside a target list
    }
    path.Leave();
}

}  // namespace

// text must not be null. Without digits the result is 0, and *end then stands after any white
// space and sign, so callers that need a number check for a digit themselves.
int LeadingInt(const char* text, const char** end) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Accumulation stops once the value has passed INT_MAX, which keeps it far inside long
        // long however many digits follow; the remaining digits are still consumed for *end.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
        ++p;
    }
    if (end) *end = p;
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool SetTextValue(TextMenuItem* item, const char* text) {
    // A buffer the item already holds is reused, so running InitMenu again does not take a second
    // one from the pool.
    if (!item->value.text) item->value.text = static_cast<char*>(GetMem(TEXTMENU_VALUE_SIZE - 1));
    if (!item->value.text) return false;
    size_t len = strnlen(text, TEXTMENU_VALUE_SIZE - 1);
    std::memcpy(item->value.text, text, len);
    item->value.text[len] = '\0';
    return true;
}

int MenuItemCount(const TextMenu* menu) {
    int count = 0;
    if (!menu || !menu->pItems) return 0;
    while (menu->pItems[count].pText) ++count;
    return count;
}

bool IsLetterItem(const TextMenuItem* item) {
    return item->kind >= TMK_APPLY && item->pText && item->pText[0] == '~';
}

const char* LetterItemText(const TextMenuItem* item) {
    size_t len = std::strlen(item->pText);
    // For a text shorter than three characters the result is its terminator, that is, an empty
    // string, not a pointer beyond the text.
    return item->pText + (len < 3 ? len : 3);
}

// Goes through the items once, in order, and returns the length of the longest item text, or 0 for
// a menu without items. Effects are applied during the pass, so an item that an earlier choice has
// dimmed or hidden does not apply its own effects when its turn comes.
int InitMenu(TextMenu* menu) {
    int longest = 0;
    int number = 0;
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        TextMenuItem* item = &menu->pItems[i];
        item->textLen = static_cast<int>(std::strlen(item->pText));
        if (item->textLen > longest) longest = item->textLen;
        switch (item->kind) {
            case TMK_CHOICE:
            case TMK_MULTI:
                item->stateCount =
                    item->pStateList ? GetTokenCount(item->pStateList, kStateDelims) : 0;
                if (item->kind == TMK_MULTI) {
                    // An empty bit set becomes 1, so a multiple choice starts with state 1 chosen;
                    // a set the program has given is kept. A single choice, by contrast, goes back
                    // to its default on each InitMenu.
                    if (item->value.i == 0) {
                        item->defValue.i = 1;
                        item->value.i = 1;
                    }
                } else {
                    item->value.i = item->defValue.i;
                }
                item->prevValue.i = item->defValue.i;
                // This comes before the effects because it may move a single choice off an
                // unavailable state, and the effects must see the value that remains.
                UpdateStateSelection(item);
                ProcessStateFormat(menu, i);
                break;
            case TMK_NAME:
            case TMK_TEXT:
                SetTextValue(item, item->defValue.text ? item->defValue.text : "");
                break;
            case TMK_INTEGER:
            case TMK_DECIMAL:
                item->value = item->defValue;
                break;
            default:
                break;
        }
        // A label, a "~x Exit" item and a plain action get the keys 0, 'x' and 1: letter items do
        // not use up a number. Dimmed and hidden items do, so the numbers stay the same when
        // states change.
        if (item->kind < TMK_APPLY)
            item->key = 0;
        else if (item->pText[0] == '~')
            item->key = static_cast<unsigned char>(item->pText[1]);
        else
            item->key = ++number;
    }
    return longest;
}

void FreeMenu(TextMenu* menu) {
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        TextMenuItem* item = &menu->pItems[i];
        if (item->kind == TMK_NAME || item->kind == TMK_TEXT) {
            PutMem(item->value.text);
            // Clearing the pointer makes a later InitMenu take a new buffer instead of writing
            // into the one given back.
            item->value.text = nullptr;
        }
    }
}

bool TestNames(TextMenu* menu) {
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const TextMenuItem* item = &menu->pItems[i];
        if (item->state == TMS_HIDDEN) return true;
        if (item->kind == TMK_NAME && (!item->value.text || !item->value.text[0])) {
            Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_NAMES_NOT_SET);
            std::fflush(stdout);
            WaitForReturn();
            return false;
        }
    }
    return true;
}

// Returns the first item of the kind, whatever its state, or none.
TextMenuItem* FindTextMenuItem(TextMenu* menu, int kind) {
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (menu->pItems[i].kind == kind) return &menu->pItems[i];
    return nullptr;
}

void UpdateStateSelection(TextMenuItem* item) {
    if (!item) return;
    item->pCurState = LookUpState(item, item->value.i);
    if (item->kind != TMK_CHOICE || item->stateCount <= 0) return;
    // The limit of stateCount steps ends the search when every state is unavailable.
    for (int n = 0; item->pCurState && item->pCurState[0] == TEXTMENU_STATE_UNAVAILABLE &&
                    n < item->stateCount;
         ++n) {
        item->prevValue.i = item->value.i;
        // The step wraps round: with three states, value 2 gives (2 + 1 + 3) % 3 = 0. Adding
        // stateCount keeps the result from going negative for a negative value.
        item->value.i = ((item->value.i % item->stateCount) + 1 + item->stateCount) % item->stateCount;
        item->pCurState = LookUpState(item, item->value.i);
    }
}

// Overwrites the marker at the start of state n, counted from 0, in the item's own list, so each
// state text must begin with a marker character.
void HideStateSelection(TextMenuItem* item, int n) {
    if (!item || n < 0) return;
    char* state = StateStart(item->pStateList, n);
    if (!state) return;
    *state = TEXTMENU_STATE_UNAVAILABLE;
    // If the state just hidden was the current one of a single choice, this moves the selection to
    // the next available state.
    UpdateStateSelection(item);
}

// Makes the state available again without selecting it; the current value stays as it is.
void ShowStateSelection(TextMenuItem* item, int n) {
    if (!item || n < 0) return;
    char* state = StateStart(item->pStateList, n);
    if (state) *state = TEXTMENU_STATE_AVAILABLE;
}

// The operand is an item index, a dot and a value; a sign makes the index relative to base. With
// base 5, "-2.1" asks whether item 3 has value 1. Returns 0 for no match or a malformed operand, 1
// for a match on a normal item, 2 for a match on a dimmed or hidden one.
int TestState(TextMenu* menu, const char* operand, int base) {
    if (!operand) return 0;
    const char* p = operand;
    int sign = 0;
    if (*p == '+' || *p == '-') sign = *p++ == '+' ? 1 : -1;
    // LeadingInt would accept white space or a second sign here, so the digit is required first.
    if (*p < '0' || *p > '9') return 0;
    const char* end = nullptr;
    long long number = LeadingInt(p, &end);
    if (*end != '.') return 0;
    const char* valueText = end + 1;
    if (!((*valueText >= '0' && *valueText <= '9') ||
          ((*valueText == '-' || *valueText == '+') && valueText[1] >= '0' && valueText[1] <= '9')))
        return 0;
    int value = LeadingInt(valueText);
    // number is a long long, so adding a saturated index to base cannot overflow before the range
    // check.
    long long index = sign > 0 ? base + number : sign < 0 ? base - number : number;
    if (index < 0 || index >= MenuItemCount(menu)) return 0;
    const TextMenuItem* item = &menu->pItems[index];
    if (item->value.i != value) return 0;
    return item->state == TMS_NORMAL ? 1 : 2;
}

bool TestStateCondition(TextMenu* menu, const char* condition, int base) {
    if (!condition) return false;
    cond.cursor = condition;
    cond.depth = 0;
    return ConditionExpr(menu, base);
}

// Conditions and submenus pair up by position, and the first condition that holds wins. For item 4
// with "+1.0 +1.1", value 0 of item 5 gives menus[0] and value 1 gives menus[1]. The array needs
// an entry for each condition; the result is none when no condition holds.
TextMenu* ValidateMenu(TextMenu* menu, int index) {
    if (index < 0 || index >= MenuItemCount(menu)) return nullptr;
    TextMenuItem* item = &menu->pItems[index];
    if (item->kind != TMK_SUBMENU || item->state != TMS_NORMAL) return nullptr;
    if (!item->pControl) return item->value.menu;
    if (!item->value.menus) return nullptr;
    char* pos = nullptr;
    char condition[TOKEN_BUF_SIZE];
    const char* text = item->pControl;
    for (int i = 0; GetTokenDSized(text, " ", &pos, condition, sizeof condition); ++i) {
        text = nullptr;
        if (TestStateCondition(menu, condition, index)) return item->value.menus[i];
    }
    return nullptr;
}

bool TestFormatState(const char* list, int value) {
    if (!list) return false;
    if (list[0] == '*') return true;
    const char* p = list;
    while (*p) {
        // Whole numbers are compared: the list "12/3" matches 12 and 3, but not 1 or 2. Any run of
        // other characters separates them.
        if (LeadingInt(p) == value) return true;
        while (*p >= '0' && *p <= '9') ++p;
        while (*p && (*p < '0' || *p > '9')) ++p;
    }
    return false;
}

void ProcessStateFormat(TextMenu* menu, int index) {
    // Each call starts an empty path, so the guard against cycles does not reach across a callback
    // that calls this function again.
    EffectPath path;
    ApplyEffects(menu, index, path);
}
