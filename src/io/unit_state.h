// Inside the file layer: the state of one open unit and the buffered byte operations
// that the text and record code share.  Nothing outside src/io includes this.
//
// A unit has one logical position `pos` (the offset of the next byte to read or write).
// Bytes read ahead sit in the read buffer; bytes written sit in the write buffer until
// it fills or the unit is flushed.  Only one of the two holds anything at a time: a read
// flushes pending writes first, a write drops what was read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/units.h"

namespace io::detail {

struct Unit {
    int number = -1;
    int fd = -1;
    std::string name;       // as given to open_unit; "" for the standard streams
    Form form = Form::Text;
    bool swap = false;      // record values and lengths are stored in the other byte order
    bool readable = false;
    bool writable = false;
    bool standard = false;  // attached to fd 0, 1 or 2: never closed, no positioning
    bool seekable = false;  // positional reads and writes work (pread/pwrite)
    bool regular = false;   // a regular file: can be cut with ftruncate
    bool line_buffered = false;

    std::int64_t pos = 0;

    std::vector<char> rbuf;  // capacity fixed at open
    std::int64_t rbuf_off = 0;
    std::size_t rbuf_len = 0;

    std::vector<char> wbuf;  // reserved at open; never grows past its capacity
    std::int64_t wbuf_off = 0;

    // Subtle: a write cuts the file at `pos` unless the operation before it was a write
    // too; this is what makes "open, then write" replace a file's contents.
    bool last_was_write = false;
    // An end of file was met by a read; every read fails with -1 until a rewind.
    bool at_end = false;
    // A flush made on behalf of another unit (standard output before a line on standard
    // error or a read of standard input) failed; the next flush of this unit reports it.
    int deferred_error = 0;
};

// The open unit with this number, or nullptr.
Unit* find_unit(int unit);

// Writes out the pending bytes of the write buffer.  0 or an errno value (also the error
// of a flush made earlier on behalf of another unit, reported once).
int flush_unit(Unit& u);

// Prepares a read: pending writes go out first.  0 or an errno value.
int begin_read(Unit& u);

// Reads up to `n` bytes at the unit's position into `dst`, advancing it.  Large reads go
// straight into `dst`.  `*got` < n means the file ended.  0 or an errno value.
int read_bytes(Unit& u, void* dst, std::size_t n, std::size_t* got);

// How many of the next `want` bytes the file still holds, or `want` when that cannot be
// told beforehand (not a regular file).  0 or an errno value.
int bytes_available(Unit& u, std::int64_t want, std::int64_t* avail);

// Passes over `n` bytes.  When the file ends first, the unit stands at its end and
// `*ended` is set.  0 or an errno value.
int skip_bytes(Unit& u, std::int64_t n, bool* ended);

// Prepares a write: drops the read buffer and cuts the file at the position when the
// last operation was not a write.  0 or an errno value.
int begin_write(Unit& u);

// Appends `n` bytes at the position (buffered).  0 or an errno value.
int write_bytes(Unit& u, const void* src, std::size_t n);

// Reverses the bytes of each of `count` values of `width` (4 or 8) bytes, in place.
void swap_in_place(void* data, std::size_t count, int width);

// Ends an operation: with `iostat` stores `status` there and returns it; without it a
// non-zero status ends the process (fail_file_operation), naming `file_name` when given
// (an open that failed has no unit entry to take the name from).
int finish(int status, int* iostat, std::string_view operation, int unit, std::string_view file_name = {});

// Flushes every unit without ending the process on an error (used on the way out).
void flush_all_quietly();

}  // namespace io::detail
