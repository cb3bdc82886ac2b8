// Record files: framing in both byte orders, the read rules at the edges, writing with
// truncation, and sub-record chains (with a small threshold).

#include "io/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/units.h"
#include "io_test_support.h"

namespace {

using io::Action;
using io::ByteOrder;
using io::FileStatus;
using io::Form;
using io_test::Bytes;

constexpr std::uint32_t kTop = 0x80000000u;

void append_uint(Bytes& out, std::uint64_t v, int width, bool big) {
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (big ? width - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Values and lengths laid out by hand, in either byte order.
struct Builder {
    explicit Builder(bool big_endian) : big(big_endian) {}
    bool big;
    Bytes bytes;
    Builder& len(std::uint32_t v) {
        append_uint(bytes, v, 4, big);
        return *this;
    }
    Builder& f32(float v) {
        append_uint(bytes, std::bit_cast<std::uint32_t>(v), 4, big);
        return *this;
    }
    Builder& f64(double v) {
        append_uint(bytes, std::bit_cast<std::uint64_t>(v), 8, big);
        return *this;
    }
    Builder& i32(std::int32_t v) {
        append_uint(bytes, static_cast<std::uint32_t>(v), 4, big);
        return *this;
    }
    Builder& raw(const Bytes& b, std::size_t from, std::size_t to) {
        bytes.insert(bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        return *this;
    }
    Builder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A whole record of 4-byte reals.
    Builder& record(const std::vector<float>& values) {
        len(static_cast<std::uint32_t>(4 * values.size()));
        for (float v : values) f32(v);
        return len(static_cast<std::uint32_t>(4 * values.size()));
    }
};

std::vector<float> iota_floats(std::size_t n, float first) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class RecordFileTest : public io_test::TempDirTest {
protected:
    void TearDown() override {
        io::set_subrecord_threshold_for_testing(io::kSubrecordThreshold);
        TempDirTest::TearDown();
    }
    void open(int unit, const std::string& name, FileStatus status, Action action, ByteOrder order) {
        ASSERT_EQ(io::open_unit(unit, path(name), {status, action, Form::Record, order}), 0);
    }
    // Opens a file laid out by hand for reading on unit 30.
    void open_bytes(const Bytes& bytes, ByteOrder order) {
        put_bytes("r.bin", bytes);
        open(30, "r.bin", FileStatus::Old, Action::Read, order);
    }
    int read_floats(std::vector<float>& values) {
        int st = 0;
        const io::ReadItem item = io::read_into(std::span<float>(values));
        io::read_record(30, std::span<const io::ReadItem>(&item, 1), &st);
        return st;
    }
    int skip() {
        int st = 0;
        io::skip_record(30, &st);
        return st;
    }
    void write_floats(int unit, const std::vector<float>& values) {
        const io::WriteItem item = io::write_from(std::span<const float>(values));
        ASSERT_EQ(io::write_record(unit, std::span<const io::WriteItem>(&item, 1)), 0);
    }
};

// ---- The 12-byte example: one 4-byte real 1.0 ---------------------------------------

struct OrderCase {
    ByteOrder order;
    Bytes bytes;
};

class TwelveByteRecordTest : public RecordFileTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TwelveByteRecordTest, WrittenByteForByte) {
    open(31, "w.bin", FileStatus::New, Action::Write, GetParam().order);
    write_floats(31, {1.0f});
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), GetParam().bytes);
}

TEST_P(TwelveByteRecordTest, ReadBack) {
    open_bytes(GetParam().bytes, GetParam().order);
    std::vector<float> v{0.0f};
    EXPECT_EQ(read_floats(v), 0);
    EXPECT_EQ(v[0], 1.0f);
}

const Bytes kBig1 = {0x00, 0x00, 0x00, 0x04, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};
const Bytes kLittle1 = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x04, 0x00, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(Orders, TwelveByteRecordTest,
                         ::testing::Values(OrderCase{ByteOrder::Big, kBig1}, OrderCase{ByteOrder::Little, kLittle1},
                                           OrderCase{ByteOrder::Native,
                                                     std::endian::native == std::endian::big ? kBig1 : kLittle1}),
                         [](const auto& info) {
                             switch (info.param.order) {
                                 case ByteOrder::Big: return std::string("Big");
                                 case ByteOrder::Little: return std::string("Little");
                                 default: return std::string("Native");
                             }
                         });

TEST_F(RecordFileTest, TheOtherByteOrderMisreadsTheLength) {
    // 00 00 00 04 read little-endian announces 64 MiB: the value is taken, then the file
    // ends inside the rest of the record.
    open_bytes(kBig1, ByteOrder::Little);
    std::vector<float> v{7.0f};
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
}

// ---- Reads: from the front, the rest skipped ----------------------------------------

TEST_F(RecordFileTest, ShortAndFullReadsOfA40ByteRecord) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big" : "little");
        const ByteOrder order = big ? ByteOrder::Big : ByteOrder::Little;
        open_bytes(Builder{big}.record(iota_floats(10, 1.0f)).record({99.0f}).record(iota_floats(10, 11.0f)).bytes,
                   order);
        std::vector<float> ten(10, 0.0f);
        EXPECT_EQ(read_floats(ten), 0);
        EXPECT_EQ(ten, iota_floats(10, 1.0f));
        std::vector<float> one{0.0f};
        EXPECT_EQ(read_floats(one), 0);
        EXPECT_EQ(one[0], 99.0f);
        std::vector<float> five(5, 0.0f);
        EXPECT_EQ(read_floats(five), 0);
        EXPECT_EQ(five, iota_floats(5, 11.0f));
        EXPECT_EQ(read_floats(one), io::kEndOfFile);  // the rest of the last record was skipped
        io::close_unit(30);
    }
}

