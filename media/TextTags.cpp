#include "media/TextTags.h"

#include <cassert>
#include <span>

namespace Media {

namespace {

enum class Run : uint8_t {
    NotCommaOrClose, // [^,>]*
    NotClose,        // [^>]*
    Styles,          // [BIS]*
    Number,          // [0-9.]+
    SignedNumber,    // [+-]?[0-9.]+
    ScaledNumber,    // [*+-]?[0-9.]+
    StarredNumber,   // [*]?[0-9.]+
};

// One group of an expression: an optional part "(?:,(run))?" or "(run)?", or a required "(run)".
struct Group {
    bool comma;
    bool optional;
    Run run;
};

struct Expression {
    TextTag tag;
    char16_t selector;
    std::span<const Group> groups;
};

constexpr Group kColor[] = {{false, true, Run::NotCommaOrClose}, {true, true, Run::NotCommaOrClose}};
constexpr Group kFont[] = {{false, true, Run::NotClose}};
constexpr Group kSize[] = {{false, true, Run::ScaledNumber},
                           {true, true, Run::NotCommaOrClose},
                           {true, true, Run::Styles},
                           {true, true, Run::Number}};
constexpr Group kPosition[] = {
    {false, true, Run::SignedNumber}, {true, true, Run::SignedNumber}, {true, true, Run::SignedNumber}};
constexpr Group kSpeed[] = {{false, true, Run::Number}};
constexpr Group kWait[] = {{false, false, Run::StarredNumber}};
constexpr Group kClear[] = {{false, true, Run::StarredNumber}};

constexpr Expression kExpressions[] = {
    {TextTag::Color, u'#', kColor},       {TextTag::Font, u'@', kFont},   {TextTag::Size, u's', kSize},
    {TextTag::Position, u'p', kPosition}, {TextTag::Speed, u'r', kSpeed}, {TextTag::Wait, u'w', kWait},
    {TextTag::Clear, u'c', kClear},
};

bool isDigitOrPoint(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// The end of the longest run of the class from `at`; none when the class needs a character and has none.
// Every class stops at ">", "," (all but NotClose) and the end of the text, and the runs of the classes
// are never followed by a character of their own class, so the longest run is the only one that can
// lead to a match.
std::optional<std::size_t> runEnd(const char16_t* text, std::size_t at, Run run) {
    std::size_t end = at;
    switch (run) {
    case Run::NotCommaOrClose:
        while (text[end] && text[end] != u',' && text[end] != u'>')
            ++end;
        return end;
    case Run::NotClose:
        while (text[end] && text[end] != u'>')
            ++end;
        return end;
    case Run::Styles:
        while (text[end] == u'B' || text[end] == u'I' || text[end] == u'S')
            ++end;
        return end;
    case Run::SignedNumber:
    case Run::ScaledNumber:
    case Run::StarredNumber: {
        const std::u16string_view signs = run == Run::SignedNumber   ? u"+-"
                                          : run == Run::ScaledNumber ? u"*+-"
                                                                     : u"*";
        if (text[end] && signs.find(text[end]) != std::u16string_view::npos)
            ++end;
        break;
    }
    case Run::Number:
        break;
    }
    const std::size_t digits = end;
    while (isDigitOrPoint(text[end]))
        ++end;
    if (end == digits)
        return std::nullopt;
    return end;
}

// Matches groups[index..] and the closing ">" from `at`, trying each optional group first taken, then
// left out, as the expressions' greedy optional parts do. The depth is the number of groups (at most four).
bool matchFrom(const char16_t* text, std::size_t at, std::span<const Group> groups, std::size_t index,
               TextTagMatch& match) {
    if (index == groups.size()) {
        if (text[at] != u'>')
            return false;
        match.length = at + 1;
        return true;
    }
    const Group& group = groups[index];
    std::size_t start = at;
    const bool canTake = !group.comma || text[at] == u',';
    if (canTake) {
        start += group.comma ? 1 : 0;
        if (auto end = runEnd(text, start, group.run)) {
            // An optional group without a comma that would match nothing stays out of the match.
            const bool empty = *end == start && !group.comma;
            if (!empty && matchFrom(text, *end, groups, index + 1, match)) {
                match.groups[index] = std::u16string_view(text + start, *end - start);
                return true;
            }
        }
    }
    if (!group.optional)
        return false;
    match.groups[index].reset();
    return matchFrom(text, at, groups, index + 1, match);
}

} // namespace

std::optional<TextTag> tagOf(char16_t selector) {
    for (const Expression& expression : kExpressions)
        if (expression.selector == selector)
            return expression.tag;
    return std::nullopt;
}

std::optional<TextTagMatch> matchTextTag(const char16_t* text) {
    assert(text);
    for (const Expression& expression : kExpressions) {
        if (expression.selector != text[0])
            continue;
        TextTagMatch match{expression.tag, {}, 0};
        if (!matchFrom(text, 1, expression.groups, 0, match))
            return std::nullopt;
        return match;
    }
    return std::nullopt;
}

} // namespace Media
