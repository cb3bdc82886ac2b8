// Record files of production size (1536 x 768 4-byte reals per record) through the file
// layer, against plain pread/pwrite of the same bytes as the yardstick.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/record_file.h"
#include "io/units.h"

namespace {

// 1179648 four-byte values give 4718592 bytes per record, and the 16 records give 75497472 data
// bytes per file.
constexpr std::size_t kValues = 1536 * 768;
constexpr int kRecords = 16;

// The process id in the name keeps runs that happen at the same time from sharing a file in the
// temporary directory.
std::string bench_file() {
    return (std::filesystem::temp_directory_path() / ("qv_record_bench_" + std::to_string(::getpid()) + ".bin"))
        .string();
}

std::vector<float> field() {
    std::vector<float> v(kValues);
    // The values repeat every 1000 entries, going from 0 to 499.5 in steps of 0.5.
    for (std::size_t i = 0; i < kValues; ++i) v[i] = static_cast<float>(i % 1000) * 0.5f;
    return v;
}

void write_file(const std::string& name, io::ByteOrder order, const std::vector<float>& values) {
    // Replace starts the file afresh on every call, so each timed write builds the whole file
    // again.
    io::open_unit(40, name, {io::FileStatus::Replace, io::Action::Write, io::Form::Record, order});
    // One write item covers the whole vector, so each record holds the entire field.
    const io::WriteItem item = io::write_from(std::span<const float>(values));
    for (int r = 0; r < kRecords; ++r) io::write_record(40, std::span<const io::WriteItem>(&item, 1));
    io::close_unit(40);
}

void BM_WriteRecords(benchmark::State& state) {
    const auto order = static_cast<io::ByteOrder>(state.range(0));
    const std::string name = bench_file();
    const std::vector<float> values = field();
    for (auto _ : state) write_file(name, order, values);
    // Only data bytes are counted, without any record framing, so the layer and the plain pwrite
    // runs report comparable rates.
    state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kValues * 4));
    std::filesystem::remove(name);
}

void BM_ReadRecords(benchmark::State& state) {
    const auto order = static_cast<io::ByteOrder>(state.range(0));
    const std::string name = bench_file();
    std::vector<float> values = field();
    // The file is written once, outside the timing, in the byte order under test.
    write_file(name, order, values);
    for (auto _ : state) {
        io::open_unit(41, name, {io::FileStatus::Old, io::Action::Read, io::Form::Record, order});
        const io::ReadItem item = io::read_into(std::span<float>(values));
        // Every record is read into the same buffer, overwriting the one before it.
        for (int r = 0; r < kRecords; ++r) io::read_record(41, std::span<const io::ReadItem>(&item, 1));
        io::close_unit(41);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kValues * 4));
    std::filesystem::remove(name);
}

void BM_SkipRecords(benchmark::State& state) {
    const std::string name = bench_file();
    // The file is written in native order because the skip opens it without a byte order.
    write_file(name, io::ByteOrder::Native, field());
    for (auto _ : state) {
        io::open_unit(41, name, {io::FileStatus::Old, io::Action::Read, io::Form::Record});
        for (int r = 0; r < kRecords; ++r) io::skip_record(41);
        io::close_unit(41);
    }
    std::filesystem::remove(name);
}

// The same bytes without the layer: one pwrite / pread per record's data.
void BM_PlainWrite(benchmark::State& state) {
    const std::string name = bench_file();
    const std::vector<float> values = field();
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        off_t off = 0;
        for (int r = 0; r < kRecords; ++r) {
            // Leaves a 4-byte slot before each record's data.
            off += 4;
            // pwrite returns the number of bytes written; adding 4 leaves a slot after the data,
            // so the offsets match a 4-byte marker on each side of the record. Those slots are
            // never written.
            off += ::pwrite(fd, values.data(), kValues * 4, off) + 4;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kValues * 4));
    std::filesystem::remove(name);
}

void BM_PlainRead(benchmark::State& state) {
    const std::string name = bench_file();
    std::vector<float> values = field();
    write_file(name, io::ByteOrder::Native, values);
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        off_t off = 0;
        for (int r = 0; r < kRecords; ++r) {
            off += 4;
            // The reads use the same offsets as the plain write: 4 bytes skipped, then the data,
            // then 4 more.
            off += ::pread(fd, values.data(), kValues * 4, off) + 4;
        }
        ::close(fd);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kValues * 4));
    std::filesystem::remove(name);
}

// The enum is passed as an int argument and cast back inside the benchmark.
BENCHMARK(BM_WriteRecords)->Arg(static_cast<int>(io::ByteOrder::Native))->Arg(static_cast<int>(io::ByteOrder::Big));
BENCHMARK(BM_ReadRecords)->Arg(static_cast<int>(io::ByteOrder::Native))->Arg(static_cast<int>(io::ByteOrder::Big));
BENCHMARK(BM_SkipRecords);
BENCHMARK(BM_PlainWrite);
BENCHMARK(BM_PlainRead);

}  // namespace
