// The unit table, the buffered byte layer under it, and text lines.

#include "io/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

#include "common/process_end.h"
#include "io/file_error.h"
#include "io/unit_state.h"

namespace io {
namespace detail {
namespace {

// Refill always asks for this many bytes, and a read that still needs at least this many after the
// buffered bytes bypasses the buffer (read_bytes).
constexpr std::size_t kReadBufferBytes = std::size_t{1} << 18;
// Write buffer capacity for files, reserved by begin_write; a single write of at least the
// capacity goes straight to the file.
constexpr std::size_t kWriteBufferBytes = std::size_t{1} << 20;
// Smaller write buffer for the standard streams, which are also flushed per line when
// line-buffered.
constexpr std::size_t kStdWriteBufferBytes = std::size_t{1} << 16;

// The map is ordered by unit number, so flush_all and close_all visit units in ascending number
// order.
struct Table {
    std::map<int, std::unique_ptr<Unit>> units;
    bool finished = false;  // the exit handler has run: write standard streams at once
};

void close_all_at_exit();

// The table once it is whole; null while it is being built.
constinit std::atomic<Table*> built_table{nullptr};

// The table lives for the whole process and is never destroyed, so that output written
// by late static destructors still finds it; the exit handler flushes and closes.
Table& table() {
    // Built once, on the first find_unit or table() call. The pointer is published to built_table
    // only after all three standard units are in, which is what lets flush_all_quietly tell a
    // half-built table apart.
    static Table* t = [] {
        auto* created = new Table;
        const struct {
            int number;
            int fd;
            bool out;
        } standard[] = {{kStdErr, 2, true}, {kStdIn, 0, false}, {kStdOut, 1, true}};
        for (const auto& s : standard) {
            auto u = std::make_unique<Unit>();
            u->number = s.number;
            u->fd = s.fd;
            u->form = Form::Text;
            u->readable = !s.out;
            u->writable = s.out;
            u->standard = true;
            // Standard error is always line-buffered; standard output only when fd 1 is a
            // terminal; standard input never writes.
            u->line_buffered = s.out && (s.number == kStdErr || isatty(s.fd) == 1);
            u->last_was_write = true;  // never cut a standard stream
            created->units.emplace(s.number, std::move(u));
        }
        std::atexit(close_all_at_exit);
        built_table.store(created);
        return created;
    }();
    return *t;
}

// close_all flushes and closes files, failing the process on an error. Setting `finished`
// afterwards makes write_line flush standard-stream lines at once, so output from later static
// destructors is not left in a buffer.
void close_all_at_exit() {
    close_all();
    flush_all_quietly();
    table().finished = true;
}

// Seekable units use pread at offset + bytes so far and loop until n bytes or the end; other units
// ignore `offset` and return after the first read that yields data. EINTR is retried. The end of
// the file is reported as success with *got < n.
int raw_read(Unit& u, char* dst, std::size_t n, std::int64_t offset, std::size_t* got) {
    *got = 0;
    while (*got < n) {
        const ssize_t r = u.seekable ? ::pread(u.fd, dst + *got, n - *got, static_cast<off_t>(offset + *got))
                                     : ::read(u.fd, dst + *got, n - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) break;
        *got += static_cast<std::size_t>(r);
        if (!u.seekable) break;  // a pipe or terminal hands out what it has
    }
    return 0;
}

// A write that reports zero bytes is turned into EIO so the loop cannot spin forever; EINTR is
// retried and partial writes continue at the next offset.
int raw_write(Unit& u, const char* src, std::size_t n, std::int64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = u.seekable ? ::pwrite(u.fd, src + done, n - done, static_cast<off_t>(offset + done))
                                     : ::write(u.fd, src + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) return EIO;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

// Refills the read buffer from the position; `*got` 0 means the end of the file.
int refill(Unit& u, std::size_t* got) {
    // rbuf_len is cleared before the read, so a failed read leaves no stale bytes counted as ahead
    // of the position.
    if (u.rbuf.size() < kReadBufferBytes) u.rbuf.resize(kReadBufferBytes);
    u.rbuf_off = u.pos;
    u.rbuf_len = 0;
    const int err = raw_read(u, u.rbuf.data(), u.rbuf.size(), u.pos, got);
    if (err != 0) return err;
    u.rbuf_len = *got;
    return 0;
}

// The read-ahead bytes from the position on.
std::size_t buffered_ahead(const Unit& u) {
    // Zero whenever the position lies outside the buffered window, for example after a skip or
    // rewind. Example: rbuf_off 1000, rbuf_len 500, pos 1200 gives 300.
    if (u.rbuf_len == 0 || u.pos < u.rbuf_off || u.pos >= u.rbuf_off + static_cast<std::int64_t>(u.rbuf_len))
        return 0;
    return static_cast<std::size_t>(u.rbuf_off + static_cast<std::int64_t>(u.rbuf_len) - u.pos);
}
// Meaningful only when buffered_ahead is non-zero.
const char* ahead_data(const Unit& u) { return u.rbuf.data() + (u.pos - u.rbuf_off); }

// A missing unit, a different form and the wrong direction all give the same kNotOpen.
int check_unit(int unit, Unit** out, Form form, bool write) {
    Unit* u = find_unit(unit);
    if (u == nullptr) return kNotOpen;
    if (u->form != form) return kNotOpen;
    if (write ? !u->writable : !u->readable) return kNotOpen;
    *out = u;
    return 0;
}


// The value 1 has a zero first byte in memory only on a big-endian host.
bool host_is_big_endian() {
    const std::uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

// A flush error takes precedence over a close error. The fd is marked closed even when close
// fails; standard fds are only flushed.
int close_one(Unit& u) {
    int status = flush_unit(u);
    if (!u.standard && u.fd >= 0) {
        if (::close(u.fd) != 0 && status == 0) status = errno;
        u.fd = -1;
    }
    return status;
}

}  // namespace

Unit* find_unit(int unit) {
    auto& units = table().units;
    const auto it = units.find(unit);
    return it == units.end() ? nullptr : it->second.get();
}

// The whole buffer goes out at wbuf_off. The buffer is cleared and wbuf_off advanced whether or
// not the write succeeded. A deferred error from an earlier flush on another unit's behalf is
// returned only when this write succeeded, and is reset either way.
int flush_unit(Unit& u) {
    int err = 0;
    if (!u.wbuf.empty()) {
        err = raw_write(u, u.wbuf.data(), u.wbuf.size(), u.wbuf_off);
        u.wbuf_off += static_cast<std::int64_t>(u.wbuf.size());
        u.wbuf.clear();
    }
    if (err == 0) err = u.deferred_error;
    u.deferred_error = 0;
    return err;
}

namespace {

// Flushes `u` for the sake of an operation on another unit, whose caller cannot be told
// of this unit's failure: the error waits for the next flush of `u` (at the latest the
// close at the end of the run), so lost output never goes unreported.
void flush_for_other_unit(Unit& u) {
    if (const int err = flush_unit(u); err != 0) u.deferred_error = err;
}

}  // namespace

// Reading a file marks the last operation as a non-write, so the next write cuts the file at the
// read position. Standard units keep the flag set and are never cut.
int begin_read(Unit& u) {
    if (u.number == kStdIn && u.standard) {
        // Whoever reads standard input expects to have seen the output before it.
        if (Unit* out = find_unit(kStdOut)) flush_for_other_unit(*out);
    }
    u.last_was_write = u.standard;
    return flush_unit(u);
}

// Buffered bytes come first. A remainder of at least kReadBufferBytes is read directly. Anything
// smaller triggers a refill. Example: n 300000 with 1000 bytes ahead copies 1000, then reads
// 299000 directly.
int read_bytes(Unit& u, void* dst_void, std::size_t n, std::size_t* got) {
    char* dst = static_cast<char*>(dst_void);
    *got = 0;
    while (*got < n) {
        std::size_t ahead = buffered_ahead(u);
        if (ahead > 0) {
            const std::size_t take = std::min(ahead, n - *got);
            std::memcpy(dst + *got, ahead_data(u), take);
            *got += take;
            u.pos += static_cast<std::int64_t>(take);
            continue;
        }
        const std::size_t want = n - *got;
        if (want >= kReadBufferBytes) {
            // Large runs go straight into the caller's memory.
            std::size_t direct = 0;
            const int err = raw_read(u, dst + *got, want, u.pos, &direct);
            if (err != 0) return err;
            *got += direct;
            u.pos += static_cast<std::int64_t>(direct);
            if (direct == 0) return 0;
            continue;
        }
        std::size_t filled = 0;
        const int err = refill(u, &filled);
        if (err != 0) return err;
        if (filled == 0) return 0;
    }
    return 0;
}

int bytes_available(Unit& u, std::int64_t want, std::int64_t* avail) {
    *avail = want;
    // Only regular files are measured, using fstat; otherwise, or when the buffer already covers
    // `want`, the answer is `want`. Example: size 100, pos 90, want 20 gives 10; a position past
    // the end gives 0.
    if (!u.regular || static_cast<std::int64_t>(buffered_ahead(u)) >= want) return 0;
    struct stat st {};
    if (::fstat(u.fd, &st) != 0) return errno;
    *avail = std::clamp<std::int64_t>(st.st_size - u.pos, 0, want);
    return 0;
}

int skip_bytes(Unit& u, std::int64_t n, bool* ended) {
    *ended = false;
    const std::size_t ahead = buffered_ahead(u);
    // Inside the buffer, moving the position is enough; buffered_ahead keeps serving from the new
    // offset.
    if (n <= static_cast<std::int64_t>(ahead)) {
        u.pos += n;
        return 0;
    }
    // Seekable units are measured against the file size instead of read. A skip past the end
    // leaves the position at the end, or where it was if already beyond.
    if (u.seekable) {
        struct stat st {};
        if (::fstat(u.fd, &st) != 0) return errno;
        if (u.pos + n > st.st_size) {
            u.pos = std::max<std::int64_t>(u.pos, st.st_size);
            *ended = true;
        } else {
            u.pos += n;
        }
        return 0;
    }
    // Pipes and terminals must be consumed: refill and discard until n bytes pass or a refill
    // returns nothing.
    while (n > 0) {
        const std::size_t in_buffer = buffered_ahead(u);
        if (in_buffer > 0) {
            const auto take = std::min<std::int64_t>(n, static_cast<std::int64_t>(in_buffer));
            u.pos += take;
            n -= take;
            continue;
        }
        std::size_t filled = 0;
        const int err = refill(u, &filled);
        if (err != 0) return err;
        if (filled == 0) {
            *ended = true;
            return 0;
        }
    }
    return 0;
}

// Any read-ahead is dropped. The first write after a non-write cuts a regular file at the position
// before anything is buffered. If ftruncate fails, the flag stays unset, so the next write tries
// the cut again.
int begin_write(Unit& u) {
    u.rbuf_len = 0;
    if (!u.last_was_write) {
        if (u.regular && ::ftruncate(u.fd, static_cast<off_t>(u.pos)) != 0) return errno;
        u.wbuf_off = u.pos;
        u.last_was_write = true;
    }
    // An empty buffer is anchored at the current position, since earlier flushes or direct writes
    // may have moved it.
    if (u.wbuf.empty()) u.wbuf_off = u.pos;
    const std::size_t cap = u.standard ? kStdWriteBufferBytes : kWriteBufferBytes;
    if (u.wbuf.capacity() < cap) u.wbuf.reserve(cap);
    return 0;
}

// The buffer never exceeds its reserved capacity. When the new bytes do not fit, pending bytes are
// flushed first, so the file stays in order. A run of at least the capacity then goes out
// unbuffered at `pos`, and wbuf_off follows it.
int write_bytes(Unit& u, const void* src_void, std::size_t n) {
    const char* src = static_cast<const char*>(src_void);
    const std::size_t cap = u.wbuf.capacity();
    if (u.wbuf.size() + n > cap) {
        const int err = flush_unit(u);
        if (err != 0) return err;
    }
    if (n >= cap) {
        const int err = raw_write(u, src, n, u.pos);
        u.pos += static_cast<std::int64_t>(n);
        u.wbuf_off = u.pos;
        return err;
    }
    u.wbuf.insert(u.wbuf.end(), src, src + n);
    u.pos += static_cast<std::int64_t>(n);
    return 0;
}

// With SSE2, each 16-byte block holds four 4-byte or two 8-byte values. Bytes are swapped inside
// each 16-bit word, then the words are reordered: pairwise for width 4, reversed within each half
// for width 8. Any width other than 4 takes the 8-byte path. Leftover values are done one by one;
// count 7 with width 4 does one block and three scalar swaps.
void swap_in_place(void* data, std::size_t count, int width) {
    auto* p = static_cast<unsigned char*>(data);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: swap the bytes of each 16-bit word, then the words.
    const std::size_t per_block = 16 / static_cast<std::size_t>(width);
    for (; i + per_block <= count; i += per_block, p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        if (width == 4) {
            x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
            x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        } else {
            x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
            x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
    }
#endif
    if (width == 4) {
        for (; i < count; ++i, p += 4) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p, &v, 4);
        }
    } else {
        for (; i < count; ++i, p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p, &v, 8);
        }
    }
}

void flush_all_quietly() {
    // Subtle: an allocation that fails while the table is being built ends the process
    // through here; a table not yet whole holds nothing written, and asking for it again
    // would re-enter its construction.
    Table* const t = built_table.load();
    if (t == nullptr) return;
    // Errors are dropped here; a deferred error set on a unit is cleared by this flush as well.
    for (auto& [number, u] : t->units) flush_unit(*u);
}

namespace {

// Subtle: registered while the process starts, so that an allocation failing anywhere,
// in layers that know nothing of files as well, ends with every unit flushed.
[[maybe_unused]] const bool flush_registered = (common::set_flush_before_end(flush_all_quietly), true);

}  // namespace

int finish(int status, int* iostat, std::string_view operation, int unit, std::string_view file_name) {
    if (iostat != nullptr) {
        *iostat = status;
        return status;
    }
    if (status != 0) fail_file_operation(operation, unit, status, file_name);
    return 0;
}

}  // namespace detail

using detail::Unit;

int open_unit(int unit, std::string_view name, const OpenOptions& options, int* iostat) {
    // A negative number is refused. Reopening a number first closes and erases the unit there,
    // even when that close fails. A standard stream's number can be reattached to a file this way
    // while its fd stays open.
    if (unit < 0) return detail::finish(kNotOpen, iostat, "open", unit, name);
    auto& units = detail::table().units;
    if (Unit* old = detail::find_unit(unit)) {
        const int status = detail::close_one(*old);
        if (status != 0 && iostat == nullptr) fail_file_operation("close", unit, status);
        units.erase(unit);
        if (status != 0) return detail::finish(status, iostat, "close", unit);
    }

    const std::string path(name);
    int access = options.action == Action::Read ? O_RDONLY : options.action == Action::Write ? O_WRONLY : O_RDWR;
    int flags = access | O_CLOEXEC;
    // Old requires an existing file, New one that does not exist (O_EXCL), Unknown creates if
    // missing, and Replace empties or creates it.
    switch (options.status) {
        case FileStatus::Old: break;
        case FileStatus::New: flags |= O_CREAT | O_EXCL; break;
        case FileStatus::Unknown: flags |= O_CREAT; break;
        case FileStatus::Replace: flags |= O_CREAT | O_TRUNC; break;
    }
    // POSIX leaves O_TRUNC on a read-only open unspecified. So a separate write-only open creates
    // or empties the file, and the real open then drops create and truncate.
    if (options.status == FileStatus::Replace && options.action == Action::Read) {
        // Emptying needs write access; the unit itself stays read-only.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return detail::finish(errno, iostat, "open", unit, name);
        ::close(fd);
        flags &= ~(O_CREAT | O_TRUNC);
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return detail::finish(errno, iostat, "open", unit, name);
    struct stat st {};
    // Directories are refused with EISDIR. When fstat fails, the zeroed stat is not a directory,
    // so errno is reported.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return detail::finish(err, iostat, "open", unit, name);
    }

    auto u = std::make_unique<Unit>();
    u->number = unit;
    u->fd = fd;
    u->name = path;
    u->form = options.form;
    const bool big = detail::host_is_big_endian();
    // Only record files swap, and only when the asked order differs from the host's. Example:
    // ByteOrder::Big on a little-endian host swaps; any other order value never does.
    u->swap = options.form == Form::Record &&
              ((options.order == ByteOrder::Big && !big) || (options.order == ByteOrder::Little && big));
    u->readable = options.action != Action::Write;
    u->writable = options.action != Action::Read;
    u->regular = S_ISREG(st.st_mode);
    // Seekability is probed with lseek, which fails on pipes. A device can be seekable without
    // being regular, so cutting (regular) and positional I/O (seekable) are separate flags.
    u->seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    units.emplace(unit, std::move(u));
    return detail::finish(0, iostat, "open", unit);
}

int close_unit(int unit, int* iostat) {
    Unit* u = detail::find_unit(unit);
    // Closing a unit that is not open succeeds.
    if (u == nullptr) return detail::finish(0, iostat, "close", unit);
    const int status = detail::close_one(*u);
    if (status != 0 && iostat == nullptr) fail_file_operation("close", unit, status);
    // Standard units stay in the table after being flushed; any other unit is erased even when its
    // close failed.
    if (!u->standard) detail::table().units.erase(unit);
    return detail::finish(status, iostat, "close", unit);
}

bool is_open(int unit, int* iostat) {
    // Only a negative number sets an error status; any other number just reports whether a unit is
    // attached.
    if (iostat != nullptr) *iostat = unit < 0 ? kNotOpen : 0;
    return detail::find_unit(unit) != nullptr;
}

bool file_exists(std::string_view name) {
    const std::string path(name);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string unit_file_name(int unit) {
    const Unit* u = detail::find_unit(unit);
    return u == nullptr ? std::string() : u->name;
}

void rewind_unit(int unit) {
    Unit* u = detail::find_unit(unit);
    if (u == nullptr) return;
    int status = detail::flush_unit(*u);
    // A standard unit is only flushed; its position and end-of-file mark are left alone.
    if (status == 0 && u->standard) return;
    if (status == 0 && !u->seekable) status = ESPIPE;
    if (status != 0) fail_file_operation("rewind", unit, status);
    // Clearing last_was_write makes the next write cut the file at offset 0.
    u->pos = 0;
    u->rbuf_len = 0;
    u->at_end = false;
    u->last_was_write = false;
}

int first_free_unit(int lo, int hi, std::span<const int> exclude) {
    // A negative lower bound is raised to 0. Example: lo 10, hi 12, exclude {10}, unit 11 open
    // gives 12; -1 when every number is taken.
    for (int n = std::max(lo, 0); n <= hi; ++n) {
        if (std::find(exclude.begin(), exclude.end(), n) != exclude.end()) continue;
        if (detail::find_unit(n) == nullptr) return n;
    }
    return -1;
}

int read_line(int unit, std::string& line, int* iostat) {
    Unit* u = nullptr;
    int status = detail::check_unit(unit, &u, Form::Text, false);
    // begin_read runs before the end check, so standard output is flushed even when standard input
    // has already ended.
    if (status == 0) status = detail::begin_read(*u);
    if (status != 0) return detail::finish(status, iostat, "read", unit);
    if (u->at_end) return detail::finish(kEndOfFile, iostat, "read", unit);

    line.clear();
    bool any = false;
    for (;;) {
        std::size_t ahead = detail::buffered_ahead(*u);
        if (ahead == 0) {
            std::size_t filled = 0;
            status = detail::refill(*u, &filled);
            if (status != 0) return detail::finish(status, iostat, "read", unit);
            if (filled == 0) break;
            ahead = filled;
        }
        const char* p = detail::ahead_data(*u);
        // The LF is consumed but not stored. A CR just before it is dropped, so "ab\r\n" reads as
        // "ab"; a final line without LF keeps any trailing CR.
        const void* lf = std::memchr(p, '\n', ahead);
        const std::size_t take = lf == nullptr ? ahead : static_cast<std::size_t>(static_cast<const char*>(lf) - p);
        line.append(p, take);
        any = true;
        u->pos += static_cast<std::int64_t>(take);
        if (lf != nullptr) {
            u->pos += 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return detail::finish(0, iostat, "read", unit);
        }
    }
    // The end is reported only when the read met no bytes at all; the unit then fails every read
    // until a rewind.
    if (!any) {
        u->at_end = true;
        return detail::finish(kEndOfFile, iostat, "read", unit);
    }
    // Subtle: the last line of a file may lack its LF; it is still a line.
    return detail::finish(0, iostat, "read", unit);
}

void backspace_unit(int unit) {
    Unit* u = detail::find_unit(unit);
    if (u == nullptr) return;
    int status = detail::begin_read(*u);
    // Only seekable text units can step back. begin_read has already flushed pending writes, so
    // the raw reads below see them.
    if (status == 0 && u->form != Form::Text) status = kNotOpen;
    if (status == 0 && !u->seekable) status = ESPIPE;
    if (status != 0) fail_file_operation("backspace", unit, status);
    // A write after a backspace cuts the file at the new position.
    u->last_was_write = false;
    if (u->at_end) {
        // Stepping back over the end of the file: the next read meets the end again
        // only if nothing follows, which is where the unit stands.
        u->at_end = false;
        return;
    }
    if (u->pos == 0) return;
    // The byte before the position ends the previous line (or the file had no LF after
    // its last line); look for the LF before that line.
    std::int64_t p = u->pos;
    char c = 0;
    std::size_t got = 0;
    // If the byte before the position is an LF, the search starts before it, so that LF is not
    // mistaken for the start of the line. Example: "ab\ncd\n" at position 6 finds the LF at 2 and
    // lands on 3.
    status = detail::raw_read(*u, &c, 1, p - 1, &got);
    if (status == 0 && got == 1 && c == '\n') --p;
    char chunk[4096];
    // Scans backwards in 4096-byte chunks, bypassing the read buffer. The line starts just after
    // the last LF found, or at offset 0 when none precedes it.
    while (status == 0 && p > 0) {
        const std::int64_t from = std::max<std::int64_t>(0, p - static_cast<std::int64_t>(sizeof chunk));
        const auto len = static_cast<std::size_t>(p - from);
        status = detail::raw_read(*u, chunk, len, from, &got);
        if (status != 0 || got != len) break;
        const void* lf = memrchr(chunk, '\n', len);
        if (lf != nullptr) {
            p = from + (static_cast<const char*>(lf) - chunk) + 1;
            break;
        }
        p = from;
    }
    if (status != 0) fail_file_operation("backspace", unit, status);
    u->pos = p;
}

int write_line(int unit, std::string_view line, int* iostat) {
    Unit* u = nullptr;
    int status = detail::check_unit(unit, &u, Form::Text, true);
    if (status != 0) return detail::finish(status, iostat, "write", unit);
    // Output to standard output written before a line on standard error reaches the terminal
    // first.
    if (u->standard && unit == kStdErr) {
        // Keep the two standard streams in the order the lines were written.
        if (Unit* out = detail::find_unit(kStdOut)) detail::flush_for_other_unit(*out);
    }
    status = detail::begin_write(*u);
    if (status == 0) status = detail::write_bytes(*u, line.data(), line.size());
    if (status == 0) status = detail::write_bytes(*u, "\n", 1);
    // Files and non-terminal standard output stay buffered. Standard streams flush per line when
    // line-buffered, and always once the exit handler has run.
    if (status == 0 && u->standard && (u->line_buffered || detail::table().finished)) status = detail::flush_unit(*u);
    return detail::finish(status, iostat, "write", unit);
}

void flush_all() {
    for (auto& [number, u] : detail::table().units) {
        const int status = detail::flush_unit(*u);
        // The first unit that fails to flush is reported with its own number.
        if (status != 0) fail_file_operation("flush", number, status);
    }
}

void close_all() {
    auto& units = detail::table().units;
    for (auto it = units.begin(); it != units.end();) {
        Unit& u = *it->second;
        const int number = it->first;
        const int status = detail::close_one(u);
        if (status != 0) fail_file_operation("close", number, status);
        // Erasing through the iterator returned by erase keeps the walk valid; standard units stay
        // and are only flushed.
        it = u.standard ? std::next(it) : units.erase(it);
    }
}

}  // namespace io