TEST_F(RecordFileTest, TooShortRecordGives219StoresNothingOfThatItemAndMovesOn) {
    open_bytes(Builder{true}.record(iota_floats(10, 1.0f)).record({42.0f}).bytes, ByteOrder::Big);
    float first = -1.0f;
    std::vector<float> eleven(11, -7.0f);
    const io::ReadItem items[] = {io::read_into(first), io::read_into(std::span<float>(eleven))};
    int st = 0;
    EXPECT_EQ(io::read_record(30, items, &st), io::kRecordTooShort);
    EXPECT_EQ(st, io::kRecordTooShort);
    EXPECT_EQ(first, 1.0f);                         // the item before keeps its value
    EXPECT_EQ(eleven, std::vector<float>(11, -7.0f));  // nothing of the faulty item
    std::vector<float> next{0.0f};
    EXPECT_EQ(read_floats(next), 0);
    EXPECT_EQ(next[0], 42.0f);
}

TEST_F(RecordFileTest, ElevenValuesFromA40ByteRecordLeaveTheArrayUnchanged) {
    open_bytes(Builder{false}.record(iota_floats(10, 1.0f)).record({5.0f}).bytes, ByteOrder::Little);
    std::vector<float> eleven(11, 0.5f);
    EXPECT_EQ(read_floats(eleven), io::kRecordTooShort);
    EXPECT_EQ(eleven, std::vector<float>(11, 0.5f));
    std::vector<float> one{0.0f};
    EXPECT_EQ(read_floats(one), 0);
    EXPECT_EQ(one[0], 5.0f);
}

TEST_F(RecordFileTest, EndOfFileRepeatsUntilRewind) {
    open_bytes(Builder{true}.record({3.0f}).bytes, ByteOrder::Big);
    std::vector<float> v{0.0f};
    EXPECT_EQ(read_floats(v), 0);
    v[0] = 8.0f;
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    EXPECT_EQ(skip(), io::kEndOfFile);
    EXPECT_EQ(v[0], 8.0f);
    // Even a record added behind the end meanwhile is not read before a rewind.
    {
        const Bytes more = Builder{true}.record({4.0f}).bytes;
        std::ofstream f(path("r.bin"), std::ios::binary | std::ios::app);
        f.write(reinterpret_cast<const char*>(more.data()), static_cast<std::streamsize>(more.size()));
    }
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    io::rewind_unit(30);
    EXPECT_EQ(read_floats(v), 0);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(read_floats(v), 0);
    EXPECT_EQ(v[0], 4.0f);
}

TEST_F(RecordFileTest, EmptyRecords) {
    open_bytes(Builder{true}.len(0).len(0).len(0).len(0).len(0).len(0).record({6.0f}).bytes, ByteOrder::Big);
    EXPECT_EQ(skip(), 0);
    std::vector<float> one{2.0f};
    EXPECT_EQ(read_floats(one), io::kRecordTooShort);
    EXPECT_EQ(one[0], 2.0f);
    std::vector<float> none;
    EXPECT_EQ(read_floats(none), 0);
    EXPECT_EQ(read_floats(none), 0);  // a read of no values passes over any record
    EXPECT_EQ(read_floats(none), io::kEndOfFile);
}

TEST_F(RecordFileTest, TrailingLengthIsNeverCompared) {
    Builder b{false};
    b.len(8).f32(1.0f).f32(2.0f).len(999);  // wrong trailing length
    b.record({3.0f});
    open_bytes(b.bytes, ByteOrder::Little);
    std::vector<float> two(2);
    EXPECT_EQ(read_floats(two), 0);
    EXPECT_EQ(two, (std::vector<float>{1.0f, 2.0f}));
    std::vector<float> one(1);
    EXPECT_EQ(read_floats(one), 0);
    EXPECT_EQ(one[0], 3.0f);
}

