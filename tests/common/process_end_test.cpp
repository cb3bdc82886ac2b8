// Memory that cannot be had ends the process like a file error: what was written before
// is in its file, one diagnostic says what could not be allocated, the status is 127.
//
// Every size asked for here is one that no machine grants (beyond the address range or
// beyond what a size_t holds), so the system refuses at once and nothing is touched.
#include "common/process_end.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/array.h"
#include "io/units.h"
#include "temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a malloc that cannot be satisfied is a sanitizer error unless it
// may return null; the refusal then comes with a warning line ("==pid==WARNING: ...").
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct Exhaustion {
    const char* what;
    std::function<void()> allocate;
    // The diagnostic line, as a regular expression.
    std::string diagnostic;
};

// Opens a text file on a unit, leaves a line in its buffer, then makes the allocation.
void write_then_allocate(const std::string& path, const std::function<void()>& allocate) {
    io::open_unit(20, path, {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
    io::write_line(20, "written before");
    allocate();
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2^28 x 2^28 4-byte values are 2^58 bytes: past any address range, below the largest
// size a vector takes, so the request reaches malloc.
constexpr std::ptrdiff_t k2p28 = std::ptrdiff_t{1} << 28;

TEST(AllocationFailure, EndsWithStatus127AfterFlushingAndOneDiagnostic) {
    const std::vector<Exhaustion> cases = {
        {"array left unset, refused by the system",
         [] { common::Array<float, 2> a(common::for_overwrite, k2p28, k2p28); },
         "could not allocate 288230376151711744 bytes for an array of 268435456 x 268435456 4-byte values"},
        {"array set to zero, refused by the system",
         [] {
             common::Array<double, 3> a;
             a.resize(k2p28, 16, k2p28 / 16);
         },
         "could not allocate 576460752303423488 bytes for an array of 268435456 x 16 x 16777216 8-byte values"},
        // 2^60 8-byte values are 2^63 bytes: more than a vector can hold; never asked for.
        {"array beyond the largest vector", [] { common::Array<double, 1> a(std::ptrdiff_t{1} << 60); },
         "could not allocate 9223372036854775808 bytes for an array of 1152921504606846976 8-byte values"},
        // 2^90 values: the product of the extents does not fit a size_t and must not wrap.
        {"extents whose product overflows",
         [] {
             const std::ptrdiff_t n = std::ptrdiff_t{1} << 30;
             common::Array<float, 3> a(n, n, n);
         },
         "could not allocate more than 18446744073709551615 bytes for an array of 1073741824 x 1073741824 x "
         "1073741824 4-byte values"},
        // Beyond the largest size a vector takes: std::length_error, which nothing catches.
        {"container size beyond its largest",
         []() noexcept { std::vector<double> v(std::size_t{1} << 62); },
         "could not allocate more than [0-9]+ bytes \\(.*\\)"},
    };
    for (const Exhaustion& c : cases) {
        SCOPED_TRACE(c.what);
        const test_common::TempDir dir;
        const std::string path = (dir.path() / "before.txt").string();
        // Lines of the sanitizer's own may come first; the diagnostic is the one line after.
        EXPECT_EXIT(write_then_allocate(path, c.allocate), testing::ExitedWithCode(127),
                    "^(==[^\n]*\n)*common_tests: out of memory: " + c.diagnostic + "\n$");
        EXPECT_EQ(contents(path), "written before\n");
    }
}

TEST(AllocationFailure, FailedOperatorNewEndsTheSameWay) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer a failed operator new is a sanitizer error whatever the options";
#endif
    const test_common::TempDir dir;
    const std::string path = (dir.path() / "before.txt").string();
    EXPECT_EXIT(write_then_allocate(path, [] { std::vector<char>().reserve(std::size_t{1} << 58); }),
                testing::ExitedWithCode(127),
                "^common_tests: out of memory: could not allocate 288230376151711744 bytes\n$");
    EXPECT_EQ(contents(path), "written before\n");
}

TEST(AllocationFailure, ZeroExtentMakesAnEmptyArrayWhateverTheOthers) {
    const std::ptrdiff_t huge = std::ptrdiff_t{1} << 62;
    common::Array<double, 3> a(huge, 0, huge);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.extent(3), huge);
}

}  // namespace
