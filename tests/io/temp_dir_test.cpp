// The tests' temporary folders: every folder lies inside the run's root, which only the
// process that made it removes, so that even a test whose process ends through _exit
// leaves nothing in the temporary folder.

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_common::TempDir;
using test_common::TempRoot;

std::vector<fs::path> entries_named(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    return found;
}

TEST(TempDirs, LieInTheRootAndGoWithTheirOwner) {
    const fs::path& root = TempRoot::get().path();
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(TempRoot::get().owned());
    EXPECT_TRUE(fs::equivalent(root.parent_path(), fs::temp_directory_path()));
    fs::path made;
    {
        const TempDir dir{"qv_scoped"};
        made = dir.path();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.parent_path(), root);
        std::ofstream(dir / "file") << "x";
        fs::create_directory(dir / "sub");
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::is_directory(root));
}

// Subtle: in the "threadsafe" style the child runs this test again from its start in a
// new copy of the program, so everything before EXPECT_EXIT runs there too.
TEST(TempDirs, AFolderOfADeathTestChildLiesInTheParentsRoot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path root = TempRoot::get().path();
    ASSERT_FALSE(root.empty());
    EXPECT_EXIT(
        {
            const TempDir dying{"qv_dying_child"};
            std::ofstream(dying / "left") << "x";
            // The child must have found the parent's root rather than made one of its own.
            ::_exit(!dying.path().empty() && !TempRoot::get().owned() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<fs::path> left = entries_named(root, "qv_dying_child_");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::exists(left[0] / "left"));
    EXPECT_TRUE(entries_named(fs::temp_directory_path(), "qv_dying_child_").empty());
}

// A child forked without a new program shares the root object; ending normally, it runs
// the root's destructor, which must leave the parent's root alone.
TEST(TempDirs, AForkedChildThatEndsNormallyLeavesTheRoot) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path root = TempRoot::get().path();
    ASSERT_FALSE(root.empty());
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_directory(root));
}

// The whole chain seen from outside: this program runs the death test above in a
// temporary folder of its own; when it ends, nothing is left there.
TEST(TempDirs, ARunWithADyingChildLeavesNothingBehind) {
    const TempDir tmp{"qv_run_tmp"};
    const TempDir log{"qv_run_log"};
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_FALSE(log.path().empty());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = std::string("env -u ") + test_common::kTempRootVariable + " TMPDIR='" +
                                tmp.path().string() + "' '" + self +
                                "' --gtest_filter=TempDirs.AFolderOfADeathTestChildLiesInTheParentsRoot > '" +
                                (log / "out").string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    std::ifstream in(log / "out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(tmp.path())) << entries_named(tmp.path(), "").front();
}

}  // namespace
