// The end of the process on a file error that no status variable catches.
#pragma once

#include <string_view>

namespace io {

// A short text for a file-layer status (-1, 219, kBadValue, an errno value, ...).
std::string_view status_text(int status);

// Writes one diagnostic on standard error naming the error, the operation ("open",
// "read", "write", "close", "rewind", ...), the unit and its file, flushes every unit
// open for writing, and ends the process with status 127.
[[noreturn]] void fail_file_operation(std::string_view operation, int unit, int status);

}  // namespace io
