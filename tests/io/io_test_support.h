// Shared by the file-layer tests: a fresh temporary directory per test, and whole-file
// byte access for checking what the layer wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/units.h"
#include "temp_dir.h"

namespace io_test {

using Bytes = std::vector<std::uint8_t>;

// Gives each test its own temporary directory through tmp_, built with the fixture, plus helpers
// that name, write and read whole files inside it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means no directory was made; the assertion stops the test before any file
        // lands relative to the working directory.
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
    }
    // Closes every unit the layer has open, so a unit number left open by one test is free for the
    // next.
    void TearDown() override { io::close_all(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Truncates, so the file holds exactly these bytes even if written before.
    void put_bytes(const std::string& name, const Bytes& bytes) const {
        std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void put_text(const std::string& name, const std::string& text) const {
        std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
        f << text;
    }
    Bytes get_bytes(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string get_text(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    test_common::TempDir tmp_{"qv_io_test"};
    // Set only in SetUp, so path() is usable only after it.
    std::filesystem::path dir_;
};

}  // namespace io_test
