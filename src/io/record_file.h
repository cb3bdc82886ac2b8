// Length-framed record files, in big-endian or the host's byte order.
//
// A record is a 4-byte length L, L data bytes and the same length again; a length's top
// bit marks a chain of sub-records for records of kSubrecordThreshold bytes or more.
// A read takes its items from the front of the next record and skips the rest of it;
// reading more bytes than the record holds fails with kRecordTooShort (the unit then
// stands at the next record); the end of the file gives kEndOfFile, for every read until
// a rewind (values read whole before the end stay stored; one the end cuts through is
// left as it was).  A write right after an open, a rewind or a read cuts the file off there.
// Status handling follows units.h: with `iostat` the status is stored and returned,
// without it a failure ends the process with status 127.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace io {

inline constexpr std::int64_t kSubrecordThreshold = 2147483640;

// One run of values of one width (1 for character data, 4 or 8 for numbers).
struct ReadItem {
    void* data;
    std::size_t count;
    int width;
};
struct WriteItem {
    const void* data;
    std::size_t count;
    int width;
};

template <class T>
ReadItem read_into(std::span<T> values) {
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8));
    return ReadItem{values.data(), values.size(), static_cast<int>(sizeof(T))};
}
template <class T>
ReadItem read_into(T& value) {
    return read_into(std::span<T>(&value, 1));
}
template <class T>
WriteItem write_from(std::span<const T> values) {
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8));
    return WriteItem{values.data(), values.size(), static_cast<int>(sizeof(T))};
}
template <class T>
WriteItem write_from(const T& value) {
    return write_from(std::span<const T>(&value, 1));
}

// Reads the next record into `items`, in order.
int read_record(int unit, std::span<const ReadItem> items, int* iostat = nullptr);

// Passes over the next record.
int skip_record(int unit, int* iostat = nullptr);

// Appends one record holding all `items` (an empty record when they hold no values).
int write_record(int unit, std::span<const WriteItem> items, int* iostat = nullptr);

// Tests only: the record size at which records are split into sub-records.  The
// production value is kSubrecordThreshold; pass it back to restore it.
void set_subrecord_threshold_for_testing(std::int64_t bytes);

}  // namespace io
