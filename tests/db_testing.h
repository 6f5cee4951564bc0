// db_testing.h - shared pieces of the record database tests: a private tool
// directory that is also the working directory, byte helpers, and a child
// process with a tiny full file system of its own.
#ifndef VELKO_TESTS_DB_TESTING_H
#define VELKO_TESTS_DB_TESTING_H

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "db/dbfile.h"
#include "db/dbm.h"
#include "tests/scratch_dir.h"

namespace dbtest {

using Bytes = std::string;

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// One tagged record as the file holds it.
inline Bytes TaggedRecord(const std::string& key, const std::string& value) {
    Bytes k = key + '\0', v = value;
    velko_db::XorEncode(reinterpret_cast<unsigned char*>(k.data()), k.size());
    velko_db::XorEncode(reinterpret_cast<unsigned char*>(v.data()), v.size());
    size_t l = 2 + k.size() + v.size();
    Bytes out = {static_cast<char>(l >> 8), static_cast<char>(l & 0xFF),
                 static_cast<char>(k.size() >> 8), static_cast<char>(k.size() & 0xFF)};
    return out + k + v;
}

// The prefix followed by the number (built so that g++ 12 sees no overlapping copy).
inline std::string Numbered(const char* prefix, long n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// The 16-byte header of a tagged file of count records.
inline Bytes Header(int count) {
    Bytes h = Numbered("TVDBAA", count);
    h += '\0';
    h.resize(16, '\x5A');
    return h;
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

// Whether a replacement of the database file dbPath ("<dbPath>_new" or a
// writer's own "<dbPath>_new.XXXXXX") is left in its directory.
inline bool ReplacementLeft(const std::string& dbPath) {
    const std::filesystem::path db(dbPath);
    const std::string stem = db.filename().string() + "_new";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(db.parent_path(), ec))
        if (entry.path().filename().string().rfind(stem, 0) == 0) return true;
    return false;
}

// Runs put(writer, i) for i below count in two child processes at once
// (writers 0 and 1), each started only when both are ready. Returns the
// calls that gave success, per writer, as written down by the child.
inline std::vector<std::vector<int>> RunTwoWriters(const std::string& dir, int count,
                                                   const std::function<bool(int, int)>& put) {
    int go[2];
    if (pipe(go) != 0) return {};
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);  // the start: the pipe's end
            {
                std::ofstream ok(dir + "/writer" + std::to_string(writer) + ".ok");
                for (int i = 0; i < count; ++i)
                    if (put(writer, i)) ok << i << "\n";
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    std::vector<std::vector<int>> succeeded(2);
    for (int writer = 0; writer < 2; ++writer) {
        std::ifstream ok(dir + "/writer" + std::to_string(writer) + ".ok");
        for (int i; ok >> i;) succeeded[writer].push_back(i);
    }
    return succeeded;
}

// The key writer stores in its call i of RunTwoWriters.
inline std::string WriterKey(int writer, int i) {
    return "w" + std::to_string(writer) + "_" + std::to_string(i);
}

// Every store of RunTwoWriters reported (all count of them per writer) is in
// the database: get(key) gives the key back as its value, and keys, the
// database's key list as ",k1,k2,", holds them and before keys more.
inline void ExpectEveryStoreKept(const std::vector<std::vector<int>>& succeeded, int count,
                                 size_t before, const std::function<std::string(const char*)>& get,
                                 const std::string& keys) {
    ASSERT_EQ(succeeded.size(), 2u);
    size_t total = before;
    for (int writer = 0; writer < 2; ++writer) {
        EXPECT_EQ(succeeded[writer].size(), static_cast<size_t>(count)) << writer;
        for (int i : succeeded[writer]) {
            std::string key = WriterKey(writer, i);
            EXPECT_EQ(get(key.c_str()), key);
        }
        total += succeeded[writer].size();
    }
    size_t listed = 0;
    for (char c : keys) listed += c == ',' ? 1 : 0;
    EXPECT_EQ(listed - 1, total) << keys;
}

// A private directory that serves as tool directory and working directory,
// so "<tool>/db" and "./db" are the same place. Removed afterwards.
class DbDirTest : public scratch::DirTest {
  protected:
    DbDirTest() : DirTest("velko-db-", {.workingDir = true, .toolPath = &pToolPath}) {}
    std::string DbFile(const std::string& name) const { return dir_ + "/db/" + name + ".vdb"; }
};

// Runs body in a child process whose private mount namespace has a 128 KiB
// tmpfs at mountPoint; the child's exit status is body's result (0 passes).
// Returns -1 when no private mount namespace can be made here.
inline int RunOnTinyFileSystem(const std::string& mountPoint, const std::function<int()>& body) {
    std::filesystem::create_directories(mountPoint);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(200);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(200);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=128k") != 0) _exit(200);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

// Fills the file system holding dir until no byte more fits.
inline void FillFileSystem(const std::string& dir) {
    FILE* fp = fopen((dir + "/filler").c_str(), "wb");
    if (!fp) return;
    setvbuf(fp, nullptr, _IONBF, 0);
    static const char block[4096] = {};
    while (fwrite(block, 1, sizeof block, fp) == sizeof block) {
    }
    while (fwrite(block, 1, 1, fp) == 1) {
    }
    fclose(fp);
}

}  // namespace dbtest

#endif
