// test_files.h - small file and pool helpers shared by the library's tests.
//
// Everything here is for tests only: plain std::string in and out, no error
// handling beyond what a failing assertion would show anyway.
#ifndef VELKO_TESTS_TEST_FILES_H
#define VELKO_TESTS_TEST_FILES_H

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "memory/pool.h"

namespace testfiles {

// The whole content of a file, "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes (replaces) a file with the given content.
inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Writes a file and then gives it the mode.
inline void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
    WriteFile(path, content);
    chmod(path.c_str(), mode);
}

// Whether anything, a dangling link too, is at the path.
inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A pool text copied and released in one go; "<none>" for none.
inline std::string Take(char* text) {
    std::string copy = text ? text : "<none>";
    PutMem(text);
    return copy;
}

}  // namespace testfiles

#endif