TEST_F(RecordFileTest, EightByteValuesFiveFromA40ByteRecord) {
    const double values[] = {1.5, -2.0, 0.1, 1e300, -0.0};
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big" : "little");
        Builder b{big};
        b.len(40);
        for (double v : values) b.f64(v);
        b.len(40);
        open_bytes(b.bytes, big ? ByteOrder::Big : ByteOrder::Little);
        std::array<double, 5> got{};
        const io::ReadItem item = io::read_into(std::span<double>(got));
        EXPECT_EQ(io::read_record(30, std::span<const io::ReadItem>(&item, 1)), 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(values[i]));
        io::close_unit(30);
    }
}

// Hands `bytes` to whoever opens the named pipe `path` for reading, from a thread of its
// own: a unit that cannot seek, read as the data arrive.
class PipeFeeder {
public:
    PipeFeeder(const std::string& path, Bytes bytes) : path_(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        made_ = true;
        thread_ = std::thread([this, data = std::move(bytes)] {
            // Subtle: with SIGPIPE blocked, a reader that stops early makes the write fail
            // instead of ending the test program.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            for (std::size_t done = 0; fd >= 0 && done < data.size();) {
                const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
                if (n <= 0 && errno != EINTR) break;
                if (n > 0) done += static_cast<std::size_t>(n);
            }
            if (fd >= 0) ::close(fd);
            done_ = true;
        });
    }
    ~PipeFeeder() {
        if (!made_) return;
        // Takes what the reader left, so that the writer always gets to its end.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char sink[4096];
        while (!done_) {
            if (fd < 0 || ::read(fd, sink, sizeof sink) <= 0) std::this_thread::yield();
        }
        thread_.join();
        if (fd >= 0) ::close(fd);
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A last record larger than the reader's read-ahead buffer that ends exactly where the
// file ends: passing over it or reading from its front succeeds, and only the next
// operation meets the end.
struct BigLastCase {
    const char* name;
    bool pipe;
    int asked;  // values read from the record; -1: the record is skipped
};

void PrintTo(const BigLastCase& c, std::ostream* os) { *os << c.name; }

class BigLastRecordTest : public RecordFileTest, public ::testing::WithParamInterface<BigLastCase> {};

TEST_P(BigLastRecordTest, OnlyTheNextOperationMeetsTheEnd) {
    const BigLastCase& c = GetParam();
    const std::vector<float> big = iota_floats(100000, -3.0f);  // 400000 data bytes
    const Bytes bytes = Builder{true}.record({1.0f}).record(big).bytes;
    for (bool next_is_skip : {false, true}) {
        SCOPED_TRACE(next_is_skip ? "then a skip" : "then a read");
        std::optional<PipeFeeder> feeder;
        if (c.pipe) {
            std::filesystem::remove(path("r.pipe"));
            feeder.emplace(path("r.pipe"), bytes);
            ASSERT_TRUE(feeder->made());
            open(30, "r.pipe", FileStatus::Old, Action::Read, ByteOrder::Big);
        } else {
            open_bytes(bytes, ByteOrder::Big);
        }
        std::vector<float> first(1);
        ASSERT_EQ(read_floats(first), 0);
        EXPECT_EQ(first[0], 1.0f);
        if (c.asked < 0) {
            EXPECT_EQ(skip(), 0);
        } else {
            std::vector<float> front(static_cast<std::size_t>(c.asked), 0.0f);
            EXPECT_EQ(read_floats(front), 0);
            EXPECT_TRUE(std::equal(front.begin(), front.end(), big.begin()));
        }
        std::vector<float> after(1, 7.0f);
        EXPECT_EQ(next_is_skip ? skip() : read_floats(after), io::kEndOfFile);
        EXPECT_EQ(after[0], 7.0f);
        io::close_unit(30);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, BigLastRecordTest,
                         ::testing::Values(BigLastCase{"FileSkipped", false, -1},
                                           BigLastCase{"FileFirstValues", false, 3},
                                           BigLastCase{"FileWhole", false, 100000},
                                           BigLastCase{"PipeSkipped", true, -1},
                                           BigLastCase{"PipeFirstValues", true, 3},
                                           BigLastCase{"PipeWhole", true, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that ends at each place inside its second record.
struct CutCase {
    const char* where;
    std::size_t keep;  // bytes of the second record (12 data bytes) left in the file
    int values;        // how many values the read asks for
};

class CutFileTest : public RecordFileTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFileTest, EndingInsideARecordGivesEndOfFile) {
    const CutCase& c = GetParam();
    Bytes bytes = Builder{true}.record({1.0f}).bytes;
    const Bytes second = Builder{true}.record({2.0f, 3.0f, 4.0f}).bytes;
    bytes.insert(bytes.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(c.keep));
    open_bytes(bytes, ByteOrder::Big);
    std::vector<float> v(static_cast<std::size_t>(c.values), 0.0f);
    std::vector<float> first(1);
    ASSERT_EQ(read_floats(first), 0);
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    EXPECT_EQ(skip(), io::kEndOfFile);
}

TEST_P(CutFileTest, SkipMeetsTheSameEnd) {
    const CutCase& c = GetParam();
    Bytes bytes = Builder{true}.record({2.0f, 3.0f, 4.0f}).bytes;
    bytes.resize(c.keep);
    open_bytes(bytes, ByteOrder::Big);
    EXPECT_EQ(skip(), io::kEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(Places, CutFileTest,
                         ::testing::Values(CutCase{"inside leading length", 2, 1},
                                           CutCase{"inside the data read", 6, 3},
                                           CutCase{"inside the data not asked for", 9, 1},
                                           CutCase{"before the trailing length", 16, 3},
                                           CutCase{"inside the trailing length", 18, 3}),
                         [](const auto& info) {
                             std::string name = info.param.where;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(RecordFileTest, ValuesReadBeforeTheEndInsideDataStay) {
    Bytes bytes = Builder{false}.record({2.0f, 3.0f, 4.0f}).bytes;
    bytes.resize(4 + 8 + 2);  // two whole values, then half of the third
    open_bytes(bytes, ByteOrder::Little);
    std::vector<float> v(3, -1.0f);
    EXPECT_EQ(read_floats(v), io::kEndOfFile);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 3.0f);
}

// Only whole values reach the caller's array when the file ends inside the data: the
// value the end cuts through keeps what the array held.
TEST_F(RecordFileTest, AFileEndingInsideTheDataChangesOnlyTheWholeValuesBeforeIt) {
    // No zero byte in any value, so a partly copied value would show.
    const std::vector<float> values{1.1f, -2.3f, 3.7f};
    const float untouched = -7.0f;
    for (bool big : {true, false}) {
        for (std::size_t data_bytes = 0; data_bytes <= 12; ++data_bytes) {
            SCOPED_TRACE(std::string(big ? "big" : "little") + ", data bytes " + std::to_string(data_bytes));
            Bytes bytes = Builder{big}.record(values).bytes;
            bytes.resize(4 + data_bytes);  // the trailing length is always missing
            open_bytes(bytes, big ? ByteOrder::Big : ByteOrder::Little);
            std::vector<float> v(3, untouched);
            EXPECT_EQ(read_floats(v), io::kEndOfFile);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(v[k], k < data_bytes / 4 ? values[k] : untouched) << "value " << k + 1;
            EXPECT_EQ(read_floats(v), io::kEndOfFile);
            io::close_unit(30);
        }
    }
}

TEST_F(RecordFileTest, AValueStraddlingTwoSubRecordsIsKeptWholeWhenTheFileEndsBetween) {
    // Two doubles in a chain cut after 10 data bytes: the second straddles the pieces.
    Bytes data;
    append_uint(data, std::bit_cast<std::uint64_t>(1.1), 8, true);
    append_uint(data, std::bit_cast<std::uint64_t>(-2.3), 8, true);
    Builder b{true};
    b.len(10 | kTop).raw(data, 0, 10).len(10);
    const std::size_t first_piece = b.bytes.size();
    b.len(6).raw(data, 10, 16).len(6 | kTop);
    const Bytes whole = b.bytes;
    // The file ends after the first piece, inside the next leading length, right after it,
    // and inside the second piece's data.
    for (std::size_t end : {first_piece, first_piece + 2, first_piece + 4, first_piece + 7}) {
        SCOPED_TRACE(end);
        open_bytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)), ByteOrder::Big);
        std::array<double, 2> v{-7.0, -7.0};
        const io::ReadItem item = io::read_into(std::span<double>(v));
        int st = 0;
        EXPECT_EQ(io::read_record(30, std::span<const io::ReadItem>(&item, 1), &st), io::kEndOfFile);
        EXPECT_EQ(v[0], 1.1);
        EXPECT_EQ(v[1], -7.0);
        io::close_unit(30);
    }
    open_bytes(whole, ByteOrder::Big);
    std::array<double, 2> v{};
    const io::ReadItem item = io::read_into(std::span<double>(v));
    EXPECT_EQ(io::read_record(30, std::span<const io::ReadItem>(&item, 1)), 0);
    EXPECT_EQ(v, (std::array<double, 2>{1.1, -2.3}));
}

// ---- Writes -------------------------------------------------------------------------

TEST_F(RecordFileTest, MixedItemsAreWrittenBackToBackEachInItsWidth) {
    open(31, "w.bin", FileStatus::New, Action::ReadWrite, ByteOrder::Big);
    const std::int32_t n = -2;
    const char tag[4] = {'A', 'b', 'c', 'd'};
    const double d = 0.5;
    const io::WriteItem items[] = {io::write_from(n), io::write_from(std::span<const char>(tag)), io::write_from(d)};
    ASSERT_EQ(io::write_record(31, items), 0);
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), Builder{true}.len(16).i32(-2).text("Abcd").f64(0.5).len(16).bytes);

    open(31, "w.bin", FileStatus::Old, Action::Read, ByteOrder::Big);
    std::int32_t n2 = 0;
    char tag2[4] = {};
    double d2 = 0.0;
    const io::ReadItem back[] = {io::read_into(n2), io::read_into(std::span<char>(tag2)), io::read_into(d2)};
    ASSERT_EQ(io::read_record(31, back), 0);
    EXPECT_EQ(n2, -2);
    EXPECT_EQ(std::string(tag2, 4), "Abcd");
    EXPECT_EQ(d2, 0.5);
}

TEST_F(RecordFileTest, EmptyWritesGiveEightZeroBytes) {
    open(31, "w.bin", FileStatus::New, Action::Write, ByteOrder::Big);
    ASSERT_EQ(io::write_record(31, {}), 0);
    write_floats(31, {});
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), Bytes(16, 0));
}

