/*
 * Checks how inline tags such as <p+1,+0> are found, inserted and rewritten in UTF-16 text, and
 * how the word list for completions is parsed and located. Most tests keep their cases in a table
 * and run one loop over it, with SCOPED_TRACE telling which row failed. The lower-level functions
 * work on a text and a position, while the edits change a TextState in place, so text, caret and
 * selection are compared as a unit. The last test uses a temporary folder for the install and home
 * paths.
 */
#include "panes/TextTags.h"

#include "core/FileName.h"
#include "support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Component::TextTags;
using Kind = Completion::Kind;

// Each UTF-16 unit is narrowed to one char, which is enough for messages about ASCII tags but
// garbles other characters. The selection is half-open: [8, 11) covers units 8, 9 and 10.
std::string show(const TextState& state) {
    const std::string text(state.text.begin(), state.text.end());
    return "\"" + text + "\" caret " + std::to_string(state.caret) + " [" +
           std::to_string(state.selectStart) + ", " + std::to_string(state.selectEnd) + ")";
}

// A found tag gives the indexes of its two brackets. In a<p+1>b the "<" is at 1 and the ">" at 5,
// so positions 1 to 5 find the tag and 6 does not.
TEST(TextTagsTest, FindTagStaysOnOneLineAndInsideTheText) {
    struct Case {
        std::u16string text;
        int32_t position;
        std::optional<Tag> found;
    };
    const Case cases[] = {
        {u"a<p+1>b", 3, Tag{1, 5, u'p'}}, {u"a<p+1>b", 1, Tag{1, 5, u'p'}}, // on the opening bracket
        {u"a<p+1>b", 5, Tag{1, 5, u'p'}},                                   // on the closing bracket
        {u"a<p+1>b", 6, std::nullopt},    {u"a<p+1>", 6, std::nullopt},     // the text's end
        {u"<s>", 3, std::nullopt},        {u"<p+1>", -1, std::nullopt},
        {u"<p\n1>", 3, std::nullopt}, // a line break between the brackets
        {u"<a<b>", 3, Tag{2, 4, u'b'}},   {u"<a<b>", 2, Tag{2, 4, u'b'}},
        {u"<a<b>", 1, std::nullopt}, // the next "<" ends the walk right
        {u"<#ff0000", 4, std::nullopt},   {u"x>y<s>", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Tag> found = findTag(c.text, c.position);
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " at " + std::to_string(c.position));
        // ASSERT ends the whole test here, since the lines below dereference both optionals and
        // must not run when only one holds a tag.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->start, c.found->start);
        EXPECT_EQ(found->end, c.found->end);
        EXPECT_EQ(found->type, c.found->type);
    }
}

// The field range is half-open, so {2, 8} is the six digits ff0000. A caret at 8 is right before
// the first comma yet yields 9 to 15: a comma's index counts towards the field after it. An empty
// field still completes, with start equal to end.
TEST(TextTagsTest, CompletionTakesTheFieldUnderTheCaretOrFallsBackToWords) {
    struct Case {
        std::u16string text;
        int32_t caret;
        Completion expected;
    };
    const std::u16string colours = u"<#ff0000,00ff00,0000ff>";
    const Case cases[] = {
        {colours, 0, {}},                         // in front of the opening bracket
        {colours, 3, {Kind::Color, 2, 8}},        // first field
        {colours, 8, {Kind::Color, 9, 15}},       // directly in front of the first ","
        {colours, 18, {}},                        // third field
        {u"<s20,Arial>", 3, {}},                  // the size
        {u"<s20,Arial>", 6, {Kind::Font, 5, 10}}, // the font name
        {u"<@Mono>", 4, {Kind::Font, 2, 6}},
        {u"<@>", 2, {Kind::Font, 2, 2}}, // an empty field
        {u"<p+1,+2>", 3, {}},            // a type without completion
        {u"ab<#", 4, {}},                // the text's end
        {u"plain", 2, {}},
    };
    for (const Case& c : cases) {
        const Completion got = completionAt(c.text, c.caret);
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " at " + std::to_string(c.caret));
        EXPECT_EQ(got.kind, c.expected.kind);
        if (got.kind == Kind::Word)
            continue;
        EXPECT_EQ(got.start, c.expected.start);
        EXPECT_EQ(got.end, c.expected.end);
    }
}

