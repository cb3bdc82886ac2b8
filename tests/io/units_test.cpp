// The unit table and text lines.

#include "io/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("units_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        io::close_all();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(UnitsTest, TextLinesWithCrLfAndMissingLastLf) {
    {
        std::ofstream f(path("a.txt"), std::ios::binary);
        f << "one\r\ntwo\n\nthree";
    }
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);
    std::string line;
    EXPECT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "two");
    EXPECT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "three");
    int st = 0;
    EXPECT_EQ(io::read_line(20, line, &st), io::kEndOfFile);
    EXPECT_EQ(st, io::kEndOfFile);
}

}  // namespace
