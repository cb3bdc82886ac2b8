// The process-wide unit table: numbered units naming open files.
//
// Units 0, 5 and 6 are standard error, standard input and standard output from the
// start of the process.  Every other unit is opened by name with a requested status
// (old / new / unknown / replace), an action and a form (text or record file with its
// byte order).  Every operation that takes an optional `iostat` behaves like this:
//   - with `iostat` given, the status is stored there (0 success, -1 end of file,
//     a positive value otherwise) and also returned;
//   - without it, a failure ends the process with status 127 after one diagnostic
//     on standard error (see file_error.h); success returns 0.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace io {

enum class FileStatus { Old, New, Unknown, Replace };
enum class Action { Read, Write, ReadWrite };
enum class Form { Text, Record };
enum class ByteOrder { Native, Big, Little };

struct OpenOptions {
    FileStatus status = FileStatus::Unknown;
    Action action = Action::ReadWrite;
    Form form = Form::Text;
    ByteOrder order = ByteOrder::Native;  // record files only
};

inline constexpr int kStdErr = 0;
inline constexpr int kStdIn = 5;
inline constexpr int kStdOut = 6;

// Status values shared by the whole file layer.
inline constexpr int kEndOfFile = -1;
inline constexpr int kRecordTooShort = 219;  // a read asked for more bytes than its record holds
inline constexpr int kBadValue = 5010;       // a text field is not the value its format asks for
inline constexpr int kNotOpen = 5002;         // the unit names no open file / wrong form or action
inline constexpr int kBadFormat = 5006;       // a format literal that cannot be parsed or applied

// Opens the file `name` on `unit`.  Old: must exist.  New: must not exist; created.
// Unknown: opened when it exists, created otherwise (its contents kept).  Replace:
// created, or emptied when it exists.  A unit that is already open is closed first.
int open_unit(int unit, std::string_view name, const OpenOptions& options, int* iostat = nullptr);

// Flushes and closes the file on `unit`; closing a unit that is not open does nothing.
int close_unit(int unit, int* iostat = nullptr);

// Whether a file is open on `unit` (the standard units count as open).
bool is_open(int unit, int* iostat = nullptr);

// Whether a file of this name exists.
bool file_exists(std::string_view name);

// The name the unit was opened with ("" for a unit that is not open).
std::string unit_file_name(int unit);

// Positions the unit at its first record or line and clears an end of file met before;
// a unit that is not open is left alone; a failure ends the process.
void rewind_unit(int unit);

// The lowest unit number from `lo` to `hi` that is not open and not in `exclude`,
// or -1 when there is none.
int first_free_unit(int lo, int hi, std::span<const int> exclude = {});

// Text files: reads the next line (without its line end; a CR before the LF belongs to
// the line end).  At the end of the file: -1.
int read_line(int unit, std::string& line, int* iostat = nullptr);

// Text files: steps back one line, so that the last line read is read again.  After an
// end of file it steps back over the end only.  A failure ends the process.
void backspace_unit(int unit);

// Text files and the standard units: writes `line` and a line end.  A line on standard
// error first pushes out what standard output holds, so that the two keep their order;
// if that fails, standard output's next flush (at the latest the end of the run) reports it.
int write_line(int unit, std::string_view line, int* iostat = nullptr);

// Flushes every unit open for writing (standard output and error included).
void flush_all();

// Flushes and closes every open unit except the standard ones (the normal end of a run).
// The layer calls it by itself when the process ends normally (returning from main or
// exit), and flushes standard output and error after it.
void close_all();

}  // namespace io
