// catsource.cpp - catalogue sources read, written and compiled (see catsource.h).
#include "tools/catsource.h"

#include <climits>
#include <cstdio>
#include <map>

#include "db/dbfile.h"
#include "db/dbt.h"

namespace vcat {

namespace {

// Turns catalogue source text into messages, and messages back into source text or into the record
// bytes of a catalogue file. Reading goes through a Reader, which joins physical lines into
// logical ones, sends each to a directive or message handler, decodes its escapes and stores the
// result through a single duplicate and size check. The current set, the quote and the keys seen
// persist from line to line, so the order of directives matters. The first fault stops the
// reading. Writing escapes what decoding undoes, and the same key split decides between numbered
// lines and key directives.
constexpr char kNoQuote = '\0';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to INT_MAX without sign or leading zero; false
// otherwise.
bool ParseNumber(std::string_view text, int& value) {
    if (text.empty() || text[0] == '0') return false;
    long long n = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        // The limit is tested after every digit, so n is at most INT_MAX before the multiplication
        // and cannot overflow a long long, however many digits follow.
        n = n * 10 + (c - '0');
        if (n > INT_MAX) return false;
    }
    value = static_cast<int>(n);
    return true;
}

// Holds a view of the source and a reference to the file name, so both must outlive it. One Reader
// serves one source, since its position, set, quote and seen keys are not reset.
class Reader {
  public:
    Reader(std::string_view source, const std::string& file) : source_(source), file_(file) {}

    bool Read(std::vector<Message>& messages, std::string& error) {
        std::string logical;
        while (NextLine(logical)) {
            if (!Line(logical, messages)) {
                error = file_ + ":" + std::to_string(firstLine_) + ": " + why_;
                return false;
            }
        }
        // NextLine returns false both at the end and on a zero byte; only a non-empty why_ tells
        // the two apart.
        if (!why_.empty()) {
            error = file_ + ":" + std::to_string(firstLine_) + ": " + why_;
            return false;
        }
        return true;
    }

