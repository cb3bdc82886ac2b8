// The process-ending file error: everything written so far reaches its files, then one
// line on standard error says what failed, and the process ends with status 127.

#include "io/file_error.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/process_end.h"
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
        case kBadFormat: return "bad format";
        default: break;
    }
    if (status > 0) {
        // strerror's texts are static for the error numbers the platform knows.
        return std::strerror(status);
    }
    return "unknown file error";
}

void fail_file_operation(std::string_view operation, int unit, int status, std::string_view file_name) {
    detail::flush_all_quietly();

    std::string message = program_invocation_short_name;
    message += ": file error: ";
    message += status_text(status);
    message += " during ";
    message += operation;
    message += " on unit ";
    message += std::to_string(unit);
    const detail::Unit* u = detail::find_unit(unit);
    if (!file_name.empty()) {
        message += " (file '";
        message += file_name;
        message += "')";
    } else if (u == nullptr) {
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
    common::write_to_standard_error(message);
    // Subtle: _exit, not exit: the exit handler would flush and close the units again,
    // and a failing close there would start a second diagnostic.
    ::_exit(127);
}

}  // namespace io
