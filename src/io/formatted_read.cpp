/*
 * Reads values from text lines in two ways: by column under a format literal, and as a list of
 * numbers. read_fields parses the format, pulls lines from a LineSource and steps a FormatWalker.
 * Each data descriptor goes, with the current column, to store_field, which cuts the field out of
 * the line and stores it in the next target. parse_formatted_line feeds read_fields a single line
 * and read_formatted_targets the lines of a unit; parse_list and read_list do the same for list
 * reads, converting each token with list_number. Statuses are returned, or handed to
 * fail_file_operation when the caller passes no iostat.
 */
#include "io/formatted_read.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "io/file_error.h"
#include "io/format.h"
#include "io/format_walker.h"
#include "io/units.h"

namespace io {

namespace {

// Columns [column, column + width) of the line, blank-padded past its end.
std::string field_of(std::string_view line, std::size_t column, std::size_t width) {
    std::string field(width, ' ');
    // Line "AB", column 1, width 4 gives "B   "; a column at or past the line's end gives all
    // blanks.
    if (column < line.size()) {
        const std::size_t n = std::min(width, line.size() - column);
        field.replace(0, n, line.substr(column, n));
    }
    return field;
}

// Subtle: a field wider than its target hands over its LAST characters (so "(2A41)"
// into a 40-character text drops the field's first column); a narrower one is
// blank-padded on the right.
std::string text_for_target(const std::string& field, std::size_t length) {
    // Field "ABCDEFG" into a text of length 4 gives "DEFG"; field "AB" gives "AB  ".
    if (field.size() >= length) return field.substr(field.size() - length);
    return field + std::string(length - field.size(), ' ');
}

// An I field: blanks anywhere are ignored, all blanks read 0, one leading sign.
std::optional<std::int32_t> integer_field(std::string_view field) {
    bool negative = false;
    bool sign_seen = false;
    bool digit_seen = false;
    std::int64_t magnitude = 0;
    for (const char c : field) {
        // Blanks are skipped even between digits, so " 1 2" reads 12.
        if (c == ' ') continue;
        if (c == '+' || c == '-') {
            // A sign after a digit, or a second sign, is an error: "1-" and "+-3" both fail.
            if (sign_seen || digit_seen) return std::nullopt;
            sign_seen = true;
            negative = c == '-';
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digit_seen = true;
        magnitude = magnitude * 10 + (c - '0');
        // The cap of 2147483648 lets "-2147483648" through and keeps a long digit run from
        // overflowing the 64-bit accumulator.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    // All blanks leave no sign and no digit and read as 0; a lone sign does not.
    if (sign_seen && !digit_seen) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // The positive side of the cap: "2147483648" is rejected here.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::size_t target_length(const ReadTarget& target) {
    if (const auto* text = std::get_if<std::string*>(&target)) return (*text)->size();
    return sizeof(std::int32_t);
}

int store_field(const detail::EditDescriptor& descriptor, std::string_view line, std::size_t column,
                const ReadTarget& target, std::size_t& width) {
    if (descriptor.kind == detail::EditKind::Text) {
        const std::size_t length = target_length(target);
        // Plain A reads as many columns as the target is long; Aw reads w columns, which
        // text_for_target then fits to the target.
        width = descriptor.width < 0 ? length : static_cast<std::size_t>(descriptor.width);
        const std::string text = text_for_target(field_of(line, column, width), length);
        if (auto* const* s = std::get_if<std::string*>(&target)) {
            **s = text;
        } else {
            // The first four characters of the fitted text are copied byte for byte into the
            // integer's storage.
            std::memcpy(std::get<std::int32_t*>(target), text.data(), sizeof(std::int32_t));
        }
        return 0;
    }
    if (descriptor.kind != detail::EditKind::Integer || descriptor.width <= 0 ||
        !std::holds_alternative<std::int32_t*>(target))
        return kBadFormat;
    // width tells the caller how many columns to advance; on kBadValue the target is left as it
    // was.
    width = static_cast<std::size_t>(descriptor.width);
    const std::optional<std::int32_t> value = integer_field(field_of(line, column, width));
    if (!value) return kBadValue;
    *std::get<std::int32_t*>(target) = *value;
    return 0;
}

int read_fields(const LineSource& next_line, std::string_view format, std::span<const ReadTarget> targets) {
    detail::ParsedFormat parsed;
    if (detail::parse_format(format, parsed) != 0) return kBadFormat;
    std::string line;
    // The first line is read before any descriptor, so a read with no targets still takes one
    // line.
    if (const int status = next_line(line); status != 0) return status;
    detail::FormatWalker walker(parsed);
    std::size_t column = 0;
    std::size_t next_target = 0;
    bool stored_since_start = false;
    while (true) {
        const std::optional<detail::EditDescriptor> descriptor = walker.next();
        if (!descriptor) {
            if (next_target == targets.size()) return 0;
            // If no value was stored since the start or the last reversion, the part reverted to
            // has no data descriptor and would only take lines without storing anything.
            if (!stored_since_start) return kBadFormat;
            if (const int status = next_line(line); status != 0) return status;
            column = 0;
            // More targets than fields: a new line is taken, columns restart at 0 and the walker
            // reverts.
            walker.revert();
            stored_since_start = false;
            continue;
        }
        if (descriptor->is_data()) {
            // The read ends at the first data descriptor with no target left, so a / before it is
            // still carried out: "(I3,/)" with one target takes a second line.
            if (next_target == targets.size()) return 0;
            std::size_t width = 0;
            if (const int status = store_field(*descriptor, line, column, targets[next_target], width); status != 0)
                return status;
            ++next_target;
            // The column may pass the line's end; field_of then supplies blanks.
            column += width;
            stored_since_start = true;
        } else if (descriptor->kind == detail::EditKind::Skip) {
            column += static_cast<std::size_t>(descriptor->width);
        } else {
            // A / drops the rest of the current line.
            if (const int status = next_line(line); status != 0) return status;
            column = 0;
        }
    }
}

// ---- list-style read ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return is_blank(c) || c == ','; }

// A plain decimal number with an optional E or D exponent, converted correctly rounded.
std::optional<double> list_number(std::string_view token) {
    std::string text;
    std::size_t p = 0;
    bool negative = false;
    // Only a minus goes into the text, since std::from_chars rejects a leading plus.
    if (p < token.size() && (token[p] == '+' || token[p] == '-')) negative = token[p++] == '-';
    if (negative) text += '-';
    int digits = 0;
    // The number of digits before the point counted from the first non-zero one (negative:
    // the zeros after the point before it), to tell an overflow from an underflow.
    int order = 0;
    bool significant_seen = false;
    int integer_digits = 0;
    while (p < token.size() && std::isdigit(static_cast<unsigned char>(token[p]))) {
        if (token[p] != '0' && !significant_seen) significant_seen = true;
        if (significant_seen) ++integer_digits;
        text += token[p++];
        ++digits;
    }
    // For "123.4" order is 3, for "0.5" it is 0, and for "0.004" the loop below sets it to -2.
    order = integer_digits;
    if (p < token.size() && token[p] == '.') {
        text += token[p++];
        int fraction_zeros = 0;
        while (p < token.size() && std::isdigit(static_cast<unsigned char>(token[p]))) {
            if (!significant_seen) {
                if (token[p] == '0') {
                    ++fraction_zeros;
                } else {
                    significant_seen = true;
                    order = -fraction_zeros;
                }
            }
            text += token[p++];
            ++digits;
        }
    }
    // A token without digits, such as "." or "E5", is not a number.
    if (digits == 0) return std::nullopt;
    long exponent = 0;
    if (p < token.size() && (token[p] == 'E' || token[p] == 'e' || token[p] == 'D' || token[p] == 'd')) {
        text += 'e';
        ++p;
        bool exponent_negative = false;
        if (p < token.size() && (token[p] == '+' || token[p] == '-')) {
            exponent_negative = token[p] == '-';
            text += token[p++];
        }
        int exponent_digits = 0;
        while (p < token.size() && std::isdigit(static_cast<unsigned char>(token[p]))) {
            // The exponent stops growing past 100000, enough for the range test below and short of
            // overflowing `long`; from_chars still sees every digit.
            if (exponent < 100000) exponent = exponent * 10 + (token[p] - '0');
            text += token[p++];
            ++exponent_digits;
        }
        if (exponent_digits == 0) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    // Any leftover character, such as a second point or a letter, rejects the token.
    if (p != token.size()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for an 8-byte real reads as zero; too large is not a value.
        if (order + exponent > 0) return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

int parse_formatted_line(std::string_view line, std::string_view format, std::span<const ReadTarget> targets) {
    bool given = false;
    // The line is handed out once; a / or a reversion that asks for another line gets kEndOfFile.
    const LineSource one_line = [&](std::string& out) {
        if (given) return kEndOfFile;
        given = true;
        out.assign(line);
        return 0;
    };
    return read_fields(one_line, format, targets);
}

int read_formatted_targets(int unit, std::string_view format, std::span<const ReadTarget> targets, int* iostat) {
    const LineSource from_unit = [unit](std::string& out) {
        int status = 0;
        read_line(unit, out, &status);
        return status;
    };
    const int status = read_fields(from_unit, format, targets);
    if (iostat) *iostat = status;
    // With iostat the status goes back to the caller; without it any nonzero status goes to
    // fail_file_operation.
    if (status != 0 && !iostat) fail_file_operation("read", unit, status);
    return status;
}

int parse_list(const LineSource& next_line, std::span<double> values) {
    std::string line;
    // A new line is taken even when `values` is empty.
    if (const int status = next_line(line); status != 0) return status;
    std::size_t p = 0;
    bool after_value = false;  // a value stood last, with no comma after it yet
    for (std::size_t n = 0; n < values.size();) {
        if (p >= line.size()) {
            // A line end separates like a blank.
            if (const int status = next_line(line); status != 0) return status;
            p = 0;
            continue;
        }
        const char c = line[p];
        if (is_blank(c)) {
            ++p;
        } else if (c == ',') {
            // after_value survives a line end, so a value, a line end and then a comma are
            // accepted.
            if (!after_value) return kBadValue;  // an empty value
            after_value = false;
            ++p;
        } else {
            const std::size_t start = p;
            while (p < line.size() && !ends_token(line[p])) ++p;
            const std::optional<double> value = list_number(std::string_view(line).substr(start, p - start));
            if (!value) return kBadValue;
            values[n++] = *value;
            after_value = true;
        }
    }
    // The loop stops once the last value is stored, so anything after it on that line is never
    // examined.
    return 0;
}

int read_list(int unit, std::span<double> values, int* iostat) {
    const LineSource from_unit = [unit](std::string& out) {
        int status = 0;
        read_line(unit, out, &status);
        return status;
    };
    const int status = parse_list(from_unit, values);
    if (iostat) *iostat = status;
    if (status != 0 && !iostat) fail_file_operation("read", unit, status);
    return status;
}

}  // namespace io
