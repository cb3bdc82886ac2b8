// The end of the process on a file error that no status variable catches.
#pragma once

#include <string_view>

namespace io {

// A short text for a file-layer status (-1, 219, kBadValue, an errno value, ...).
std::string_view status_text(int status);

// Flushes every unit open for writing (standard output included, so nothing written
// before is lost), writes one diagnostic line on standard error naming the error, the
// operation ("open", "read", "skip", "write", "close", "rewind", "backspace", "flush"),
// the unit and its file, and ends the process with status 127 (_exit: no exit handlers).
[[noreturn]] void fail_file_operation(std::string_view operation, int unit, int status);

}  // namespace io