// A nudge puts a tag with the delta in front of the selection and one with the opposite delta
// behind it, so the text that follows keeps its place. On abc the eight units of <p+1,+0> shift
// the selection from [0, 3) to [8, 11). Where such tags are already there, their numbers change
// instead.
TEST(TextTagsTest, EditsLeaveTextCaretAndSelectionAsExpected) {
    using Edit = std::function<bool(TextState&)>;
    const auto nudge = [](int32_t dx, int32_t dy) -> Edit {
        return [dx, dy](TextState& s) { return nudgePosition(s, dx, dy); };
    };
    const auto size = [](int32_t d) -> Edit { return [d](TextState& s) { return nudgeSize(s, d); }; };
    const auto complete = [](std::u16string a, std::u16string b) -> Edit {
        return [a, b](TextState& s) {
            insertCompletion(s, a, b);
            // The true comes from this wrapper, not from insertCompletion, so these rows rest on
            // the state comparison.
            return true;
        };
    };
    const auto choose = [](std::u16string value) -> Edit {
        return [value](TextState& s) { return replaceField(s, value); };
    };
    struct Case {
        const char* what;
        TextState before;
        Edit edit;
        // The edit's return value. It is true even when the opening tag stays as it was, if a
        // closing tag is added: <p10,20>abc gains <p+0,+0>.
        bool changed;
        TextState after;
    };
    // Offsets follow from tag lengths. <p+9,+0> becomes <p+10,+0>, one unit longer, so the
    // selection moves from [8, 10) to [9, 11). After a completion or a replaced field the caret is
    // at the start of the new selection; for <#ff0000> inserted at 1 that is [3, 9), the body
    // without its brackets and type.
    const Case cases[] = {
        {"right on plain text", {u"abc", 3, 0, 3}, nudge(1, 0), true, {u"<p+1,+0>abc<p-1,+0>", 11, 8, 11}},
        {"right again adds no tags",
         {u"<p+1,+0>abc<p-1,+0>", 11, 8, 11},
         nudge(1, 0),
         true,
         {u"<p+2,+0>abc<p-2,+0>", 11, 8, 11}},
        {"up keeps the caret at the start",
         {u"xabcy", 1, 1, 4},
         nudge(0, -1),
         true,
         {u"x<p+0,-1>abc<p+0,+1>y", 9, 9, 12}},
        {"a sum that grows moves the selection",
         {u"<p+9,+0>ab<p-9,+0>", 10, 8, 10},
         nudge(1, 0),
         true,
         {u"<p+10,+0>ab<p-10,+0>", 11, 9, 11}},
        // A field of the first tag left alone takes nothing from the second: the text after the
        // selection stays where it was.
        {"absolute fields stay",
         {u"<p10,20>abc", 11, 8, 11},
         nudge(1, 0),
         true,
         {u"<p10,20>abc<p+0,+0>", 11, 8, 11}},
        {"a field past the last stays",
         {u"<p+5>abc", 8, 5, 8},
         nudge(0, 1),
         true,
         {u"<p+5>abc<p+0,+0>", 8, 5, 8}},
        {"only the missing field stays",
         {u"<p+5>abc", 8, 5, 8},
         nudge(1, 0),
         true,
         {u"<p+6>abc<p-1,+0>", 8, 5, 8}},
        {"a field that is no number stays",
         {u"<p+a,+0>b", 9, 8, 9},
         nudge(1, 0),
         true,
         {u"<p+a,+0>b<p+0,+0>", 9, 8, 9}},
        {"a sum out of range stays",
         {u"<s+2147483647>a", 15, 14, 15},
         size(1),
         true,
         {u"<s+2147483647>a<s+0>", 15, 14, 15}},
        {"an absolute closing tag is not touched",
         {u"abc<p10,20>", 3, 0, 3},
         nudge(1, 0),
         true,
         {u"<p+1,+0>abc<p10,20>", 11, 8, 11}},
        {"a selection at the text's end", {u"ab", 2, 1, 2}, size(1), true, {u"a<s+1>b<s-1>", 7, 6, 7}},
        {"a selection over a line break",
         {u"a\nb", 0, 0, 3},
         nudge(0, 1),
         true,
         {u"<p+0,+1>a\nb<p+0,-1>", 8, 8, 11}},
        {"nudge without a selection", {u"abc", 1, 1, 1}, nudge(1, 0), false, {u"abc", 1, 1, 1}},
        {"keypad minus", {u"abc", 3, 0, 3}, size(-1), true, {u"<s-1>abc<s+1>", 8, 5, 8}},
        {"keypad plus on a size tag",
         {u"<s-1>abc<s+1>", 8, 5, 8},
         size(1),
         true,
         {u"<s+0>abc<s+0>", 8, 5, 8}},
        {"size without a selection", {u"abc", 0, 0, 0}, size(1), false, {u"abc", 0, 0, 0}},
        {"a word at the caret is selected", {u"ab", 1, 1, 1}, complete(u"XY", u""), true, {u"aXYb", 1, 1, 3}},
        {"a word goes in front of the selection",
         {u"abc", 2, 1, 2},
         complete(u"XY", u""),
         true,
         {u"aXYbc", 1, 1, 3}},
        {"a pair of tags wraps the selection and selects the first body",
         {u"abc", 2, 1, 2},
         complete(u"<#ff0000>", u"<#>"),
         true,
         {u"a<#ff0000>b<#>c", 3, 3, 9}},
        {"a single tag at the caret", {u"", 0, 0, 0}, complete(u"<s20>", u""), true, {u"<s20>", 2, 2, 4}},
        {"a single colour tag leaves its body selected",
         {u"ab", 1, 1, 1},
         complete(u"<#ff0000>", u""),
         true,
         {u"a<#ff0000>b", 3, 3, 9}},
        {"a single tag in front of the selection",
         {u"abc", 1, 1, 2},
         complete(u"<@Mono>", u""),
         true,
         {u"a<@Mono>bc", 3, 3, 7}},
        {"a tag of another type is selected whole",
         {u"", 0, 0, 0},
         complete(u"<x1>", u""),
         true,
         {u"<x1>", 0, 0, 4}},
        {"a tag over two lines is selected whole",
         {u"", 0, 0, 0},
         complete(u"<#\n>", u""),
         true,
         {u"<#\n>", 0, 0, 4}},
        {"a font replaces the field", {u"<@Arial>", 7, 2, 7}, choose(u"Mono"), true, {u"<@Mono>", 2, 2, 6}},
        {"a font for an empty field", {u"<@>", 2, 2, 2}, choose(u"Mono"), false, {u"<@>", 2, 2, 2}},
        {"a caret at the field's start stays there",
         {u"<@Arial>", 2, 2, 7},
         choose(u"Mono"),
         true,
         {u"<@Mono>", 2, 2, 6}},
        {"a colour replaces the second field",
         {u"<#ff0000,00ff00>", 15, 9, 15},
         choose(u"0000ff"),
         true,
         {u"<#ff0000,0000ff>", 9, 9, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const and edits work in place, so each row runs on its own copy.
        TextState state = c.before;
        EXPECT_EQ(c.edit(state), c.changed);
        EXPECT_EQ(state, c.after) << show(state);
    }
}

// Insertions return the number of units added, or 0 when a tag of that type is already next to the
// position. addToTagField returns the change in length, which is 0 for a field left alone but also
// for a sum of equal width, as when <s-1> becomes <s+0>; only the text tells these apart.
TEST(TextTagsTest, TagInsertionsAndFieldSumsAtTheirEdges) {
    enum class Op { Before, At, Add };
    struct Case {
        const char* what;
        Op op;
        std::u16string text;
        int32_t position;
        std::u16string tag; // the tag text, or the type and nothing else for a field sum
        int32_t field, delta;
        std::u16string after;
        int32_t result;
    };
    // Field indexes count from 0. Field 1 of <p+9,-10> plus 11 gives +1, two characters instead of
    // three, hence the result -1. Sums must fit a signed 32-bit integer: -2147483648 minus 1
    // leaves the text alone, and so does a number already out of range before the sum.
    const Case cases[] = {
        {"before: a tag of the type ends there", Op::Before, u"<p+1>a", 5, u"<p+0>", 0, 0, u"<p+1>a", 0},
        {"before: another type ends there", Op::Before, u"<s+1>a", 5, u"<p+0>", 0, 0, u"<s+1><p+0>a", 5},
        {"before: a '>' that ends no tag", Op::Before, u"x>a", 2, u"<p+0>", 0, 0, u"x><p+0>a", 5},
        {"before: at the start", Op::Before, u"a", 0, u"<s+0>", 0, 0, u"<s+0>a", 5},
        {"at: a tag of the type starts there", Op::At, u"a<s+1>", 1, u"<s+0>", 0, 0, u"a<s+1>", 0},
        {"at: an open '<' is no tag", Op::At, u"a<s+1", 1, u"<s+0>", 0, 0, u"a<s+0><s+1", 5},
        {"at: the text's end", Op::At, u"a", 1, u"<s+0>", 0, 0, u"a<s+0>", 5},
        {"add: a longer sum", Op::Add, u"<p+9,-3>", 1, u"p", 0, 1, u"<p+10,-3>", 1},
        {"add: a shorter sum", Op::Add, u"<p+9,-10>", 7, u"p", 1, 11, u"<p+9,+1>", -1},
        {"add: zero is written with a plus", Op::Add, u"<s-1>", 2, u"s", 0, 1, u"<s+0>", 0},
        {"add: the last field", Op::Add, u"<p+1,+2,+3>", 3, u"p", 2, -5, u"<p+1,+2,-2>", 0},
        {"add: a field past the last", Op::Add, u"<p+1>", 2, u"p", 1, 1, u"<p+1>", 0},
        {"add: an empty field", Op::Add, u"<p,+1>", 2, u"p", 0, 1, u"<p,+1>", 0},
        {"add: a sign alone", Op::Add, u"<p+>", 2, u"p", 0, 1, u"<p+>", 0},
        {"add: another type", Op::Add, u"<s+1>", 2, u"p", 0, 1, u"<s+1>", 0},
        {"add: at the text's end", Op::Add, u"<p+1>", 5, u"p", 0, 1, u"<p+1>", 0},
        {"add: a sum below the range", Op::Add, u"<s-2147483648>", 2, u"s", 0, -1, u"<s-2147483648>", 0},
        {"add: a value past the range", Op::Add, u"<s+99999999999>", 2, u"s", 0, -1, u"<s+99999999999>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string text = c.text;
        const int32_t result = c.op == Op::Before ? insertTagBefore(text, c.tag, c.position)
                               : c.op == Op::At   ? insertTagAt(text, c.tag, c.position)
                                                : addToTagField(text, c.tag[0], c.field, c.delta, c.position);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, c.after) << std::string(text.begin(), text.end());
    }
}

// A line holds a name and one or two texts, split at "|"; a fourth part is dropped. Comment lines,
// empty lines and lines without a bar give no entry. In the texts \n becomes a line break, but in
// the name it stays two characters. A backslash cannot be escaped: \\n yields one backslash and a
// line break.
TEST(TextTagsTest, WordFileLines) {
    struct Case {
        const char* bytes;
        std::vector<WordEntry> entries;
    };
    // The byte-order mark is a separate literal in front of a|b because a hex escape takes in all
    // hex digits that follow, and "a" is one.
    const Case cases[] = {
        {"a|b\n", {{u"a", u"b", u""}}},
        {"a|b|c|d\r\n", {{u"a", u"b", u"c"}}},
        {"; c|d\n\r\n\nnobar\n", {}},
        {"n\\n|x\\ny|\\n", {{u"n\\n", u"x\ny", u"\n"}}},
        {"a\\t|\\\\n", {{u"a\\t", u"\\\n", u""}}},
        {"\xEF\xBB\xBF;c|d\n\xEF\xBB\xBFx|y", {{u"\uFEFFx", u"y", u""}}}, // only the file's first mark goes
        {"\xEF\xBB\xBF"
         "a|b",
         {{u"a", u"b", u""}}},
        {"\xE8\xB5\xA4|<#ff0000>|<#>\nlast|one", {{u"赤", u"<#ff0000>", u"<#>"}, {u"last", u"one", u""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(parseWordList(c.bytes), c.entries);
    }
}

TEST(TextTagsTest, WordFileIsTheUsersBeforeTheInstalledOne) {
    TestSupport::TempFolder folder;
    folder.makeFolder("install/data");
    // loadWordList takes no path and finds its file through these folders, so they have to be set
    // first.
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    EXPECT_TRUE(loadWordList().empty());

    folder.writeFile("install/default.word", "installed|i\n");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(loadWordList(), (std::vector<WordEntry>{{u"installed", u"i", u""}}));
    // The installed file is still there, so a result with "mine" alone shows that the user's file
    // replaces it and is not merged with it.
    folder.writeFile("install/data/Default/default.word", "mine|m\n");
    EXPECT_EQ(loadWordList(), (std::vector<WordEntry>{{u"mine", u"m", u""}}));
}

} // namespace
