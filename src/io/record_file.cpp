// Length-framed records: reading, skipping and writing, with sub-record chains.
//
// A record's data are read straight into the caller's items and converted in place
// afterwards; writes convert through a bounded scratch buffer.  A chain of sub-records
// is read as one stream of data bytes: a value may even straddle two sub-records.

#include "io/record_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/file_error.h"
#include "io/unit_state.h"
#include "io/units.h"

namespace io {
namespace {

using detail::finish;
using detail::Unit;

constexpr std::uint32_t kMoreFlag = 0x80000000u;
constexpr std::uint32_t kLengthMask = 0x7fffffffu;
constexpr std::size_t kScratchBytes = std::size_t{1} << 20;
constexpr std::int64_t kConvertBlockBytes = std::int64_t{1} << 20;

std::int64_t g_subrecord_threshold = kSubrecordThreshold;

int check_record_unit(int unit, Unit** out, bool write) {
    Unit* u = detail::find_unit(unit);
    if (u == nullptr || u->form != Form::Record) return kNotOpen;
    if (write ? !u->writable : !u->readable) return kNotOpen;
    *out = u;
    return 0;
}

std::uint32_t decode_length(const Unit& u, const unsigned char (&bytes)[4]) {
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return u.swap ? __builtin_bswap32(v) : v;
}

void encode_length(const Unit& u, std::uint32_t v, unsigned char (&bytes)[4]) {
    if (u.swap) v = __builtin_bswap32(v);
    std::memcpy(bytes, &v, 4);
}

// The end of the file inside or before a record: the unit stays at the end, and every
// read fails alike until a rewind.
int met_end(Unit& u) {
    u.at_end = true;
    return kEndOfFile;
}

// Reads a leading length.  0, kEndOfFile or an errno value.
int read_leading(Unit& u, std::uint32_t* length, bool* more) {
    unsigned char bytes[4];
    std::size_t got = 0;
    const int err = detail::read_bytes(u, bytes, 4, &got);
    if (err != 0) return err;
    if (got < 4) return met_end(u);
    const std::uint32_t v = decode_length(u, bytes);
    *length = v & kLengthMask;
    *more = (v & kMoreFlag) != 0;
    return 0;
}

// Passes over `remaining` data bytes of the current sub-record, its trailing length and
// every further sub-record of the record.
int skip_rest_of_record(Unit& u, std::int64_t remaining, bool more) {
    for (;;) {
        bool ended = false;
        const int err = detail::skip_bytes(u, remaining + 4, &ended);
        if (err != 0) return err;
        if (ended) return met_end(u);
        if (!more) return 0;
        std::uint32_t length = 0;
        const int status = read_leading(u, &length, &more);
        if (status != 0) return status;
        remaining = length;
    }
}

// Whether the sub-records after the current one hold at least `needed` more data bytes;
// `*known` is false when that cannot be told without reading (the file ends inside the
// chain, or the unit cannot be read at an offset).  Only lengths are looked at.
bool chain_holds(const Unit& u, std::int64_t next_leading, std::int64_t needed, bool* known) {
    *known = false;
    if (!u.seekable) return false;
    std::int64_t off = next_leading;
    std::int64_t total = 0;
    for (;;) {
        unsigned char bytes[4];
        const ssize_t r = ::pread(u.fd, bytes, 4, static_cast<off_t>(off));
        if (r != 4) return false;
        const std::uint32_t v = decode_length(u, bytes);
        total += v & kLengthMask;
        if (total >= needed) {
            *known = true;
            return true;
        }
        if ((v & kMoreFlag) == 0) {
            *known = true;
            return false;
        }
        off += 4 + static_cast<std::int64_t>(v & kLengthMask) + 4;
    }
}

int read_items(Unit& u, std::span<const ReadItem> items) {
    std::uint32_t length = 0;
    bool more = false;
    int status = read_leading(u, &length, &more);
    if (status != 0) return status;
    std::int64_t remaining = length;  // data bytes left in the current sub-record

    for (const ReadItem& item : items) {
        const auto width = static_cast<std::size_t>(item.width);
        std::int64_t need = static_cast<std::int64_t>(item.count * width);
        if (need == 0) continue;
        if (need > remaining) {
            bool fits = false;
            if (more) {
                bool known = false;
                fits = chain_holds(u, u.pos + remaining + 4, need - remaining, &known) || !known;
            }
            if (!fits) {
                // Too short: nothing of this item is stored, and the unit moves on.
                status = skip_rest_of_record(u, remaining, more);
                return status != 0 ? status : kRecordTooShort;
            }
        }
        char* dst = static_cast<char*>(item.data);
        const bool convert = u.swap && width > 1;
        std::size_t stored = 0;     // bytes of the item read so far
        std::size_t converted = 0;  // values of the item already in the host's order
        // Subtle: only whole values may change the caller's memory.  A value that straddles
        // two sub-records has its first bytes stored before the rest is met, so the value it
        // replaces is kept aside until the rest has been read.
        constexpr std::size_t kNothingKept = static_cast<std::size_t>(-1);
        unsigned char kept[8];
        std::size_t kept_at = kNothingKept;  // byte offset in the item of the value kept aside
        const auto fail_inside = [&](int failure) {
            if (stored % width != 0 && kept_at != kNothingKept && kept_at == stored - stored % width)
                std::memcpy(dst + kept_at, kept, width);
            return failure;
        };
        while (need > 0) {
            if (remaining == 0) {
                if (!more) {
                    status = skip_rest_of_record(u, 0, false);
                    return fail_inside(status != 0 ? status : kRecordTooShort);
                }
                bool ended = false;
                status = detail::skip_bytes(u, 4, &ended);
                if (status != 0) return fail_inside(status);
                if (ended) return fail_inside(met_end(u));
                status = read_leading(u, &length, &more);
                if (status != 0) return fail_inside(status);
                remaining = length;
                continue;
            }
            // Values to convert are read in blocks that stay in cache for the conversion.
            const std::int64_t block = convert ? kConvertBlockBytes : need;
            auto take = static_cast<std::size_t>(std::min({need, remaining, block}));
            std::int64_t avail = 0;
            status = detail::bytes_available(u, static_cast<std::int64_t>(take), &avail);
            if (status != 0) return fail_inside(status);
            const bool file_ends = avail < static_cast<std::int64_t>(take);
            if (file_ends) {
                // The file ends inside these data: take the whole values before its end.
                const std::size_t whole_end = (stored + static_cast<std::size_t>(avail)) / width * width;
                take = whole_end > stored ? whole_end - stored : 0;
            }
            // A value whose first bytes this block stores and whose rest lies beyond it.
            const std::size_t last_start = (stored + take) / width * width;
            if ((stored + take) % width != 0 && last_start >= stored) {
                kept_at = last_start;
                std::memcpy(kept, dst + kept_at, width);
            }
            std::size_t got = 0;
            status = detail::read_bytes(u, dst + stored, take, &got);
            stored += got;
            if (convert) {
                const std::size_t whole = stored / width;
                detail::swap_in_place(dst + converted * width, whole - converted, item.width);
                converted = whole;
            }
            if (status == 0 && file_ends) {
                bool ended = false;
                status = detail::skip_bytes(u, remaining - static_cast<std::int64_t>(got), &ended);
            }
            if (status == 0 && (got < take || file_ends)) status = met_end(u);
            if (status != 0) return fail_inside(status);  // the values read whole stay stored
            need -= static_cast<std::int64_t>(take);
            remaining -= static_cast<std::int64_t>(take);
        }
    }
    return skip_rest_of_record(u, remaining, more);
}

// Where the sub-records of a record end.  Every sub-record but the last holds the limit's
// bytes cut down to the last boundary between two of the record's values, so no value is
// ever split: each item has its own value width, and a cut is placed by the item it falls in.
class SubrecordCuts {
public:
    SubrecordCuts(std::span<const WriteItem> items, std::int64_t total, std::int64_t limit)
        : items_(items), total_(total), limit_(limit) {}