  private:
    // The next logical line, continuations joined; false at the end.
    bool NextLine(std::string& out) {
        out.clear();
        if (pos_ >= source_.size()) return false;
        firstLine_ = lineNo_ + 1;
        for (;;) {
            size_t end = source_.find('\n', pos_);
            std::string_view piece = source_.substr(pos_, end == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : end - pos_);
            pos_ = end == std::string_view::npos ? source_.size() : end + 1;
            ++lineNo_;
            // The carriage return goes before the backslashes are counted, so a continuation also
            // works in a source with "\r\n" line ends.
            if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
            if (piece.find('\0') != std::string_view::npos) {
                why_ = "a zero byte in the source";
                // Reports the physical line holding the byte, not the start of the joined line.
                firstLine_ = lineNo_;
                return false;
            }
            // An odd run of trailing backslashes leaves the last one unescaped: one or three
            // continue the line, two are an escaped backslash and end it. On the last line of the
            // source there is nothing to join, so the backslash stays and Decode refuses it in a
            // text.
            size_t slashes = 0;
            while (slashes < piece.size() && piece[piece.size() - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 1 && pos_ < source_.size()) {
                out += piece.substr(0, piece.size() - 1);
                continue;
            }
            out += piece;
            return true;
        }
    }

    bool Fail(std::string what) {
        why_ = std::move(what);
        return false;
    }

    // Decodes the escapes of text up to the end or, with quoting, up to the
    // closing quote; rest receives what follows that quote.
    bool Decode(std::string_view text, std::string& out, std::string_view* rest) {
        out.clear();
        // Only a quote as the very first character opens quoting; in a text that begins otherwise,
        // later quote characters are ordinary.
        bool quoted = quote_ != kNoQuote && !text.empty() && text[0] == quote_;
        size_t i = quoted ? 1 : 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (quoted && c == quote_) {
                if (rest) *rest = text.substr(i + 1);
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= text.size()) return Fail("a backslash at the end of the text");
            char e = text[i];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = 0, n = 0;
                        // Takes at most three digits, so \1012 gives 'A' (octal 101, 65) followed
                        // by the character '2'.
                        while (n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
                            v = v * 8 + (text[i] - '0');
                            ++i;
                            ++n;
                        }
                        // The digit loop stops one past the last digit and the for loop steps
                        // again, so one step is taken back to keep the next character.
                        --i;
                        if (v == 0 || v > 255) return Fail("an octal escape outside 1 to 255");
                        out += static_cast<char>(v);
                    } else if (quote_ != kNoQuote && e == quote_) {
                        out += e;
                    } else {
                        return Fail(std::string("an unknown escape \\") + e);
                    }
            }
        }
        if (quoted) return Fail("an unterminated quote");
        if (rest) *rest = {};
        return true;
    }

    // The text of a message line: after its separator, decoded; nothing
    // may follow a closing quote but blanks.
    bool Text(std::string_view text, std::string& out) {
        std::string_view rest;
        if (!Decode(text, out, &rest)) return false;
        for (char c : rest)
            if (!IsBlank(c)) return Fail("text after the closing quote");
        return true;
    }

    // Both numbered lines and $key lines end here, so they share one key space: "$key 1_2"
    // collides with message 2 of set 1.
    bool Add(std::vector<Message>& messages, std::string key, std::string text) {
        if (key.size() > static_cast<size_t>(DBT_MAX_KEY)) return Fail("a key longer than 4095 characters");
        // Counts what CatalogueImage puts in a record body: key and text with one end mark each,
        // plus the two bytes of the key length. The two checks must change together.
        if (key.size() + 1 + text.size() + 1 + 2 > static_cast<size_t>(DBT_MAX_BODY))
            return Fail("a text too long for a catalogue record");
        // When the key is already there, emplace leaves the stored line alone, so the error names
        // the first occurrence.
        auto [it, fresh] = seen_.emplace(key, firstLine_);
        if (!fresh) {
            int set, number;
            std::string what = SplitMessageKey(key, set, number)
                                   ? "message " + std::to_string(set) + "/" + std::to_string(number)
                                   : "key " + key;
            return Fail("duplicate " + what + " (first at line " + std::to_string(it->second) + ")");
        }
        messages.push_back(Message{std::move(key), std::move(text), firstLine_});
        return true;
    }

    bool Directive(std::string_view line, std::vector<Message>& messages) {
        size_t end = 1;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        std::string_view word = line.substr(1, end - 1);
        std::string_view arg = line.substr(end);
        while (!arg.empty() && IsBlank(arg.front())) arg.remove_prefix(1);
        if (word.empty()) return true;  // a comment
        if (word == "set") {
            size_t n = 0;
            while (n < arg.size() && !IsBlank(arg[n])) ++n;
            // Only the first word is parsed; whatever follows the number on the line is ignored.
            if (!ParseNumber(arg.substr(0, n), set_))
                return Fail("a bad set number \"" + std::string(arg.substr(0, n)) + "\"");
            return true;
        }
        if (word == "quote") {
            while (!arg.empty() && IsBlank(arg.back())) arg.remove_suffix(1);
            // A backslash cannot be the quote, because Decode could not tell a closing quote from
            // the start of an escape.
            if (arg.size() > 1 || (arg.size() == 1 && arg[0] == '\\'))
                return Fail("$quote takes one character");
            quote_ = arg.empty() ? kNoQuote : arg[0];
            return true;
        }
        if (word == "key") {
            // The name runs to the first blank that no backslash escapes.
            size_t n = 0;
            while (n < arg.size() && !IsBlank(arg[n])) n += arg[n] == '\\' ? 2 : 1;
            // A backslash steps over two characters, so one at the very end carries n past arg:
            // for "a\" n becomes 3 with a size of 2. Without the clamp the substr at n below would
            // throw.
            if (n > arg.size()) n = arg.size();
            std::string name, text;
            if (!Decode(arg.substr(0, n), name, nullptr)) return false;
            if (name.empty()) return Fail("$key without a name");
            std::string_view textPart = arg.substr(n);
            if (!textPart.empty()) textPart.remove_prefix(1);
            if (!Text(textPart, text)) return false;
            return Add(messages, std::move(name), std::move(text));
        }
        return Fail("an unknown directive $" + std::string(word));
    }

    bool Line(std::string_view line, std::vector<Message>& messages) {
        size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) ++start;
        if (start == line.size()) return true;
        // A directive needs its "$" in the first column, while a message number may be indented.
        if (start == 0 && line[0] == '$') return Directive(line, messages);
        if (!IsDigit(line[start])) return Fail("a message line must begin with its number");
        size_t end = start;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        int number = 0;
        if (!ParseNumber(line.substr(start, end - start), number))
            return Fail("a bad message number \"" + std::string(line.substr(start, end - start)) + "\"");
        // ParseNumber never yields 0, so 0 can stand for no set chosen yet.
        if (set_ == 0) return Fail("a message before the first $set");
        std::string text;
        std::string_view textPart = line.substr(end);
        // Drops just one separator; further blanks belong to the text. With the quote set to '"',
        // a second blank before "hi" makes the text unquoted, and its quote marks are kept.
        if (!textPart.empty()) textPart.remove_prefix(1);
        if (!Text(textPart, text)) return false;
        return Add(messages, std::to_string(set_) + "_" + std::to_string(number), std::move(text));
    }

    std::string_view source_;
    const std::string& file_;
    size_t pos_ = 0;
    int lineNo_ = 0;     // physical lines read
    int firstLine_ = 0;  // first physical line of the current logical line
    int set_ = 0;
    char quote_ = kNoQuote;
    std::string why_;
    std::map<std::string, int> seen_;
};

