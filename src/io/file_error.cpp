// The process-ending file error: everything written so far reaches its files, then one
// line on standard error says what failed, and the process ends with status 127.

#include "io/file_error.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "io/unit_state.h"
#include "io/units.h"

namespace io {

std::string_view status_text(int status) {
    switch (status) {
        case 0: return "no error";
        case kEndOfFile: return "end of file";
        case kRecordTooShort: return "record too short for the values asked";
        case kBadValue: return "bad value in a text field";
        case kNotOpen: return "unit not open for this operation";
        default: break;
    }
    if (status > 0) {
        // strerror's texts are static for the error numbers the platform knows.
        return std::strerror(status);
    }
    return "unknown file error";
}

void fail_file_operation(std::string_view operation, int unit, int status) {
    detail::flush_all_quietly();

    std::string message = program_invocation_short_name;
    message += ": file error: ";
    message += status_text(status);
    message += " during ";
    message += operation;
    message += " on unit ";
    message += std::to_string(unit);
    const detail::Unit* u = detail::find_unit(unit);
    if (u == nullptr) {
        message += " (no file open)";
    } else if (u->standard) {
        message += unit == kStdIn ? " (standard input)" : unit == kStdOut ? " (standard output)" : " (standard error)";
    } else {
        message += " (file '";
        message += u->name;
        message += "')";
    }
    message += '\n';

    // Straight to the descriptor: the unit table may be what failed.
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t r = ::write(2, message.data() + done, message.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    // Subtle: _exit, not exit: the exit handler would flush and close the units again,
    // and a failing close there would start a second diagnostic.
    ::_exit(127);
}

}  // namespace io
