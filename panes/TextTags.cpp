/*
 * Edits the inline tags of a text held as a string with a caret and a selection, and reads the
 * word list used for completion. The tag work rests on findTag, which locates the tag around a
 * position; the field helpers then cut its body at the commas. A nudge wraps the selection in two
 * tags and changes their signed fields in opposite directions. A completion is classified by
 * completionAt and goes in through insertCompletion or replaceField. Positions are indexes into
 * the UTF-16 string, so a caret or selection behind an insertion has to be moved with it.
 */
#include "panes/TextTags.h"

#include "core/File.h"
#include "core/FileName.h"
#include "core/Text.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <limits>
#include <system_error>

namespace Component::TextTags {

namespace {

// Both tags hold signed zeros because parseSigned takes only numbers with a sign: a plain 0 would
// count as absolute, and a nudge would leave it alone.
constexpr std::u16string_view kPositionTag = u"<p+0,+0>";
constexpr std::u16string_view kSizeTag = u"<s+0>";
// The types a completion that is a single tag may have; its body is then selected.
constexpr std::u16string_view kSelectableTagTypes = u"#@srwcp?";

// Line feeds and tabs count too, so a tag search does not run past its line.
bool isControl(char16_t c) {
    return c < 32;
}

int32_t length(std::u16string_view text) {
    return int32_t(text.size());
}

// Matches what "^<[#@srwcp?].*>$" matches: "." takes no line terminator.
bool isSingleTag(std::u16string_view text) {
    // Three characters are the least that hold "<", a type and ">", so text[1] below is the type.
    if (text.size() < 3 || text.front() != u'<' || text.back() != u'>')
        return false;
    if (kSelectableTagTypes.find(text[1]) == std::u16string_view::npos)
        return false;
    return std::none_of(text.begin(), text.end(), [](char16_t c) {
        return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
    });
}

// The field of the tag's body that the caret lies in: its index and [start, end). A caret directly
// before a "," lies in the field after it.
struct Field {
    int32_t index = 0;
    int32_t start = 0;
    int32_t end = 0;
};

Field fieldAtCaret(std::u16string_view text, const Tag& tag, int32_t caret) {
    // The end starts as the index of ">", which is right for the last field. In "<s10,Arial>" the
    // body is [2, 10): caret 3 gives field 0 as [2, 4), caret 7 gives field 1 as [5, 10).
    Field field{0, tag.bodyStart(), tag.bodyLast() + 1};
    for (int32_t i = tag.bodyStart(); i < tag.bodyLast(); ++i) {
        if (text[size_t(i)] != u',')
            continue;
        // A comma ends the field only when it lies beyond the caret and the field has at least one
        // character; the comma of an empty field is passed over and the search goes on in the next
        // field.
        if (i > caret && i > field.start) {
            field.end = i;
            break;
        }
        field.start = i + 1;
        ++field.index;
    }
    return field;
}

// Field number index of the tag, or nothing when the tag has fewer fields.
std::optional<Field> fieldByIndex(std::u16string_view text, const Tag& tag, int32_t index) {
    Field field{0, tag.bodyStart(), tag.end};
    // The loop stops short of the body's last character, so a comma directly before ">" stays part
    // of the last field. In "<p+10,-5>" field 1 is [6, 8) and field 2 does not exist.
    for (int32_t i = tag.bodyStart(); i < tag.bodyLast(); ++i) {
        if (text[size_t(i)] != u',')
            continue;
        if (field.index == index) {
            field.end = i;
            return field;
        }
        field.start = i + 1;
        ++field.index;
    }
    if (field.index != index)
        return std::nullopt;
    return field;
}

// "+12" or "-3": a sign and at least one digit, nothing else.
std::optional<int64_t> parseSigned(std::u16string_view text) {
    if (text.size() < 2 || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    int64_t value = 0;
    for (char16_t c : text.substr(1)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit value. The
        // limit is 2147483648 because that magnitude is still valid after a minus; the range check
        // below refuses it after a plus.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = text[0] == u'-' ? -value : value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return value;
}

// Moves neither the caret nor the selection; the caller sets them afterwards.
void insertText(TextState& state, int32_t position, std::u16string_view insert) {
    state.text.insert(size_t(position), insert);
}

// The selection moved by delta; the caret stays at the end it was at.
void shiftSelection(TextState& state, int32_t startDelta, int32_t endDelta) {
    const bool caretAtStart = state.caret == state.selectStart && state.caret != state.selectEnd;
    state.selectStart += startDelta;
    state.selectEnd += endDelta;
    state.caret = caretAtStart ? state.selectStart : state.selectEnd;
}

// Adds delta to a signed field of the tag of that type at the position: the change in the text's
// length, or nothing when the field was left alone.
std::optional<int32_t> changeTagField(std::u16string& text, char16_t type, int32_t field, int32_t delta,
                                      int32_t position) {
    const std::optional<Tag> tag = findTag(text, position);
    if (!tag || tag->type != type)
        return std::nullopt;
    const std::optional<Field> found = fieldByIndex(text, *tag, field);
    if (!found)
        return std::nullopt;
    const size_t start = size_t(found->start), count = size_t(found->end - found->start);
    const std::optional<int64_t> value = parseSigned(std::u16string_view(text).substr(start, count));
    if (!value)
        return std::nullopt;
    // Added in 64 bits, so that a sum past the 32-bit range is noticed instead of wrapping.
    const int64_t sum = *value + delta;
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // A sum of zero or more gets an explicit "+", since the next nudge would not recognise a field
    // without a sign; a negative number brings its own. "+9" with delta 1 becomes "+10", and the
    // result is 1.
    const std::string written = (sum < 0 ? "" : "+") + std::to_string(sum);
    const std::u16string replacement(written.begin(), written.end());
    text.replace(start, count, replacement);
    return length(replacement) - int32_t(count);
}

// Wraps the selection in a pair of tags and adds to the first tag's fields and takes the same from the
// second's, so that the text after the selection stays where it was. A field of the first tag that is
// left alone (absolute, no number, missing) takes nothing from the second either: else the text after
// the selection would move while the selection stays.
bool wrapAndAdjust(TextState& state, std::u16string_view tag, const std::vector<int32_t>& deltas) {
    if (!state.hasSelection())
        return false;
    // With "abcd", "bc" selected and a move by (5, 0), the text becomes "a<p+5,+0>bc<p-5,+0>d". A
    // second such move finds both tags in place, inserts none and turns the fields into +10 and
    // -10, so repeated nudges do not pile up tags.
    const int32_t inserted = insertTagBefore(state.text, tag, state.selectStart);
    shiftSelection(state, inserted, inserted);
    insertTagAt(state.text, tag, state.selectEnd);
    const char16_t type = tag[1];
    std::vector<bool> added(deltas.size(), false);
    for (size_t field = 0; field < deltas.size(); ++field) {
        // selectStart - 1 is the ">" of the opening tag, which findTag counts as part of the tag.
        // The tag lies before the selection, so a change in its length moves both ends; without
        // the shift the next lookup could miss the tag.
        const std::optional<int32_t> change =
            changeTagField(state.text, type, int32_t(field), deltas[field], state.selectStart - 1);
        added[field] = change.has_value();
        shiftSelection(state, change.value_or(0), change.value_or(0));
    }
    for (size_t field = 0; field < deltas.size(); ++field) {
        // The closing tag starts at selectEnd, so changing its length moves neither end of the
        // selection.
        if (added[field])
            changeTagField(state.text, type, int32_t(field), -deltas[field], state.selectEnd);
    }
    return true;
}

std::u16string unescapeLineBreaks(std::u16string text) {
    System::String::replaceAll(text, u"\\n", u"\n");
    return text;
}

std::optional<WordEntry> parseWordLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    // Splitting the raw bytes at "|" cuts no character apart, since UTF-8 uses that byte for
    // nothing else. A line needs a name and an insert text; without a third field afterText stays
    // empty, and fields past the third are ignored.
    const std::vector<std::string> fields = System::String::split(line, '|');
    if (fields.size() < 2)
        return std::nullopt;
    WordEntry entry;
    entry.name = System::toWideString(fields[0]);
    entry.insertText = unescapeLineBreaks(System::toWideString(fields[1]));
    if (fields.size() > 2)
        entry.afterText = unescapeLineBreaks(System::toWideString(fields[2]));
    return entry;
}

std::string readBytes(const std::u16string& path) {
    System::File file;
    file.open(path, System::File::Read);
    std::string bytes(size_t(file.size()), '\0');
    if (!bytes.empty())
        file.readBlock(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

bool fileExists(const std::u16string& path) {
    // With an error code a failed query counts as no file. An exception would escape loadWordList,
    // which calls this outside its try block.
    std::error_code ignored;
    return std::filesystem::is_regular_file(System::toUtf8String(path), ignored);
}

} // namespace

std::optional<Tag> findTag(std::u16string_view text, int32_t position) {
    const int32_t size = length(text);
    if (position < 0 || position >= size)
        return std::nullopt;
    // Both walks may begin on a bracket of the wanted tag: a ">" at the position itself does not
    // stop the walk back, nor a "<" there the walk forward. In "ab<s+10>cd" each position from 2
    // to 7 gives the tag with start 2 and end 7.
    int32_t start = position;
    while (true) {
        const char16_t c = text[size_t(start)];
        if (c == u'<' || isControl(c) || (c == u'>' && start != position) || start == 0)
            break;
        --start;
    }
    if (text[size_t(start)] != u'<')
        return std::nullopt;
    int32_t end = position;
    while (end < size - 1) {
        const char16_t c = text[size_t(end)];
        if (c == u'>' || isControl(c) || (c == u'<' && end != position))
            break;
        ++end;
    }
    if (text[size_t(end)] != u'>')
        return std::nullopt;
    // Start holds "<" and end holds ">", so end lies behind start and reading one past start stays
    // inside the text.
    return Tag{start, end, text[size_t(start) + 1]};
}

Completion completionAt(std::u16string_view text, int32_t caret) {
    // A caret directly before "<" stands outside the tag, though findTag counts that position as
    // inside. Directly before ">" it is still inside.
    if (caret < length(text) && text[size_t(caret)] == u'<')
        return {};
    const std::optional<Tag> tag = findTag(text, caret);
    if (!tag)
        return {};
    const Field field = fieldAtCaret(text, *tag, caret);
    switch (tag->type) {
    case u'#':
        if (field.index <= 1)
            return {Completion::Kind::Color, field.start, field.end};
        break;
    case u'@':
        if (field.index == 0)
            return {Completion::Kind::Font, field.start, field.end};
        break;
    case u's':
        // In "<s10,Arial>" a caret at 7 gives the font range [5, 10), while one at 3 lies in field
        // 0 and ends up at the word list.
        if (field.index == 1)
            return {Completion::Kind::Font, field.start, field.end};
        break;
    default:
        break;
    }
    return {};
}

void insertCompletion(TextState& state, std::u16string_view a, std::u16string_view b) {
    int32_t at = state.caret;
    if (state.hasSelection()) {
        // b goes in first: it lies behind a, so selectStart stays valid, whereas inserting a first
        // would put selectEnd out of date. Without a selection b is not inserted.
        if (!b.empty())
            insertText(state, state.selectEnd, b);
        at = state.selectStart;
    }
    insertText(state, at, a);
    if (isSingleTag(a)) {
        // The body begins after "<" and the type, and three characters of the tag are not body.
        // "<s+0>" inserted at 4 leaves [6, 8) selected.
        state.selectStart = state.caret = at + 2;
        state.selectEnd = at + 2 + length(a) - 3;
        return;
    }
    state.selectStart = state.caret = at;
    state.selectEnd = at + length(a);
}

bool replaceField(TextState& state, std::u16string_view value) {
    if (!state.hasSelection())
        return false;
    const int32_t start = state.selectStart, end = state.selectEnd;
    state.text.erase(size_t(start), size_t(end - start));
    // A caret inside or at the end of the removed range falls back to start; one beyond it moves
    // left by the removed length. With [5, 10) selected and the caret at 10, it becomes 5. The
    // collapsed selection then makes insertCompletion insert at the caret.
    if (state.caret > start)
        state.caret = std::max(state.caret - (end - start), start);
    state.selectStart = state.selectEnd = state.caret;
    insertCompletion(state, value, {});
    return true;
}

bool nudgePosition(TextState& state, int32_t dx, int32_t dy) {
    return wrapAndAdjust(state, kPositionTag, {dx, dy});
}

bool nudgeSize(TextState& state, int32_t delta) {
    return wrapAndAdjust(state, kSizeTag, {delta});
}

int32_t insertTagBefore(std::u16string& text, std::u16string_view tag, int32_t position) {
    assert(tag.size() >= 2 && position >= 0 && position <= length(text));
    // Only a ">" right before the position can close a neighbouring tag, and findTag started on it
    // returns that tag. The result 0 lets wrapAndAdjust go on with the existing tag.
    if (position > 0 && text[size_t(position) - 1] == u'>') {
        const std::optional<Tag> before = findTag(text, position - 1);
        if (before && before->type == tag[1])
            return 0;
    }
    text.insert(size_t(position), tag);
    return length(tag);
}

int32_t insertTagAt(std::u16string& text, std::u16string_view tag, int32_t position) {
    assert(tag.size() >= 2 && position >= 0 && position <= length(text));
    // The tag looked for begins at the position here, so the test is for "<" and the search starts
    // on it.
    if (position < length(text) && text[size_t(position)] == u'<') {
        const std::optional<Tag> here = findTag(text, position);
        if (here && here->type == tag[1])
            return 0;
    }
    text.insert(size_t(position), tag);
    return length(tag);
}

int32_t addToTagField(std::u16string& text, char16_t type, int32_t field, int32_t delta, int32_t position) {
    // A result of 0 means either no change or a new number of the same length, such as "+1" to
    // "+2"; changeTagField keeps the two apart.
    return changeTagField(text, type, field, delta, position).value_or(0);
}

std::vector<WordEntry> parseWordList(std::string_view bytes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // A byte order mark left in place would become part of the first name, or keep a leading ";"
    // from marking a comment.
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    std::vector<WordEntry> entries;
    while (!bytes.empty()) {
        const size_t lineEnd = bytes.find('\n');
        const std::string_view line = bytes.substr(0, lineEnd);
        bytes.remove_prefix(lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1);
        if (std::optional<WordEntry> entry = parseWordLine(line))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<WordEntry> loadWordList() {
    std::u16string path = System::FileName::expandToString(u"%Default%/default.word");
    // The choice depends only on whether the first file exists: one that exists but fails to read
    // gives an empty list, not the entries of the second.
    if (!fileExists(path))
        path = System::FileName::expandToString(u"%AppInstall%/default.word");
    try {
        return parseWordList(readBytes(path));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace Component::TextTags