TEST_F(RecordFileTest, WritingAnExistingFileFromItsStartLeavesOnlyTheNewRecords) {
    Builder five{false};
    for (int i = 0; i < 5; ++i) five.record(iota_floats(4, 10.0f * static_cast<float>(i)));
    put_bytes("w.bin", five.bytes);
    open(31, "w.bin", FileStatus::Unknown, Action::Write, ByteOrder::Little);
    write_floats(31, {1.0f});
    write_floats(31, {2.0f, 3.0f});
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), Builder{false}.record({1.0f}).record({2.0f, 3.0f}).bytes);
}

TEST_F(RecordFileTest, WritingAfterAReadCutsTheFileThere) {
    put_bytes("w.bin", Builder{true}.record({1.0f}).record({2.0f}).record({3.0f}).bytes);
    open(31, "w.bin", FileStatus::Old, Action::ReadWrite, ByteOrder::Big);
    float v = 0.0f;
    const io::ReadItem item = io::read_into(v);
    ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&item, 1)), 0);
    write_floats(31, {9.0f, 8.0f});
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), Builder{true}.record({1.0f}).record({9.0f, 8.0f}).bytes);
}

TEST_F(RecordFileTest, WritingAfterARewindReplacesTheFile) {
    open(31, "w.bin", FileStatus::New, Action::ReadWrite, ByteOrder::Little);
    write_floats(31, {1.0f, 2.0f});
    write_floats(31, {3.0f});
    io::rewind_unit(31);
    write_floats(31, {4.0f});
    io::rewind_unit(31);
    float v = 0.0f;
    const io::ReadItem item = io::read_into(v);
    EXPECT_EQ(io::read_record(31, std::span<const io::ReadItem>(&item, 1)), 0);
    EXPECT_EQ(v, 4.0f);
    int st = 0;
    EXPECT_EQ(io::read_record(31, std::span<const io::ReadItem>(&item, 1), &st), io::kEndOfFile);
    io::close_unit(31);
    EXPECT_EQ(get_bytes("w.bin"), Builder{false}.record({4.0f}).bytes);
}

