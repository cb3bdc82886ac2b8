#include "io/format.h"

#include <charconv>
#include <string>

#include "io/file_error.h"
#include "io/format_editors.h"
#include "io/format_walker.h"
#include "io/units.h"

namespace io {

namespace {

// The line being built: a column position that X moves on and the characters written so
// far.  The line is as long as the furthest column written; skipped columns that a later
// field passes over become blanks.
class LineBuilder {
public:
    void put(const std::string& field) {
        if (line_.size() < column_) line_.resize(column_, ' ');
        line_.replace(column_, field.size(), field);
        column_ += field.size();
    }
    void skip(std::size_t columns) { column_ += columns; }
    std::string take() {
        column_ = 0;
        return std::move(line_);
    }

private:
    std::string line_;
    std::size_t column_ = 0;
};

std::string shortest_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string asterisks(int width) { return std::string(width > 0 ? static_cast<std::size_t>(width) : 1, '*'); }

std::string edit_value(const detail::EditDescriptor& descriptor, const FormatValue& value) {
    const auto* text = std::get_if<std::string_view>(&value);
    const auto* integer = std::get_if<std::int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    switch (descriptor.kind) {
        case detail::EditKind::Text:
            if (text) return detail::edit_text(*text, descriptor.width);
            // Subtle: callers hand integers to "(A)" (the directory reader's status line);
            // they come out as their digits, as a text would.
            if (integer) return detail::edit_text(std::to_string(*integer), descriptor.width);
            return detail::edit_text(shortest_text(*real), descriptor.width);
        case detail::EditKind::Integer:
            if (integer) return detail::edit_integer(*integer, descriptor.width);
            return asterisks(descriptor.width);
        case detail::EditKind::Fixed:
            if (real) return detail::edit_fixed(*real, descriptor.width, descriptor.decimals);
            if (integer) return detail::edit_fixed(static_cast<double>(*integer), descriptor.width, descriptor.decimals);
            return asterisks(descriptor.width);
        case detail::EditKind::Skip:
        case detail::EditKind::NewLine:
            break;
    }
    return std::string();
}

int build_lines(std::string_view format, std::span<const FormatValue> values, std::vector<std::string>& lines) {
    detail::ParsedFormat parsed;
    if (detail::parse_format(format, parsed) != 0) return kBadFormat;
    detail::FormatWalker walker(parsed);
    LineBuilder line;
    std::size_t next_value = 0;
    bool placed_since_start = false;
    while (true) {
        const std::optional<detail::EditDescriptor> descriptor = walker.next();
        if (!descriptor) {
            if (next_value == values.size()) break;
            if (!placed_since_start) return kBadFormat;  // the format would go round for ever
            lines.push_back(line.take());
            walker.revert();
            placed_since_start = false;
            continue;
        }
        if (descriptor->is_data()) {
            // Subtle: the statement ends at the first data descriptor without a value; X
            // after the last value moves nothing onto the line, while / still ends it.
            if (next_value == values.size()) break;
            line.put(edit_value(*descriptor, values[next_value++]));
            placed_since_start = true;
        } else if (descriptor->kind == detail::EditKind::Skip) {
            line.skip(static_cast<std::size_t>(descriptor->width));
        } else {
            lines.push_back(line.take());
        }
    }
    lines.push_back(line.take());
    return 0;
}

}  // namespace

std::vector<std::string> format_lines(std::string_view format, std::span<const FormatValue> values, int* status) {
    std::vector<std::string> lines;
    const int result = build_lines(format, values, lines);
    if (result != 0) lines.clear();
    if (status) *status = result;
    return lines;
}

void write_formatted_values(int unit, std::string_view format, std::span<const FormatValue> values) {
    std::vector<std::string> lines;
    if (build_lines(format, values, lines) != 0) fail_file_operation("write", unit, kBadFormat);
    for (const std::string& text : lines) write_line(unit, text);
}

}  // namespace io
