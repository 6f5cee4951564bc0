// test_standins.h - stand-in commands for the library's tests.
//
// A test points a command table entry at a script of its own (or leaves the
// entry unresolved) for as long as it needs, and gets the table back as it
// was afterwards. Tests only.
#ifndef VELKO_TESTS_TEST_STANDINS_H
#define VELKO_TESTS_TEST_STANDINS_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "memory/pool.h"
#include "support/strings.h"
#include "tests/test_files.h"

namespace testfiles {

class StandIns {
  public:
    StandIns() = default;
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    ~StandIns() { Restore(); }

    // Entry index runs the shell script as dir/bin/name.
    void Use(const std::string& dir, int index, const std::string& name,
             const std::string& script) {
        const std::string bin = dir + "/bin";
        std::filesystem::create_directories(bin);
        WriteFile(bin + "/" + name, "#!/bin/sh\n" + script, 0755);
        saved_.push_back({index, ComList[index].directory});
        ComList[index].directory = SaveStr_(bin.c_str());
    }

    // Entry index has no directory, as if the command were not installed.
    void Unresolve(int index) {
        saved_.push_back({index, ComList[index].directory});
        ComList[index].directory = nullptr;
    }

    // Every changed entry gets its own directory back.
    void Restore() {
        for (auto& [index, directory] : saved_) {
            if (ComList[index].directory != directory) PutMem(ComList[index].directory);
            ComList[index].directory = directory;
        }
        saved_.clear();
    }

  private:
    std::vector<std::pair<int, char*>> saved_;  // entry and its own directory
};

}  // namespace testfiles

#endif
