// catsource.h - catalogue sources: the text form of a translation catalogue,
// read into messages, written back, and turned into the bytes of a
// catalogue file (the tagged record database layout of db/dbt.h).
//
// Source form (one logical line at a time; a line ending in an unescaped
// backslash continues on the next line, the backslash and line end dropped)
//   $set N            the messages that follow are in set N (1 to 2^31 - 1)
//   $quote C          C quotes texts from here on; "$quote" alone: no quoting
//   $key NAME TEXT    a record under the key NAME rather than "set_number"
//   $ comment         "$" followed by a blank or the line end
//   N TEXT            message N of the current set; one blank or tab
//                     separates N from the text, which runs to the line end
//                     or, beginning with the quote, to the closing quote
//   blank lines are ignored; "\r\n" counts as a line end.
// Escapes in TEXT and NAME: \n \t \r \b \f \v \\ \" \C (the quote) and \ooo
// (one to three octal digits, 1 to 255); a zero byte cannot be written.
//
// Refused, with the file name and the line: a duplicate key, a bad set or
// message number, a message before the first "$set", an unterminated quote
// or text after the closing one, an unknown escape or directive, a zero byte,
// a key or text past the database's limits.
//
// Round trip: WriteCatalogueSource writes messages so that reading them back
// gives the same keys, texts and order; CatalogueImage of the same messages
// gives the same bytes (the header's filler is zero).
#ifndef VELKO_TOOLS_CATSOURCE_H
#define VELKO_TOOLS_CATSOURCE_H

#include <string>
#include <string_view>
#include <vector>

namespace vcat {

struct Message {
    std::string key;   // "set_number" or a $key name
    std::string text;  // the text, without its end mark
    int line = 0;      // source line of the message, 0 for a compiled file
};

// Reads a source; false with error set to "FILE:LINE: what" on the first
// fault. messages receives every message in source order.
[[nodiscard]] bool ReadCatalogueSource(std::string_view source, const std::string& file,
                                       std::vector<Message>& messages, std::string& error);

// The source form of messages (keys of the form "set_number" as "$set" and
// numbered lines, any other key as "$key").
std::string WriteCatalogueSource(const std::vector<Message>& messages);

// The bytes of a catalogue file holding messages in their order, each text
// stored with its end mark; false with error set when a message does not fit
// the database's limits.
[[nodiscard]] bool CatalogueImage(const std::vector<Message>& messages, std::string& image,
                                  std::string& error);

// Set and number of a key "S_N" written as the library writes it; false for
// any other key.
bool SplitMessageKey(std::string_view key, int& set, int& number);

}  // namespace vcat

#endif
