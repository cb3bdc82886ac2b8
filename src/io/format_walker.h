// The format walker: turns a format literal such as "(A8,A7,I5,3(I3),64(F10.2))" into
// the sequence of edit descriptors that a formatted write or read works through.  It
// knows nothing of values, lines or files.
//
// Descriptors: A, Aw, Iw, Fw.d, nX, / and groups "n(...)", nested to any depth, with
// repeat counts on everything but X (whose number is its column count).  Letters may be
// in either case and blanks anywhere in the literal are ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "io/format.h"  // kBadFormat

namespace io {

namespace detail {

enum class EditKind {
    Text,     // A or Aw
    Integer,  // Iw
    Fixed,    // Fw.d
    Skip,     // nX: move on n columns
    NewLine,  // /
};

struct EditDescriptor {
    EditKind kind;
    int width;     // -1 for an A without width; the column count of X
    int decimals;  // F only

    bool is_data() const { return kind == EditKind::Text || kind == EditKind::Integer || kind == EditKind::Fixed; }
    bool operator==(const EditDescriptor&) const = default;
};

struct FormatItem {
    int repeat = 1;
    bool is_group = false;
    EditDescriptor descriptor{EditKind::Skip, 0, 0};  // when not a group
    std::vector<FormatItem> items;                    // when a group
};

struct ParsedFormat {
    std::vector<FormatItem> items;       // the outermost parentheses' contents
    std::size_t reversion_index = 0;     // where output goes on when values outlast the format
    bool has_data = false;               // whether any data descriptor is present
};

// Parses `text`; returns 0, or kBadFormat with `out` in no particular state.
int parse_format(std::string_view text, ParsedFormat& out);

// Hands out the descriptors of a parsed format one by one, in order, repeats expanded.
class FormatWalker {
public:
    explicit FormatWalker(const ParsedFormat& format);

    // The next descriptor, or nothing at the format's final closing parenthesis (after
    // which it keeps returning nothing until revert()).
    std::optional<EditDescriptor> next();

    // Subtle: reversion restarts at the last group of the outermost level, with its
    // repeat count, and runs on to the end of the format from there; without such a
    // group it restarts at the beginning.
    void revert();

private:
    struct Frame {
        const std::vector<FormatItem>* items;
        std::size_t index;
        int pass;            // completed passes through `items`
        int repeat;          // passes to make
        int item_done;       // repeats of items[index] handed out
    };
    const ParsedFormat& format_;
    std::vector<Frame> stack_;
    bool ended_ = false;
};

}  // namespace detail
}  // namespace io
