// Fuzz target of the catalogue's readers of outside text: the language table
// (ParseTransFile, then the language resolved from it) and the catalogue
// tool's source reader (with its round trip through the source form and the
// compiled file). The first byte of an input chooses the reader; the rest is
// the file. Built as a libFuzzer target with clang (.ci/run.d/fuzz-nls.sh)
// and with VELKO_FUZZ_DRIVER as a plain program that feeds it fixed seeds and
// pseudo-random mutations of them, for compilers without libFuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db/dbt.h"
#include "memory/pool.h"
#include "nls/nls.h"
#include "commands/fsutil.h"
#include "tests/fuzz_common.h"
#include "tools/catsource.h"

namespace {

using fuzzcommon::Broken;
using fuzzcommon::WorkDir;

void WriteFile(const std::string& path, const std::string& bytes) {
    fuzzcommon::WriteFile(path, bytes.data(), bytes.size());
}

// The language table: the normalised text keeps its limit and its form, and
// the language resolved from it is one word.
void CheckTransConf(const std::string& file) {
    pToolPath = const_cast<char*>(WorkDir().c_str());
    WriteFile(WorkDir() + "/trans.conf", file);
    char* table = ParseTransFile("trans.conf");
    if (table) {
        size_t len = strlen(table);
        if (len > NLS_TABLE_MAX) Broken("table past its limit");
        if (strpbrk(table, "\t\r")) Broken("white space other than blanks and line ends");
        if (strstr(table, "  ") || strstr(table, "\n ")) Broken("words not separated once");
        if (len && table[len - 1] != ' ' && table[len - 1] != '\n') Broken("table without its end");
        PutMem(table);
    }
    // LANG: the first line of the file, at most 64 bytes.
    std::string lang = file.substr(0, std::min(file.find('\n'), size_t{64}));
    lang.resize(strnlen(lang.c_str(), lang.size()));
    setenv("LANG", lang.c_str(), 1);
    NlsReset();
    const char* chosen = GetDesiredNLSLang();
    size_t n = strlen(chosen);
    if (n == 0 || n > 127 || strpbrk(chosen, " \t\r\n")) Broken("the language is not one word");
    NlsReset();
    DbTClose(pDrvCoreDB);
    pDrvCoreDB = nullptr;
}

// The source reader: what it reads writes back to the same messages and
// compiles to a file the library reads back with the same texts.
void CheckSource(const std::string& source) {
    std::vector<vcat::Message> messages, again;
    std::string error;
    if (!vcat::ReadCatalogueSource(source, "f.msg", messages, error)) {
        if (error.rfind("f.msg:", 0) != 0) Broken("a refusal without its file and line");
        return;
    }
    std::string written = vcat::WriteCatalogueSource(messages);
    if (!vcat::ReadCatalogueSource(written, "w.msg", again, error)) Broken("written source refused");
    if (again.size() != messages.size()) Broken("round trip lost messages");
    for (size_t i = 0; i < messages.size(); ++i)
        if (again[i].key != messages[i].key || again[i].text != messages[i].text)
            Broken("round trip changed a message");
    std::string image;
    if (!vcat::CatalogueImage(messages, image, error)) return;
    std::string path = WorkDir() + "/c.vdb";
    WriteFile(path, image);
    DbTHandle* h = DbTOpen(path.c_str(), DBT_NO_REFRESH);
    if (!h) Broken("no handle");
    for (const vcat::Message& m : messages) {
        int size = DbmTGetRecordSize(h, m.key.c_str());
        std::string value(static_cast<size_t>(size), '\0');
        if (size > 0) DbmTGetRecord(h, m.key.c_str(), value.data());
        if (size != static_cast<int>(m.text.size() + 1) || value.compare(0, m.text.size(), m.text))
            Broken("compiled file reads back another text");
    }
    DbTClose(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        CheckSource(rest);
    else
        CheckTransConf(rest);
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
// Seeds: a language table and a catalogue source, then mutations of them.
int main(int argc, char** argv) {
    const std::string seeds[] = {
        std::string("\0fr\nDefault en_US\nfr_FR = fr fr_FR # French\n\rde_DE\t= de\n", 52),
        "\x01$ comment\n$quote \"\n$set 25\n1000 \"Press \\\"Return\\\"\\n\"\n1001 cont\\\n"
        "inued\n$key help \\101b\\tc\n$set 30\n22 %s Help\n",
        std::string("\0Default", 8),
        "\x01$set 1\n1 \"unterminated\n",
    };
    long rounds = argc > 1 ? atol(argv[1]) : 3000;
    fuzzcommon::Xorshift next(0x9E3779B97F4A7C15ull);
    for (const std::string& s : seeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    const char pieces[] = " \t\r\n#=\\\"$%0123456789_";
    for (long i = 0; i < rounds; ++i) {
        std::string s = seeds[next() % 4];
        for (int m = static_cast<int>(next() % 8); m >= 0; --m) {
            size_t at = s.size() > 1 ? 1 + next() % (s.size() - 1) : s.size();
            switch (next() % 4) {
                case 0:
                    s.insert(at, 1, pieces[next() % (sizeof pieces - 1)]);
                    break;
                case 1:
                    if (at < s.size()) s[at] = static_cast<char>(next());
                    break;
                case 2:
                    if (at < s.size()) s.erase(at, 1 + next() % 4);
                    break;
                default:
                    s.insert(at, s.substr(at, next() % 16));
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    printf("fuzz_nls: %ld inputs, no fault\n", rounds);
    return 0;
}
#endif
