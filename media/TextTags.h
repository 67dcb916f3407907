#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Media {

// The inline tags of drawn texts, each selected by the character after "<".
enum class TextTag : uint8_t { Color, Font, Size, Position, Speed, Wait, Clear };

// A matched tag: the groups that took part in the match and the length from the selecting character
// up to and including the closing ">".
struct TextTagMatch {
    TextTag tag;
    std::array<std::optional<std::u16string_view>, 4> groups;
    std::size_t length = 0;
};

// The tag a character selects, or none.
std::optional<TextTag> tagOf(char16_t selector);

// Matches the tag that starts at `text` (the character after "<"; the text ends at a zero unit) as
// these anchored expressions do, in time linear in the tag's length and without recursion per
// character:
//   colour   #([^,>]*)?(?:,([^,>]*))?>
//   font     @([^>]*)?>
//   size     s([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BIS]*))?(?:,([0-9.]+))?>
//   position p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>
//   speed    r([0-9.]+)?>
//   wait     w([*]?[0-9.]+)>
//   clear    c([*]?[0-9.]+)?>
// An optional group that would match only the empty text counts as absent; a group behind a comma
// that matched the empty text is present and empty.
std::optional<TextTagMatch> matchTextTag(const char16_t* text);

} // namespace Media
