#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

// Readers for texts that come from outside (settings, file names, log lines). They read a text once
// from the front and never step back, so any length costs one pass and no stack; the standard regular
// expressions recurse once per character and overflow the stack on a long text.
namespace System::TextScan {

template <class Char> constexpr bool isDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

template <class Char> constexpr bool isHexDigit(Char c) {
    return isDigit(c) || (c >= Char('a') && c <= Char('f')) || (c >= Char('A') && c <= Char('F'));
}

// The characters that "." of a regular expression does not match.
template <class Char> constexpr bool isLineBreak(Char c) {
    if (c == Char('\n') || c == Char('\r'))
        return true;
    if constexpr (sizeof(Char) > 1)
        return c == Char(0x2028) || c == Char(0x2029);
    return false;
}

// Consumes a text from the front: each call takes what it names, or nothing when the text does not go
// on with it.
template <class Char> class Reader {
public:
    using View = std::basic_string_view<Char>;

    explicit Reader(View text) : rest_(text) {}

    bool skip(View word) {
        if (rest_.substr(0, word.size()) != word)
            return false;
        rest_.remove_prefix(word.size());
        return true;
    }
    // The run of decimal digits, empty when the text goes on with none.
    View digits() {
        const auto end = std::find_if_not(rest_.begin(), rest_.end(), isDigit<Char>);
        const View run = rest_.substr(0, size_t(end - rest_.begin()));
        rest_.remove_prefix(run.size());
        return run;
    }
    bool atEnd() const { return rest_.empty(); }

private:
    View rest_;
};

struct Span {
    size_t begin;
    size_t end; // after the close
};

// The first span at or after `from` that begins with `open` and ends with the first `close` after at
// least one more character, with no line break before the close: what open.+?close finds. A failed
// open rules out every open whose inside starts before the line break that failed it, and the close
// found stays the answer until an open lies beyond it, so every character is read a bounded number of
// times.
template <class Char>
std::optional<Span> findSpan(std::basic_string_view<Char> text, std::basic_string_view<Char> open,
                             std::basic_string_view<Char> close, size_t from = 0) {
    constexpr size_t none = std::basic_string_view<Char>::npos;
    size_t closeAt = 0;
    for (size_t at = text.find(open, from); at != none;) {
        const size_t inside = at + open.size();
        if (closeAt <= inside)
            closeAt = text.find(close, inside + 1);
        if (closeAt == none)
            return std::nullopt;
        const auto lineBreak = std::find_if(text.begin() + inside, text.begin() + closeAt, isLineBreak<Char>);
        if (lineBreak == text.begin() + closeAt)
            return Span{at, closeAt + close.size()};
        at = text.find(open, size_t(lineBreak - text.begin()) + 1 - open.size());
    }
    return std::nullopt;
}

} // namespace System::TextScan
