// nlsformat.h - the printf conversions of a catalogue text, so that a text
// read from a file is used as a format only with the values it was written
// for. C++ only; shared by the catalogue module and the catalogue tool.
//
// Signature
//   The signature of a format is one letter per value it consumes, in the
//   order of the values (for positional conversions "%2$s", by position):
//     i  int (d i o u x X c, with no length or hh/h; a '*' width or precision)
//     l  long (l with d i o u x X)
//     q  long long (ll, q, L with d i o u x X)
//     j  intmax_t, z  size_t, t  ptrdiff_t (j, z/Z, t with d i o u x X)
//     d  double (f F e E g G a A, with no length or l)
//     D  long double (L with f F e E g G a A)
//     s  char* (s), p  void* (p), C  wint_t (lc, C), S  wchar_t* (ls, S)
//   "%%" and "%m" consume nothing. Signed and unsigned conversions of one
//   size share a letter: they read the same argument.
//
// Refused (NlsFormatSignature gives false, with the reason)
//   "%n" in any form (it writes through a pointer the text cannot know); an
//   unknown conversion or length; a "%" at the end of the text; positional
//   and plain conversions mixed in one text; a position of 0, above
//   kNlsMaxFormatArgs, used with two types, or skipped (a value whose type
//   the text does not name cannot be stepped over).
//
// Safety rule of the module: a fetched text may be used as a format for
// values of signature R when its own signature is R or a prefix of R (the
// values it does not use are never read). The catalogue tool's check mode
// asks for equal signatures, since a text that drops a value is a
// translation fault even where it is harmless.
#ifndef VELKO_NLS_NLSFORMAT_H
#define VELKO_NLS_NLSFORMAT_H

#include <span>
#include <string>
#include <string_view>

inline constexpr int kNlsMaxFormatArgs = 64;

// Fills sig with the signature of text; false (with why, when given) for a
// text that must never be a format.
[[nodiscard]] bool NlsFormatSignature(std::string_view text, std::string& sig,
                                      std::string* why = nullptr);

// True when text may be used as a format for the values that reference (a
// format of the same message that is known to fit them) consumes: both parse
// and the signature of text is a prefix of the reference's.
[[nodiscard]] bool NlsFormatFits(std::string_view text, std::string_view reference);

// The messages of the core catalogue ("CoreString") that the text menus and
// the help viewer fetch, each with a sample format of the values those
// programs pass with it ("" for none).
struct NlsCoreMessage {
    int set;
    int number;
    const char* values;
};
std::span<const NlsCoreMessage> NlsCoreMessages();
// The sample format of core message set/number, or none for a message the
// programs do not fetch.
const char* NlsCoreValues(int set, int number);

#endif