    // The data bytes of the sub-record that starts `start` bytes into the record (always
    // a value boundary).
    std::int64_t size_from(std::int64_t start) {
        if (total_ - start <= limit_) return total_ - start;
        const std::int64_t target = start + limit_;  // the furthest the cut may lie; < total_
        // The cuts only move forward, so the item holding the target is searched for from
        // where the last search ended.
        while (item_begin_ + item_bytes(item_) <= target) {
            item_begin_ += item_bytes(item_);
            ++item_;
        }
        const std::int64_t width = items_[item_].width;
        std::int64_t cut = item_begin_ + (target - item_begin_) / width * width;
        // Subtle: a value wider than the limit (only with a test threshold) gets a
        // sub-record of its own rather than none.
        if (cut <= start) cut = start + width;
        return cut - start;
    }

private:
    std::int64_t item_bytes(std::size_t i) const {
        return static_cast<std::int64_t>(items_[i].count) * items_[i].width;
    }

    std::span<const WriteItem> items_;
    std::int64_t total_;
    std::int64_t limit_;
    std::size_t item_ = 0;         // the item holding the last cut's target
    std::int64_t item_begin_ = 0;  // its first byte in the record
};

// Writes the data bytes of one record, cutting them into the planned sub-records.
class FramedWriter {
public:
    FramedWriter(Unit& u, std::int64_t total, SubrecordCuts cuts) : u_(u), total_(total), cuts_(cuts) {}