TEST_F(RecordFileTest, LargeRecordsRoundTripInBothOrders) {
    // Larger than every buffer of the layer, so the direct paths are taken.
    std::vector<float> field(1536 * 768);
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(i) * 0.25f - 7.0f;
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        open(31, "big.bin", FileStatus::Replace, Action::ReadWrite, order);
        write_floats(31, {1.0f});
        write_floats(31, field);
        write_floats(31, {2.0f});
        io::close_unit(31);
        const Bytes bytes = get_bytes("big.bin");
        ASSERT_EQ(bytes.size(), 12u + 8u + 4u * field.size() + 12u);
        const bool big = order == ByteOrder::Big;
        // Spot-check the framing and one value of the big record by hand.
        Bytes head;
        append_uint(head, 4u * field.size(), 4, big);
        append_uint(head, std::bit_cast<std::uint32_t>(field[0]), 4, big);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin() + 12));

        open(31, "big.bin", FileStatus::Old, Action::Read, order);
        std::vector<float> back(field.size(), 0.0f);
        float a = 0.0f;
        float b = 0.0f;
        const io::ReadItem ia = io::read_into(a);
        const io::ReadItem ib = io::read_into(b);
        const io::ReadItem iback = io::read_into(std::span<float>(back));
        ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&ia, 1)), 0);
        ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&iback, 1)), 0);
        ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&ib, 1)), 0);
        EXPECT_EQ(a, 1.0f);
        EXPECT_EQ(b, 2.0f);
        EXPECT_EQ(back, field);
        io::rewind_unit(31);
        ASSERT_EQ(io::skip_record(31), 0);
        ASSERT_EQ(io::skip_record(31), 0);
        ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&ib, 1)), 0);
        io::close_unit(31);
    }
}

