#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The inline tags of a text object as its editor sees them: "<", a one-character type, fields separated
// by "," and ">", all on one line. Pure string work on a text with its caret and selection, so that the
// editor only copies the result back.
namespace Component::TextTags {

// A text with its caret and its selection [selectStart, selectEnd); an empty selection has both ends equal.
struct TextState {
    std::u16string text;
    int32_t caret = 0;
    int32_t selectStart = 0;
    int32_t selectEnd = 0;

    bool hasSelection() const { return selectStart < selectEnd; }
    bool operator==(const TextState&) const = default;
};

// The tag around a position: its "<" at start and its ">" at end; the type is the character after "<".
struct Tag {
    int32_t start = 0;
    int32_t end = 0;
    char16_t type = 0;

    int32_t bodyStart() const { return start + 2; }
    int32_t bodyLast() const { return end - 1; }
};

// Nothing when the position lies outside the text or in no tag.
std::optional<Tag> findTag(std::u16string_view text, int32_t position);

// What Ctrl+Space completes at the caret: a font name or a preset colour in the field [start, end) of the
// tag under the caret, else a word of the word list.
struct Completion {
    enum class Kind { Word, Font, Color };
    Kind kind = Kind::Word;
    int32_t start = 0;
    int32_t end = 0;
};
Completion completionAt(std::u16string_view text, int32_t caret);

// Inserts a before the selection (or at the caret) and b after it, then selects the inserted text, or
// the body of a, when a is a single tag.
void insertCompletion(TextState& state, std::u16string_view a, std::u16string_view b);
// A chosen font or colour replaces the selected field; false (and no change) with an empty selection.
bool replaceField(TextState& state, std::u16string_view value);

// Wraps the selection in position tags and moves it by (dx, dy) pixels, the text after it keeping its
// place; false without a selection.
bool nudgePosition(TextState& state, int32_t dx, int32_t dy);
// Wraps the selection in size tags and changes its size by delta; false without a selection.
bool nudgeSize(TextState& state, int32_t delta);

// The tag goes in at the position unless a tag of its type ends right before it; the length inserted.
int32_t insertTagBefore(std::u16string& text, std::u16string_view tag, int32_t position);
// The tag goes in at the position unless a tag of its type starts there; the length inserted.
int32_t insertTagAt(std::u16string& text, std::u16string_view tag, int32_t position);
// Adds delta to the signed field (index from 0) of the tag of that type at the position; the change in
// the text's length. Absolute values, texts that are not signed integers, sums out of range and fields
// past the last are left alone.
int32_t addToTagField(std::u16string& text, char16_t type, int32_t field, int32_t delta, int32_t position);

// One entry of the completion word list.
struct WordEntry {
    std::u16string name;
    std::u16string insertText;
    std::u16string afterText;
    bool operator==(const WordEntry&) const = default;
};
// The entries of a word file's bytes: UTF-8 lines "name|insert|after", ";" comments, "\n" escapes.
std::vector<WordEntry> parseWordList(std::string_view bytes);
// %Default%/default.word, else %AppInstall%/default.word; empty when neither can be read.
std::vector<WordEntry> loadWordList();

} // namespace Component::TextTags
