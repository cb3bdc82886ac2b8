// A fresh empty folder for one test, removed with its contents when the test ends.
//
// Every folder lies inside one root folder per run of a test program: the program makes
// it as it starts and removes it, with all it holds, when it ends.
//
// Subtle: a death test in the "threadsafe" style runs the test again in a new copy of the
// test program, which builds the fixture (and its TempDir) and then ends through _exit,
// so none of that copy's destructors run.  The copy inherits the environment, finds the
// root there and makes its folders inside it; the folders it leaves go with the root.
// A process forked without a new program (a "fast" death test, a child about to exec)
// shares the root object but not the pid, so it never removes the root either.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_common {

// The environment variable through which a test process hands its root to the processes
// it starts.
inline constexpr const char* kTempRootVariable = "QV_TEST_TEMP_ROOT";

class TempRoot {
public:
    static const TempRoot& get() {
        static const TempRoot root;
        return root;
    }

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    // Whether this process made the root (and removes it when it ends).
    bool owned() const { return owner_ == ::getpid(); }

    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

private:
    TempRoot() {
        std::error_code ec;
        const char* inherited = std::getenv(kTempRootVariable);
        if (inherited != nullptr && std::filesystem::is_directory(inherited, ec)) {
            path_ = inherited;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "qv_tests_XXXXXX").string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        owner_ = ::getpid();
        ::setenv(kTempRootVariable, pattern.c_str(), 1);
    }
    ~TempRoot() {
        std::error_code ec;
        if (owned()) std::filesystem::remove_all(path_, ec);
    }

    std::filesystem::path path_;
    pid_t owner_ = -1;
};

// Made before main, so that every process a test starts already finds the root in the
// environment, even one started before the test made its first folder.
inline const TempRoot& kTempRootAtStart = TempRoot::get();

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qv_test") {
        const std::filesystem::path& root = TempRoot::get().path();
        if (root.empty()) return;
        std::string pattern = (root / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace test_common
