// nlsformat.cpp - printf signatures of catalogue texts (see nlsformat.h).
#include "nls/nlsformat.h"

#include <cstring>

namespace {

// Always returns false, so a check can fail with one "return Refuse(...)". why may be null when
// the caller wants only the verdict, as NlsFormatFits does.
bool Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at text[pos] and advances pos; -1 when it is larger
// than any position a text may name.
int ReadNumber(std::string_view text, size_t& pos) {
    // Without a digit the result is 0 and pos stays put; callers tell "no number" from a written 0
    // by whether the position moved.
    int n = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Once n has passed the limit it stops growing, so a very long run of digits can't
        // overflow the int, yet the loop still steps over all of them.
        if (n <= kNlsMaxFormatArgs) n = n * 10 + (text[pos] - '0');
        ++pos;
    }
    return n > kNlsMaxFormatArgs ? -1 : n;
}

// Collects the values of one text, by position or in order.
class Signature {
  public:
    // Records a value of type letter; position 0 for a plain conversion.
    bool Add(char letter, int position, std::string* why) {
        // The first value settles whether the text is plain or positional, and a later one of the
        // other kind is refused: "%1$s %d" fails at the "%d".
        if (position == 0) {
            if (positional_ == 1) return Refuse(why, "positional and plain conversions mixed");
            positional_ = 0;
            // Only plain values need this limit here. A position above it has already come back
            // from ReadNumber as -1 and been turned away before Add.
            if (static_cast<int>(sig_.size()) >= kNlsMaxFormatArgs)
                return Refuse(why, "too many conversions");
            sig_ += letter;
            return true;
        }
        if (positional_ == 0) return Refuse(why, "positional and plain conversions mixed");
        positional_ = 1;
        if (position < 1) return Refuse(why, "a conversion position out of range");
        // Positions not yet seen are held open with '?'. For "%2$s %1$d" the signature goes from
        // "?s" to "is", so it lists the values in argument order, not in text order.
        if (static_cast<int>(sig_.size()) < position) sig_.resize(position, '?');
        char& slot = sig_[position - 1];
        // Using a position twice is fine when the type agrees: "%1$s %1$s" yields just "s".
        if (slot != '?' && slot != letter) return Refuse(why, "one position used with two types");
        slot = letter;
        return true;
    }
    bool Finish(std::string& out, std::string* why) {
        // A gap such as "%2$s" alone leaves "?s". The type of the first value is then unknown, and
        // printf needs it to step to the second.
        if (sig_.find('?') != std::string::npos)
            return Refuse(why, "a value position skipped");
        // out is written on success only; a refused text leaves the caller's string as it was.
        out = sig_;
        return true;
    }
  private:
    std::string sig_;
    int positional_ = -1;  // -1 not known yet, 0 plain, 1 by position
};

// Reads "*" or "*m$" of a width or precision at text[pos].
bool ReadStar(std::string_view text, size_t& pos, Signature& sig, std::string* why) {
    ++pos;  // the '*'
    // The look-ahead uses a copy, so digits with no '$' after them are not consumed here.
    size_t at = pos;
    int n = ReadNumber(text, at);
    if (at > pos && at < text.size() && text[at] == '$') {
        if (n < 1) return Refuse(why, "a conversion position out of range");
        pos = at + 1;
        return sig.Add('i', n, why);
    }
    // The star takes an int of its own ahead of the converted value: "%*d" yields "ii" and "%.*s"
    // yields "is".
    return sig.Add('i', 0, why);
}

// The letter of an integer conversion with the given length modifier.
char IntegerLetter(std::string_view length) {
    // char and short arguments are promoted to int when passed through "...", so these modifiers
    // share the letter of a plain int. Signedness isn't recorded either.
    if (length.empty() || length == "h" || length == "hh") return 'i';
    if (length == "l") return 'l';
    if (length == "ll" || length == "q" || length == "L") return 'q';
    if (length == "j") return 'j';
    if (length == "z" || length == "Z") return 'z';
    if (length == "t") return 't';
    // Zero marks a modifier that no integer conversion takes, such as "lh"; NlsFormatSignature
    // refuses it.
    return 0;
}

}  // namespace

