// A small program for the end-of-run tests: it writes two lines on standard output and
// output to two files through the unit table, then either ends normally without closing
// anything ("normal") or makes a read past the end of a record file that checks no
// status ("fatal").  Two more modes write the two lines and then end normally: "message"
// after one line on standard error, "full" after a record written to /dev/full on a unit
// it leaves open.  Mode "streams" writes nothing but lines taking turns on standard error
// and standard output, the last one left for the end of the run to write out.  It works
// in the current directory.

#include <cstring>

#include "io/free_form.h"
#include "io/record_file.h"
#include "io/units.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "streams") == 0) {
        io::write_line(io::kStdErr, "E1");
        io::write_free(io::kStdOut, "O1");
        io::write_free(io::kStdErr, "E2");
        io::write_line(io::kStdOut, "O2");
        return 0;
    }
    const bool fatal = argc > 1 && std::strcmp(argv[1], "fatal") == 0;

    io::write_line(io::kStdOut, "first line");
    io::write_line(io::kStdOut, "second line");

    const float value = 1.0f;
    const io::WriteItem item = io::write_from(value);
    if (argc > 1 && std::strcmp(argv[1], "message") == 0) {
        io::write_line(io::kStdErr, "a message");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "full") == 0) {
        io::open_unit(16, "/dev/full", {io::FileStatus::Unknown, io::Action::Write, io::Form::Record});
        io::write_record(16, std::span<const io::WriteItem>(&item, 1));
        return 0;
    }

    io::open_unit(16, "out.bin", {io::FileStatus::Replace, io::Action::Write, io::Form::Record, io::ByteOrder::Big});
    io::write_record(16, std::span<const io::WriteItem>(&item, 1));
    io::open_unit(17, "out.txt", {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
    io::write_line(17, "kept text");

    if (!fatal) return 0;

    io::open_unit(13, "x.bin", {io::FileStatus::Replace, io::Action::ReadWrite, io::Form::Record});
    io::write_record(13, std::span<const io::WriteItem>(&item, 1));
    io::rewind_unit(13);
    float back = 0.0f;
    const io::ReadItem target = io::read_into(back);
    io::read_record(13, std::span<const io::ReadItem>(&target, 1));
    io::read_record(13, std::span<const io::ReadItem>(&target, 1));  // past the end: ends the process
    io::write_line(io::kStdOut, "not reached");
    return 0;
}
