/*
 * Parses a format literal into a tree of items, then walks that tree to hand out edit descriptors
 * one at a time. parse_format removes spaces and upper-cases the literal, and a recursive-descent
 * Parser fills a ParsedFormat, noting whether any data descriptor occurs and where reversion
 * starts. FormatWalker keeps a stack of frames, one per group being expanded. Each frame points
 * into the ParsedFormat, which must therefore outlive the walker; next() advances the walk and
 * revert() resets it to the reversion point.
 */
#include "io/format_walker.h"

#include <cctype>
#include <string>

namespace io::detail {

namespace {

// Recursive-descent parser over the literal with its blanks removed and its letters
// raised to upper case.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    bool parse(ParsedFormat& out) {
        if (!accept('(')) return false;
        if (!parse_list(out.items, out.has_data)) return false;
        if (!accept(')')) return false;
        // Anything after the outer closing parenthesis, as in "(I3)X", makes the whole literal
        // bad.
        if (pos_ != text_.size()) return false;
        // Only outermost items are scanned: in "(I2,2(A3,(I1)),F5.1)" the index is 1, the group
        // 2(...), not its inner group.
        out.reversion_index = 0;
        for (std::size_t n = 0; n < out.items.size(); ++n)
            if (out.items[n].is_group) out.reversion_index = n;
        return true;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // A run of digits, or -1 when there is none.
    int number() {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
        long value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (text_[pos_++] - '0');
            // -1 (no digits) and -2 (too large) differ from every real count, which is at least 0;
            // returning -2 at once keeps a long digit run from overflowing `value`.
            if (value > 1000000) return -2;  // no sane format holds such a count
        }
        return static_cast<int>(value);
    }

    // Items separated by commas; a "/" separates on its own as well.
    bool parse_list(std::vector<FormatItem>& items, bool& has_data) {
        if (peek() == ')') return true;  // "()" holds nothing
        while (true) {
            // Runs of commas, leading ones included, collapse to nothing, so "(,I3,,I4)" parses as
            // "(I3,I4)".
            while (accept(',')) {
            }
            if (peek() == ')') return true;  // tolerate a trailing comma
            FormatItem item;
            if (!parse_item(item, has_data)) return false;
            items.push_back(std::move(item));
            if (peek() == ')') return true;
            // A / needs no comma on either side, so "(I3/I4)" and "(/,A)" are accepted; "(I3I4)"
            // and a literal that ends without its closing parenthesis fail at accept(',').
            if (items.back().descriptor.kind == EditKind::NewLine && !items.back().is_group) continue;
            if (peek() == '/') continue;
            if (!accept(',')) return false;
        }
    }

    bool parse_item(FormatItem& item, bool& has_data) {
        const int count = number();
        // A zero count such as "0I3" is rejected; -1 means no count was written and becomes a
        // repeat of 1 below.
        if (count == -2 || count == 0) return false;
        const char c = peek();
        if (c == '(') {
            ++pos_;
            item.is_group = true;
            item.repeat = count < 0 ? 1 : count;
            if (!parse_list(item.items, has_data)) return false;
            return accept(')');
        }
        // The character is consumed before the switch, so the default case also covers '\0' at the
        // end of the literal.
        ++pos_;
        switch (c) {
            case 'X':
                // For X the leading number is the column count, not a repeat, so "3X" gives one
                // Skip of width 3 and repeat stays 1.
                item.descriptor = {EditKind::Skip, count < 0 ? 1 : count, 0};
                return true;
            case '/':
                item.repeat = count < 0 ? 1 : count;
                item.descriptor = {EditKind::NewLine, 0, 0};
                return true;
            case 'A': {
                const int width = number();
                // A without a width keeps -1, meaning no width; A0 is rejected here while I0 and
                // F0.d pass.
                if (width == -2 || width == 0) return false;
                item.repeat = count < 0 ? 1 : count;
                item.descriptor = {EditKind::Text, width, 0};
                has_data = true;
                return true;
            }
            case 'I': {
                const int width = number();
                if (width < 0) return false;
                item.repeat = count < 0 ? 1 : count;
                item.descriptor = {EditKind::Integer, width, 0};
                has_data = true;
                return true;
            }
            case 'F': {
                const int width = number();
                // F needs both a width and decimals: "F10" and "F10." both fail.
                if (width < 0 || !accept('.')) return false;
                const int decimals = number();
                if (decimals < 0) return false;
                item.repeat = count < 0 ? 1 : count;
                item.descriptor = {EditKind::Fixed, width, decimals};
                has_data = true;
                return true;
            }
            default:
                return false;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

int parse_format(std::string_view text, ParsedFormat& out) {
    std::string compact;
    compact.reserve(text.size());
    // Only spaces are removed; a tab stays in and makes the literal bad.
    for (const char c : text)
        if (c != ' ') compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out = ParsedFormat{};
    Parser parser(compact);
    return parser.parse(out) ? 0 : kBadFormat;
}

FormatWalker::FormatWalker(const ParsedFormat& format) : format_(format) {
    stack_.push_back(Frame{&format_.items, 0, 0, 1, 0});
}

std::optional<EditDescriptor> FormatWalker::next() {
    if (ended_) return std::nullopt;
    while (true) {
        Frame& frame = stack_.back();
        // At a list's end the root frame ends the walk; an inner group restarts until it has made
        // `repeat` passes, then pops and moves its parent past the group item.
        if (frame.index == frame.items->size()) {
            if (stack_.size() == 1) {
                ended_ = true;
                return std::nullopt;
            }
            if (++frame.pass < frame.repeat) {
                frame.index = 0;
                continue;
            }
            stack_.pop_back();
            ++stack_.back().index;
            continue;
        }
        const FormatItem& item = (*frame.items)[frame.index];
        if (item.is_group) {
            // An empty group such as "2()" yields nothing and is stepped over without pushing a
            // frame.
            if (item.items.empty()) {
                ++frame.index;
                continue;
            }
            stack_.push_back(Frame{&item.items, 0, 0, item.repeat, 0});
            continue;
        }
        // item_done counts the copies of one repeated descriptor: "3I2" yields I2 three times
        // before the index moves on, and the count is reset for the next item.
        if (frame.item_done < item.repeat) {
            ++frame.item_done;
            return item.descriptor;
        }
        frame.item_done = 0;
        ++frame.index;
    }
}

void FormatWalker::revert() {
    stack_.clear();
    // The root list restarts at reversion_index with fresh counts, so the group there makes its
    // full repeat count again before the items after it run to the end.
    stack_.push_back(Frame{&format_.items, format_.reversion_index, 0, 1, 0});
    ended_ = false;
}

}  // namespace io::detail
