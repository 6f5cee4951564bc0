// Catalogue sources: reading, refusals with their line, the source form
// written back, and the catalogue file's bytes as the library reads them.
#include "tools/catsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/nls.h"
#include "tests/db_testing.h"

namespace {

using vcat::Message;

// A refusal is reported as a failure with its error text, but the test goes on with whatever was
// read. Callers that index the result therefore check its size first.
std::vector<Message> Read(const std::string& source) {
    std::vector<Message> messages;
    std::string error;
    EXPECT_TRUE(vcat::ReadCatalogueSource(source, "t.msg", messages, error)) << error;
    return messages;
}

TEST(VcatSource, ReadsSetsQuotesEscapesAndContinuations) {
    // The C++ literal doubles each backslash, so \\101 reaches the reader as \101, octal for 65,
    // the letter A. The blanks after a closing quote are dropped, while the blank that ends the
    // unquoted continuation line stays in the text.
    auto m = Read(
        "$ a comment\n"
        "$set 25\n"
        "1000 Press <Return> to continue\n"
        "1001 \\nPress <Return> \\\n"
        "to continue \n"
        "\n"
        "$quote \"\n"
        "1002 \"\\n'%c' is \\\"bad\\\"\\t\\101\"  \n"
        "1003 unquoted \"text\"\r\n"
        "$set 30 the set of messages with values\n"
        "22\tHelp for %s\n"
        "44\n"
        "$quote\n"
        "$key printing \"x\"\n"
        "$key a\\040b\\\\c y\n");
    // A numbered message gets the key set_number, a $key message just its name with the escapes
    // resolved: a\040b\\c becomes "a b\c". A bare $quote turns quoting off, so "x" keeps its quote
    // marks. Message 44 has no text and is still a message, with an empty one.
    std::vector<std::pair<std::string, std::string>> want = {
        {"25_1000", "Press <Return> to continue"},
        {"25_1001", "\nPress <Return> to continue "},
        {"25_1002", "\n'%c' is \"bad\"\tA"},
        {"25_1003", "unquoted \"text\""},
        {"30_22", "Help for %s"},
        {"30_44", ""},
        {"printing", "\"x\""},
        {"a b\\c", "y"},
    };
    ASSERT_EQ(m.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(m[i].key, want[i].first);
        EXPECT_EQ(m[i].text, want[i].second) << m[i].key;
    }
    EXPECT_EQ(m[0].line, 3);
    EXPECT_EQ(m[1].line, 4);
    EXPECT_EQ(m[2].line, 8);
}

TEST(VcatSource, RefusesFaultsWithTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"$set 25\n1 a\n\n1 b\n", "t.msg:4: duplicate message 25/1 (first at line 2)"},
        {"$key k a\n$key k b\n", "t.msg:2: duplicate key k (first at line 1)"},
        {"$set 25\n$set 26\n$set 25\n7 x\n$set 25\n7 y\n", "t.msg:6: duplicate message 25/7"},
        {"1 x\n", "t.msg:1: a message before the first $set"},
        {"$set 0\n", "t.msg:1: a bad set number \"0\""},
        {"$set -3\n", "t.msg:1: a bad set number \"-3\""},
        {"$set 2147483648\n", "t.msg:1: a bad set number"},
        {"$set\n", "t.msg:1: a bad set number \"\""},
        {"$set 1\n01 x\n", "t.msg:2: a bad message number \"01\""},
        {"$set 1\n12a x\n", "t.msg:2: a bad message number \"12a\""},
        {"$set 1\nx 12\n", "t.msg:2: a message line must begin with its number"},
        {"$quote \"\n$set 1\n1 \"abc\n", "t.msg:3: an unterminated quote"},
        {"$quote \"\n$set 1\n1 \"abc\\\"\n", "t.msg:3: an unterminated quote"},
        {"$quote \"\n$set 1\n\n1 \"a\\\nb\n", "t.msg:4: an unterminated quote"},
        {"$quote \"\n$set 1\n1 \"a\" b\n", "t.msg:3: text after the closing quote"},
        {"$set 1\n1 a\\qb\n", "t.msg:2: an unknown escape \\q"},
        {"$set 1\n1 a\\000\n", "t.msg:2: an octal escape outside 1 to 255"},
        {"$set 1\n1 a\\\\\\", "t.msg:2: a backslash at the end of the text"},
        {"$sets 1\n", "t.msg:1: an unknown directive $sets"},
        {"$quote ab\n", "t.msg:1: $quote takes one character"},
        {"$key\n", "t.msg:1: $key without a name"},
    };
    for (const Case& c : cases) {
        std::vector<Message> messages;
        std::string error;
        EXPECT_FALSE(vcat::ReadCatalogueSource(c.source, "t.msg", messages, error)) << c.source;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " gave " << error;
    }
    std::vector<Message> messages;
    std::string error;
    // The length is given because a plain C string would end at the zero byte. 16 counts up to and
    // including the c after it, without the last newline.
    EXPECT_FALSE(vcat::ReadCatalogueSource(std::string("$set 1\n1 a\n2 b\0c\n", 16), "t.msg",
                                           messages, error));
    EXPECT_EQ(error, "t.msg:3: a zero byte in the source");
    // The error string still holds the previous refusal, and the exact comparison below shows that
    // it is replaced, not added to.
    std::string big = "$set 1\n1 " + std::string(DBT_MAX_BODY, 'x') + "\n";
    EXPECT_FALSE(vcat::ReadCatalogueSource(big, "t.msg", messages, error));
    EXPECT_EQ(error, "t.msg:2: a text too long for a catalogue record");
}