// Escapes text for a quoted source text ('"' as quote) or a $key name.
std::string Escape(std::string_view text, bool name) {
    std::string out;
    // Unsigned, so bytes from 0x80 up do not compare as negative control characters; they are
    // copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f || (name && c == ' ')) {
                    char buf[5];
                    // Always three digits, so a digit that follows is not read as part of the
                    // escape: byte 1 before '2' becomes \0012. A space in a name becomes \040,
                    // since a bare one would end the name.
                    snprintf(buf, sizeof buf, "\\%03o", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

void PutBig16(std::string& out, size_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

}  // namespace

// Messages read before a fault stay in the vector when this returns false, and error is set only
// then.
bool ReadCatalogueSource(std::string_view source, const std::string& file,
                         std::vector<Message>& messages, std::string& error) {
    messages.clear();
    Reader reader(source, file);
    return reader.Read(messages, error);
}

// Splits at the first underscore, so "1_2_3" fails on "2_3", and "01_2" on its leading zero. On
// failure set may already have been changed, as with "5_x".
bool SplitMessageKey(std::string_view key, int& set, int& number) {
    size_t us = key.find('_');
    if (us == std::string_view::npos) return false;
    return ParseNumber(key.substr(0, us), set) && ParseNumber(key.substr(us + 1), number);
}

std::string WriteCatalogueSource(const std::vector<Message>& messages) {
    std::string out = "$quote \"\n";
    int current = 0;
    for (const Message& m : messages) {
        int set = 0, number = 0;
        if (SplitMessageKey(m.key, set, number)) {
            // Compares with the last set written only, so messages from sets 1, 2, 1 give three
            // $set lines and keep their order. A $key line in between leaves the current set in
            // force.
            if (set != current) {
                out += "$set " + std::to_string(set) + "\n";
                current = set;
            }
            out += std::to_string(number) + " \"" + Escape(m.text, false) + "\"\n";
        } else {
            out += "$key " + Escape(m.key, true) + " \"" + Escape(m.text, false) + "\"\n";
        }
    }
    return out;
}

// On failure image keeps the header and the records added so far, so callers must not use it.
bool CatalogueImage(const std::vector<Message>& messages, std::string& image, std::string& error) {
    image.assign(DBT_HEADER_LEN, '\0');
    std::string count = "TVDBAA" + std::to_string(messages.size());
    // Leaves at least one zero byte after the count in the header.
    if (count.size() > DBT_HEADER_LEN - 1) {
        error = "too many messages for one catalogue";
        return false;
    }
    image.replace(0, count.size(), count);
    for (const Message& m : messages) {
        std::string key = m.key + '\0';
        std::string value = m.text + '\0';
        // For key "1_2" and text "Hi" the key takes 4 bytes and the value 3, so body is 9. The
        // body length field does not count itself, and the whole record takes 11 bytes.
        size_t body = 2 + key.size() + value.size();
        if (key.size() - 1 > static_cast<size_t>(DBT_MAX_KEY) || body > static_cast<size_t>(DBT_MAX_BODY)) {
            error = "message " + m.key + " does not fit a catalogue record";
            return false;
        }
        // Key and value are encoded separately, each with its end mark, while the two length
        // fields go out plain.
        velko_db::XorEncode(reinterpret_cast<unsigned char*>(key.data()), key.size());
        velko_db::XorEncode(reinterpret_cast<unsigned char*>(value.data()), value.size());
        PutBig16(image, body);
        PutBig16(image, key.size());
        image += key;
        image += value;
    }
    return true;
}

}  // namespace vcat
