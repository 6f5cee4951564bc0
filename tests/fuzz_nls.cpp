// Fuzz target of the catalogue's readers of outside text: the language table
// (ParseTransFile, then the language resolved from it) and the catalogue
// tool's source reader (with its round trip through the source form and the
// compiled file). The first byte of an input chooses the reader; the rest is
// the file. Built as a libFuzzer target with clang (.ci/run.d/fuzz-nls.sh)
// and with VELKO_FUZZ_DRIVER as a plain program that feeds it the seed files and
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
namespace {

// The edits of the smoke run, never of the first byte (the reader): a
// character of the two languages inserted, a byte changed, a run erased, or
// a run repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    static const char pieces[] = " \t\r\n#=\\\"$%0123456789_";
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

}  // namespace

// Seeds: tests/fuzz-seeds/nls/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"nls", 0x9E3779B97F4A7C15ull, 8, Edit});
}
#endif