TEST_F(RecordFileTest, RecordOperationsNeedARecordUnitWithTheRightAction) {
    put_text("t.txt", "text\n");
    ASSERT_EQ(io::open_unit(32, path("t.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    open(33, "w.bin", FileStatus::New, Action::Write, ByteOrder::Big);
    put_bytes("r.bin", Builder{true}.record({1.0f}).bytes);
    open(34, "r.bin", FileStatus::Old, Action::Read, ByteOrder::Big);
    float v = 0.0f;
    const io::ReadItem ri = io::read_into(v);
    const io::WriteItem wi = io::write_from(v);
    int st = 0;
    EXPECT_EQ(io::read_record(32, std::span<const io::ReadItem>(&ri, 1), &st), io::kNotOpen);
    EXPECT_EQ(io::read_record(33, std::span<const io::ReadItem>(&ri, 1), &st), io::kNotOpen);
    EXPECT_EQ(io::skip_record(33, &st), io::kNotOpen);
    EXPECT_EQ(io::write_record(34, std::span<const io::WriteItem>(&wi, 1), &st), io::kNotOpen);
    EXPECT_EQ(io::write_record(35, std::span<const io::WriteItem>(&wi, 1), &st), io::kNotOpen);
    EXPECT_EQ(get_bytes("r.bin"), Builder{true}.record({1.0f}).bytes);
}

// ---- Sub-records ----------------------------------------------------------------------

// With a threshold of 16 bytes, a sub-record holds 15 bytes cut to whole 4-byte values: 12.
TEST_F(RecordFileTest, SubRecordChainFraming) {
    io::set_subrecord_threshold_for_testing(16);
    open(31, "w.bin", FileStatus::New, Action::Write, ByteOrder::Big);
    write_floats(31, iota_floats(10, 1.0f));  // 40 bytes: 12 + 12 + 12 + 4
    write_floats(31, {7.0f, 8.0f, 9.0f});     // 12 bytes: below the threshold, one piece
    write_floats(31, {1.0f, 2.0f, 3.0f, 4.0f});  // exactly the threshold: 12 + 4
    io::close_unit(31);

    Builder b{true};
    b.len(12 | kTop).f32(1).f32(2).f32(3).len(12);
    b.len(12 | kTop).f32(4).f32(5).f32(6).len(12 | kTop);
    b.len(12 | kTop).f32(7).f32(8).f32(9).len(12 | kTop);
    b.len(4).f32(10).len(4 | kTop);
    b.record({7.0f, 8.0f, 9.0f});
    b.len(12 | kTop).f32(1).f32(2).f32(3).len(12);
    b.len(4).f32(4).len(4 | kTop);
    EXPECT_EQ(get_bytes("w.bin"), b.bytes);
}

TEST_F(RecordFileTest, SubRecordChainsOfEightByteValues) {
    io::set_subrecord_threshold_for_testing(20);  // 19 bytes cut to whole 8-byte values: 16
    open(31, "w.bin", FileStatus::New, Action::Write, ByteOrder::Little);
    const std::array<double, 5> values{1.0, 2.0, 3.0, 4.0, 5.0};
    const io::WriteItem item = io::write_from(std::span<const double>(values));
    ASSERT_EQ(io::write_record(31, std::span<const io::WriteItem>(&item, 1)), 0);
    io::close_unit(31);
    Builder b{false};
    b.len(16 | kTop).f64(1).f64(2).len(16);
    b.len(16 | kTop).f64(3).f64(4).len(16 | kTop);
    b.len(8).f64(5).len(8 | kTop);
    EXPECT_EQ(get_bytes("w.bin"), b.bytes);
}

// Records of several value widths: every sub-record but the last holds the threshold less
// one byte, cut down to the last boundary between two of the record's values.
struct SubrecordCase {
    const char* name;
    std::int64_t threshold;
    std::vector<std::pair<int, std::size_t>> items;  // value width, number of values
    std::vector<std::uint32_t> pieces;               // data bytes of each sub-record, by hand
};

void PrintTo(const SubrecordCase& c, std::ostream* os) { *os << c.name; }

class SubrecordCutTest : public RecordFileTest, public ::testing::WithParamInterface<SubrecordCase> {
protected:
    // Values whose bytes differ from item to item and from value to value, so that a
    // misplaced byte shows.
    static std::uint64_t value(std::size_t item, std::size_t i) {
        return 0x0102030405060708u * (item + 1) + 0x1011121314151617u * i;
    }
};

TEST_P(SubrecordCutTest, CutsOnlyBetweenValuesAndReadsBack) {
    const SubrecordCase& c = GetParam();
    // The items' values in the host's order, and the data bytes they make in the file.
    std::vector<std::vector<unsigned char>> host(c.items.size());
    std::vector<io::WriteItem> items;
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big" : "little");
        Bytes data;
        items.clear();
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            const auto [width, count] = c.items[k];
            host[k].assign(static_cast<std::size_t>(width) * count, 0);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t v = value(k, i);
                unsigned char* at = host[k].data() + i * static_cast<std::size_t>(width);
                if (width == 1) *at = static_cast<unsigned char>(v);
                if (width == 4) {
                    const auto v4 = static_cast<std::uint32_t>(v);
                    std::memcpy(at, &v4, 4);
                }
                if (width == 8) std::memcpy(at, &v, 8);
                append_uint(data, v, width, big);
            }
            items.push_back({host[k].data(), count, width});
        }

        io::set_subrecord_threshold_for_testing(c.threshold);
        const ByteOrder order = big ? ByteOrder::Big : ByteOrder::Little;
        open(31, "w.bin", FileStatus::Replace, Action::Write, order);
        ASSERT_EQ(io::write_record(31, items), 0);
        write_floats(31, {5.0f});
        io::close_unit(31);
        io::set_subrecord_threshold_for_testing(io::kSubrecordThreshold);

        Builder expected{big};
        std::size_t from = 0;
        for (std::size_t p = 0; p < c.pieces.size(); ++p) {
            const std::uint32_t n = c.pieces[p];
            expected.len(n | (p + 1 < c.pieces.size() ? kTop : 0)).raw(data, from, from + n).len(n | (p > 0 ? kTop : 0));
            from += n;
        }
        ASSERT_EQ(from, data.size());
        expected.record({5.0f});
        EXPECT_EQ(get_bytes("w.bin"), expected.bytes);

        open(30, "w.bin", FileStatus::Old, Action::Read, order);
        std::vector<std::vector<unsigned char>> back(c.items.size());
        std::vector<io::ReadItem> targets;
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            back[k].assign(host[k].size(), 0xEE);
            targets.push_back({back[k].data(), c.items[k].second, c.items[k].first});
        }
        ASSERT_EQ(io::read_record(30, targets), 0);
        EXPECT_EQ(back, host);
        std::vector<float> next(1);
        EXPECT_EQ(read_floats(next), 0);
        EXPECT_EQ(next[0], 5.0f);
        io::close_unit(30);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, SubrecordCutTest,
    ::testing::Values(
        // 4 + 80 bytes, pieces of at most 39: a cut at 39 would fall inside the fifth
        // double (bytes 36 to 43), so the first piece ends at 36; the next may reach 75,
        // inside the ninth double (68 to 75): 68.
        SubrecordCase{"IntThenDoubles", 40, {{4, 1}, {8, 10}}, {36, 32, 16}},
        // One width: whole values of it, 39 cut down to 32 and to 36.
        SubrecordCase{"DoublesOnly", 40, {{8, 10}}, {32, 32, 16}},
        SubrecordCase{"FloatsOnly", 40, {{4, 20}}, {36, 36, 8}},
        // Three characters shift every double boundary by 3: 19 is one.
        SubrecordCase{"CharsThenDoubles", 20, {{1, 3}, {8, 4}}, {19, 16}},
        // The second cut falls among the integers (24 to 44): 35 is cut down to 32.
        SubrecordCase{"DoublesIntsChars", 20, {{8, 3}, {4, 5}, {1, 3}}, {16, 16, 15}},
        // Exactly the threshold: 15 ends inside the second integer (12 to 15).
        SubrecordCase{"DoubleThenIntsAtTheThreshold", 16, {{8, 1}, {4, 2}}, {12, 4}},
        SubrecordCase{"DoubleThenIntsBelowTheThreshold", 17, {{8, 1}, {4, 2}}, {16}},
        // A value wider than a whole piece still gets a piece of its own.
        SubrecordCase{"AValueWiderThanAPiece", 5, {{4, 1}, {8, 1}}, {4, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordFileTest, SubRecordChainsReadLikeOneRecord) {
    // Chains laid out by hand, with a value straddling two sub-records (which this layer
    // never writes, but a file from elsewhere may hold), then a plain record.
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big" : "little");
        Builder b{big};
        Bytes ten;
        for (int i = 1; i <= 10; ++i) append_uint(ten, std::bit_cast<std::uint32_t>(static_cast<float>(i)), 4, big);
        b.len(10 | kTop).raw(ten, 0, 10).len(10);
        b.len(22 | kTop).raw(ten, 10, 32).len(22 | kTop);
        b.len(8).raw(ten, 32, 40).len(8 | kTop);
        b.record({77.0f});
        const Bytes file = b.bytes;
        const ByteOrder order = big ? ByteOrder::Big : ByteOrder::Little;

        open_bytes(file, order);
        std::vector<float> all(10);
        EXPECT_EQ(read_floats(all), 0);
        EXPECT_EQ(all, iota_floats(10, 1.0f));
        std::vector<float> one(1);
        EXPECT_EQ(read_floats(one), 0);
        EXPECT_EQ(one[0], 77.0f);
        io::close_unit(30);

        open_bytes(file, order);
        std::vector<float> four(4);  // ends inside the second sub-record: the rest is skipped
        EXPECT_EQ(read_floats(four), 0);
        EXPECT_EQ(four, iota_floats(4, 1.0f));
        EXPECT_EQ(read_floats(one), 0);
        EXPECT_EQ(one[0], 77.0f);
        io::close_unit(30);

        open_bytes(file, order);
        std::vector<float> eleven(11, -3.0f);  // the chain holds 40 bytes
        EXPECT_EQ(read_floats(eleven), io::kRecordTooShort);
        EXPECT_EQ(eleven, std::vector<float>(11, -3.0f));
        EXPECT_EQ(read_floats(one), 0);
        EXPECT_EQ(one[0], 77.0f);
        io::close_unit(30);

        open_bytes(file, order);
        EXPECT_EQ(skip(), 0);
        EXPECT_EQ(read_floats(one), 0);
        EXPECT_EQ(one[0], 77.0f);
        io::close_unit(30);
    }
}

TEST_F(RecordFileTest, ChainsWrittenAreReadBackWhateverTheThreshold) {
    io::set_subrecord_threshold_for_testing(24);
    open(31, "w.bin", FileStatus::New, Action::ReadWrite, ByteOrder::Big);
    const std::int32_t count = 3;
    const std::array<double, 3> values{0.25, -8.0, 1e-300};  // 4 + 24 bytes: cut before the last double
    const io::WriteItem items[] = {io::write_from(count), io::write_from(std::span<const double>(values))};
    ASSERT_EQ(io::write_record(31, items), 0);
    write_floats(31, {5.0f});
    io::set_subrecord_threshold_for_testing(io::kSubrecordThreshold);
    io::rewind_unit(31);

    std::int32_t count2 = 0;
    std::array<double, 3> values2{};
    const io::ReadItem back[] = {io::read_into(count2), io::read_into(std::span<double>(values2))};
    ASSERT_EQ(io::read_record(31, back), 0);
    EXPECT_EQ(count2, 3);
    EXPECT_EQ(values2, values);
    float v = 0.0f;
    const io::ReadItem next = io::read_into(v);
    ASSERT_EQ(io::read_record(31, std::span<const io::ReadItem>(&next, 1)), 0);
    EXPECT_EQ(v, 5.0f);
    io::close_unit(31);

    // 28 bytes: a piece of 23 would end inside the last double, so the first piece stops
    // before it.
    Builder expected{true};
    expected.len(20 | kTop).i32(3).f64(0.25).f64(-8.0).len(20);
    expected.len(8).f64(1e-300).len(8 | kTop);
    expected.record({5.0f});
    EXPECT_EQ(get_bytes("w.bin"), expected.bytes);
}

TEST_F(RecordFileTest, FileEndingInsideAChainGivesEndOfFile) {
    Builder b{true};
    b.len(8 | kTop).f32(1).f32(2).len(8);
    b.len(8).f32(3);  // the last sub-record is cut after its first value
    for (int asked : {0, 1, 3, 4}) {
        SCOPED_TRACE(asked);
        open_bytes(b.bytes, ByteOrder::Big);
        std::vector<float> v(static_cast<std::size_t>(asked));
        EXPECT_EQ(read_floats(v), io::kEndOfFile);
        EXPECT_EQ(read_floats(v), io::kEndOfFile);
        io::close_unit(30);
    }
}

}  // namespace