    int begin() { return open_sub(); }

    int emit(const char* p, std::size_t n) {
        while (n > 0) {
            if (left_ == 0) {
                int err = close_sub();
                if (err == 0) err = open_sub();
                if (err != 0) return err;
            }
            const auto take = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(n)));
            const int err = detail::write_bytes(u_, p, take);
            if (err != 0) return err;
            p += take;
            n -= take;
            left_ -= static_cast<std::int64_t>(take);
        }
        return 0;
    }

    int end() { return close_sub(); }

private:
    int open_sub() {
        size_ = cuts_.size_from(written_);
        written_ += size_;
        left_ = size_;
        const bool more = written_ < total_;
        return put_length(static_cast<std::uint32_t>(size_) | (more ? kMoreFlag : 0));
    }
    int close_sub() {
        const bool preceded = written_ > size_;
        return put_length(static_cast<std::uint32_t>(size_) | (preceded ? kMoreFlag : 0));
    }
    int put_length(std::uint32_t v) {
        unsigned char bytes[4];
        encode_length(u_, v, bytes);
        return detail::write_bytes(u_, bytes, 4);
    }

    Unit& u_;
    std::int64_t total_;
    SubrecordCuts cuts_;
    std::int64_t written_ = 0;  // data bytes of the sub-records opened so far
    std::int64_t size_ = 0;     // data bytes of the current sub-record
    std::int64_t left_ = 0;     // of those, not yet written
};

int write_items(Unit& u, std::span<const WriteItem> items) {
    std::int64_t total = 0;
    for (const WriteItem& item : items) total += static_cast<std::int64_t>(item.count) * item.width;
    const std::int64_t limit = total >= g_subrecord_threshold ? g_subrecord_threshold - 1 : total;

    int status = detail::begin_write(u);
    if (status != 0) return status;
    FramedWriter out(u, total, SubrecordCuts(items, total, limit));
    status = out.begin();
    static std::vector<char> scratch;
    for (const WriteItem& item : items) {
        if (status != 0) break;
        const char* src = static_cast<const char*>(item.data);
        const auto width = static_cast<std::size_t>(item.width);
        const std::size_t bytes = item.count * width;
        if (!u.swap || width == 1) {
            status = out.emit(src, bytes);
            continue;
        }
        if (scratch.size() < kScratchBytes) scratch.resize(kScratchBytes);
        const std::size_t per_chunk = kScratchBytes / width;
        for (std::size_t done = 0; done < item.count && status == 0; done += per_chunk) {
            const std::size_t n = std::min(per_chunk, item.count - done);
            std::memcpy(scratch.data(), src + done * width, n * width);
            detail::swap_in_place(scratch.data(), n, item.width);
            status = out.emit(scratch.data(), n * width);
        }
    }
    if (status == 0) status = out.end();
    return status;
}

}  // namespace

int read_record(int unit, std::span<const ReadItem> items, int* iostat) {
    Unit* u = nullptr;
    int status = check_record_unit(unit, &u, false);
    if (status == 0) status = detail::begin_read(*u);
    if (status == 0) status = u->at_end ? kEndOfFile : read_items(*u, items);
    return finish(status, iostat, "read", unit);
}

int skip_record(int unit, int* iostat) {
    Unit* u = nullptr;
    int status = check_record_unit(unit, &u, false);
    if (status == 0) status = detail::begin_read(*u);
    if (status == 0) status = u->at_end ? kEndOfFile : read_items(*u, {});
    return finish(status, iostat, "skip", unit);
}

int write_record(int unit, std::span<const WriteItem> items, int* iostat) {
    Unit* u = nullptr;
    int status = check_record_unit(unit, &u, true);
    if (status == 0) status = write_items(*u, items);
    return finish(status, iostat, "write", unit);
}

void set_subrecord_threshold_for_testing(std::int64_t bytes) { g_subrecord_threshold = bytes; }

}  // namespace io
