// The out-of-memory end: flush, one diagnostic on standard error, status 127.

#include "common/process_end.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace common {

namespace {

constinit std::atomic<FlushBeforeEnd> flush_before_end{nullptr};
constinit std::atomic<bool> ending{false};

// One diagnostic line, built in place: the heap is what failed.
class Line {
public:
    Line& operator<<(std::string_view text) {
        const std::size_t room = sizeof text_ - 1 - length_;  // one byte kept for the line end
        const std::size_t n = text.size() < room ? text.size() : room;
        for (std::size_t i = 0; i < n; ++i) text_[length_ + i] = text[i];
        length_ += n;
        return *this;
    }
    Line& operator<<(std::size_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    // The line with its line end.
    std::string_view finished() {
        text_[length_] = '\n';
        return {text_, length_ + 1};
    }

private:
    char text_[512];
    std::size_t length_ = 0;
};

// The first failure's line, kept for the case that the flush fails in its turn.
Line pending;

Line start_line() {
    Line line;
    line << program_invocation_short_name << ": out of memory: ";
    return line;
}

[[noreturn]] void end(const Line& line) {
    if (ending.exchange(true)) {
        // Subtle: the flush itself ran out of memory; the diagnostic is still the first
        // failure's, and there is only one.
        write_to_standard_error(pending.finished());
        ::_exit(127);
    }
    pending = line;
    if (const FlushBeforeEnd flush = flush_before_end.load()) flush();
    write_to_standard_error(pending.finished());
    // Subtle: _exit, as at the end on a file error: the exit handlers would flush and
    // close the units again, and would need memory to do it.
    ::_exit(127);
}

// The line's start for `bytes` bytes asked for, or for more than `bytes` when `beyond`.
Line could_not_allocate(std::size_t bytes, bool beyond = false) {
    Line line = start_line();
    line << "could not allocate " << (beyond ? "more than " : "") << bytes << " bytes";
    return line;
}

// A size asked for that is known only to be larger than `limit` bytes.
[[noreturn]] void fail_allocation_beyond(std::size_t limit, std::string_view detail) {
    end(could_not_allocate(limit, true) << " (" << detail << ")");
}

std::terminate_handler previous_terminate = nullptr;

// An exception that nothing caught: when it says that memory could not be had, the end
// is this one; any other goes on to the handler that was there before.
[[noreturn]] void on_terminate() {
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc& e) {
            fail_allocation(e.what());
        } catch (const std::length_error& e) {
            // Subtle: the size asked for is lost; it exceeded the largest size of some
            // container, and no container holds fewer bytes than a string of chars.
            fail_allocation_beyond(std::string().max_size(), e.what());
        } catch (...) {
        }
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

#if !QV_REPLACES_ALLOCATION_FUNCTIONS
[[noreturn]] void on_failed_new() { fail_allocation(); }
#endif

// Subtle: set while the process starts, before main, so that a program using the
// libraries gets this end without a call of its own, and at the first priority, before
// the static objects of any other part are made; a new handler set before is kept.
struct SetHandlers {
    SetHandlers() {
#if !QV_REPLACES_ALLOCATION_FUNCTIONS
        if (std::get_new_handler() == nullptr) std::set_new_handler(on_failed_new);
#endif
        previous_terminate = std::set_terminate(on_terminate);
    }
};
__attribute__((init_priority(101))) const SetHandlers handlers_set;

}  // namespace

void write_to_standard_error(std::string_view text) noexcept {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t r = ::write(2, text.data() + done, text.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
}

void set_flush_before_end(FlushBeforeEnd flush) noexcept { flush_before_end.store(flush); }

void fail_array_allocation(std::span<const std::ptrdiff_t> extents, std::size_t value_size,
                           std::optional<std::size_t> bytes) noexcept {
    Line line = bytes ? could_not_allocate(*bytes) : could_not_allocate(std::numeric_limits<std::size_t>::max(), true);
    line << " for an array of ";
    for (std::size_t d = 0; d < extents.size(); ++d) {
        if (d > 0) line << " x ";
        line << static_cast<std::size_t>(extents[d]);
    }
    line << " " << value_size << "-byte values";
    end(line);
}

void fail_allocation_of(std::size_t bytes) noexcept { end(could_not_allocate(bytes)); }

void fail_allocation(std::string_view detail) noexcept {
    Line line = start_line();
    line << "an allocation failed";
    if (!detail.empty()) line << " (" << detail << ")";
    end(line);
}

}  // namespace common