TEST(VcatSource, DumpedSourceCompilesToTheSameBytes) {
    // Keys and texts that need care on the way back: 25_007 cannot be a message line, since a
    // number with a leading zero is refused, and "$set 9" inside a text must not act as a
    // directive. Set 25 returns after set 30, and the order has to survive because the results are
    // compared by index.
    std::vector<Message> messages = {
        {"25_1", "plain", 0},
        {"25_2", " leading and trailing blanks ", 0},
        {"30_22", "quote \" backslash \\ tab \t line\nend", 0},
        {"25_3", "\x01\x1f\x7f bytes \xc3\xa9 and $set 9", 0},
        {"help", "key of its own", 0},
        {"25_007", "a key the library would not write", 0},
        {"odd key\\\"x", "", 0},
        {"25_4", "back in set 25", 0},
    };
    std::string image, error;
    ASSERT_TRUE(vcat::CatalogueImage(messages, image, error)) << error;
    std::string source = vcat::WriteCatalogueSource(messages);
    std::vector<Message> back = Read(source);
    ASSERT_EQ(back.size(), messages.size()) << source;
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(back[i].key, messages[i].key) << source;
        EXPECT_EQ(back[i].text, messages[i].text) << source;
    }
    std::string again;
    ASSERT_TRUE(vcat::CatalogueImage(back, again, error));
    EXPECT_EQ(again, image);
}

class VcatImage : public dbtest::DbDirTest {};

TEST_F(VcatImage, TheLibraryReadsACompiledCatalogue) {
    auto messages = Read("$set 25\n1000 Press <Return> to continue\n1003 Between %i and %i\n");
    std::string image, error;
    ASSERT_TRUE(vcat::CatalogueImage(messages, image, error));
    // Seven signature characters and nine zero bytes make up the 16. The explicit length keeps the
    // zeros in the string.
    EXPECT_EQ(image.substr(0, 16), std::string("TVDBAA2\0\0\0\0\0\0\0\0\0", 16));
    // The relative path and dir_ below must name the same place, so the test depends on running
    // with dir_ as its current directory.
    mkdir("db", 0777);
    mkdir("db/en_US", 0777);
    dbtest::WriteBytes(dir_ + "/db/en_US/CoreString.vdb", image);
    DbTHandle* h = NlsOpenDB("CoreString", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->iKind, DBT_KIND_TAGGED);
    EXPECT_EQ(h->lRecCount, 2);
    Nlssprintf(NlsBuf, h, 25, 1003, 1, 9);
    EXPECT_STREQ(NlsBuf, "Between 1 and 9");
    // "Press <Return> to continue" has 26 characters; the record also holds the terminating zero.
    EXPECT_EQ(DbmTGetRecordSize(h, "25_1000"), 27);
    DbTClose(h);
    NlsReset();
}

}  // namespace