bool NlsFormatSignature(std::string_view text, std::string& sig, std::string* why) {
    Signature s;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '%') {
            ++pos;
            continue;
        }
        ++pos;
        if (pos >= text.size()) return Refuse(why, "a '%' at the end of the text");
        if (text[pos] == '%') {
            ++pos;
            continue;
        }
        // Position "m$".
        int position = 0;
        {
            // The digits may be a position or a width, and only a following '$' decides. In "%5d"
            // pos stays before the 5, which is then read as the width.
            size_t at = pos;
            int n = ReadNumber(text, at);
            if (at > pos && at < text.size() && text[at] == '$') {
                if (n < 1) return Refuse(why, "a conversion position out of range");
                position = n;
                pos = at + 1;
            }
        }
        while (pos < text.size() && std::strchr("-+ #0'I", text[pos])) ++pos;
        // Width.
        if (pos < text.size() && text[pos] == '*') {
            // Must come before the Add of the conversion itself, because printf fetches a plain
            // star's int before the value.
            if (!ReadStar(text, pos, s, why)) return false;
        } else if (ReadNumber(text, pos) < 0) {
            return Refuse(why, "a width too large");
        }
        // Precision.
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (pos < text.size() && text[pos] == '*') {
                if (!ReadStar(text, pos, s, why)) return false;
            } else if (ReadNumber(text, pos) < 0) {
                // A bare "." passes, since no digits read as 0.
                return Refuse(why, "a precision too large");
            }
        }
        // Length modifier.
        size_t lengthStart = pos;
        while (pos < text.size() && std::strchr("hlLqjzZt", text[pos])) ++pos;
        std::string_view length = text.substr(lengthStart, pos - lengthStart);
        if (length.size() > 2) return Refuse(why, "an unknown length modifier");
        if (pos >= text.size()) return Refuse(why, "a conversion cut off at the end of the text");
        char conv = text[pos++];
        char letter = 0;
        switch (conv) {
            case 'n':
                return Refuse(why, "\"%n\" is never allowed");
            case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
                letter = IntegerLetter(length);
                break;
            case 'c':
                // A char arrives as an int, so "%c" and "%d" are interchangeable to this check.
                letter = length.empty() ? 'i' : length == "l" ? 'C' : 0;
                break;
            case 'C':
                letter = length.empty() ? 'C' : 0;
                break;
            case 's':
                letter = length.empty() ? 's' : length == "l" ? 'S' : 0;
                break;
            case 'S':
                letter = length.empty() ? 'S' : 0;
                break;
            case 'p':
                letter = length.empty() ? 'p' : 0;
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                // float is promoted to double and "l" changes nothing here; long double is passed
                // differently and needs its own letter.
                letter = (length.empty() || length == "l") ? 'd' : length == "L" ? 'D' : 0;
                break;
            case 'm':
                if (!length.empty()) return Refuse(why, "an unknown conversion");
                // Skips Add, so the signature gains no letter for it.
                continue;  // the error text of errno: no value
            default:
                return Refuse(why, "an unknown conversion");
        }
        if (!letter) return Refuse(why, "a length modifier that does not fit its conversion");
        if (!s.Add(letter, position, why)) return false;
    }
    return s.Finish(sig, why);
}

// The text's signature must be a prefix of the reference's. Against "%s%d" ("si"), "%s" fits
// because printf ignores surplus arguments; "%d" fails on type, and "%s%d%d" would read a value
// nobody passed. If either text is refused, the answer is false.
bool NlsFormatFits(std::string_view text, std::string_view reference) {
    std::string mine, theirs;
    if (!NlsFormatSignature(text, mine) || !NlsFormatSignature(reference, theirs)) return false;
    return theirs.compare(0, mine.size(), mine) == 0 && mine.size() <= theirs.size();
}

namespace {

// The values are written as a format whose signature counts, not its spelling: "%x%x" and "%d%d"
// both give "ii". An empty string means the message takes no values.
constexpr NlsCoreMessage kCoreMessages[] = {
    {20, 150, ""},      {20, 151, ""},      {20, 152, ""},  // help items
    {25, 201, ""},      {25, 202, ""},                      // pick screen keys
    {25, 203, "%s"},    {25, 204, "%s"},                    // selection line
    {25, 205, ""},      {25, 206, ""},                      // prompt, size message
    {25, 207, "%d%d"},  {25, 208, "%d%d"},                  // width, height
    {25, 230, ""},      {25, 231, ""},      {25, 232, ""},  // prompt hints
    {25, 270, ""},      {25, 271, ""},                      // multiple-choice value
    {25, 510, "%s%s%s"},                                    // selection prompt
    {25, 1000, ""},     {25, 1001, ""},                     // press Return
    {25, 1002, "%c"},                                       // bad name character
    {25, 1003, "%d%d"}, {25, 1004, "%x%x"},                 // number ranges
    {25, 1006, "%c"},   {25, 1007, "%c%s"}, {25, 1008, "%c%s"},
    {25, 1009, "%s"},   {25, 1010, "%c%c%s"},
    {25, 1011, ""},     {25, 1016, ""},                     // names unset, end of input
    {25, 1017, "%s"},   {25, 1018, "%s"},                   // leave questions
    {25, 1020, ""},     {25, 1024, "%Lg%Lg"},               // one point, long range
    {25, 1030, ""},     {25, 1031, "%s"},                   // input ended, no such choice
    {30, 22, "%s"},                                         // help title
    {30, 42, "%d%d"},   {30, 44, "%d"},                     // entry length
    {999, 1, ""},                                           // the language table
};

}  // namespace

std::span<const NlsCoreMessage> NlsCoreMessages() { return kCoreMessages; }

// A null result means the message isn't in the table, which differs from "", a listed message
// without values. Callers must keep the two apart.
const char* NlsCoreValues(int set, int number) {
    for (const NlsCoreMessage& m : kCoreMessages)
        if (m.set == set && m.number == number) return m.values;
    return nullptr;
}
