/*
 * Holds the hand-written scanners to the behaviour of the regular expressions they stand in for.
 * Character tests are compared unit by unit with one-character expressions. For delimited spans,
 * spans() drives findSpan through a text and referenceSpans() walks a regex over it; both write
 * their results as "begin-end" strings, so the two can be checked against one expected list. The
 * very long inputs go through the scanners alone.
 */
#include "core/TextScan.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace System::TextScan;

// Latin, the line and paragraph separators, the full-width forms and the surrogates' edges.
std::vector<wchar_t> unitsToCompare() {
    std::vector<wchar_t> units;
    // Both ends of a range are included. The counter is an int because a 16-bit one would wrap
    // from 0xFFFF to 0 and the last range would never end.
    for (const auto& [first, last] :
         {std::pair{0x0000, 0x03FF}, std::pair{0x2000, 0x206F}, std::pair{0xD7FF, 0xD800},
          std::pair{0xDFFF, 0xE000}, std::pair{0xFF00, 0xFF5F}, std::pair{0xFFFE, 0xFFFF}})
        for (int unit = first; unit <= last; ++unit)
            units.push_back(wchar_t(unit));
    return units;
}

// Each unit against a one-character expression, as the scanners replace them.
TEST(TextScan, CharacterClassesAreThoseOfTheExpressions) {
    const std::wregex digit(L"[0-9]"), hex(L"[0-9a-fA-F]"), any(L".");
    for (const wchar_t unit : unitsToCompare()) {
        const std::wstring one(1, unit);
        SCOPED_TRACE(unsigned(unit));
        ASSERT_EQ(isDigit(char16_t(unit)), std::regex_match(one, digit));
        ASSERT_EQ(isHexDigit(char16_t(unit)), std::regex_match(one, hex));
        ASSERT_EQ(isLineBreak(char16_t(unit)), !std::regex_match(one, any));
    }
    const std::regex narrowAny(".");
    // Runs through the 256 byte values as signed numbers, so bytes above 0x7F reach isLineBreak as
    // they do from a signed char.
    for (int byte = -128; byte < 128; ++byte)
        ASSERT_EQ(isLineBreak(char(byte)), !std::regex_match(std::string(1, char(byte)), narrowAny)) << byte;
}

TEST(TextScan, AReaderTakesWhatFollowsOrNothing) {
    Reader reader(std::string_view("12.5f"));
    EXPECT_FALSE(reader.skip("."));
    EXPECT_EQ(reader.digits(), "12");
    EXPECT_EQ(reader.digits(), "") << "no digit left at the point";
    // A failed skip must consume nothing: the ".5" taken on the next line is still there after
    // ".5ff" has matched three of its four characters.
    EXPECT_FALSE(reader.skip(".5ff")) << "a longer word than the rest";
    EXPECT_TRUE(reader.skip(".5"));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_TRUE(reader.skip("f"));
    EXPECT_TRUE(reader.atEnd());

    const std::string many(50000, '7');
    const std::string text = many + "x";
    Reader longRun{std::string_view(text)};
    EXPECT_EQ(longRun.digits().size(), many.size());
    EXPECT_TRUE(longRun.skip("x"));
}

// The spans in order, each search starting where the last span ended, as "begin-end".
template <class Char>
std::vector<std::string> spans(std::basic_string_view<Char> text, std::basic_string_view<Char> open,
                               std::basic_string_view<Char> close) {
    std::vector<std::string> found;
    size_t from = 0;
    while (const auto span = findSpan(text, open, close, from)) {
        found.push_back(std::to_string(span->begin) + "-" + std::to_string(span->end));
        // The end is exclusive and becomes the next start: in "<<a>> <<b>>" the first span is 0-5
        // and the search from 5 finds 6-11. The loop ends when findSpan returns an empty optional.
        from = span->end;
    }
    return found;
}

template <class Char, class Regex>
std::vector<std::string> referenceSpans(const std::basic_string<Char>& text, const Regex& expression) {
    std::vector<std::string> found;
    for (std::regex_iterator<typename std::basic_string<Char>::const_iterator>
             match(text.begin(), text.end(), expression),
         end;
         match != end; ++match)
        found.push_back(std::to_string(match->position()) + "-" +
                        std::to_string(match->position() + match->length()));
    return found;
}

TEST(TextScan, SpansAreWhatTheLazyExpressionFinds) {
    struct Row {
        std::string text;
        std::vector<std::string> spans;
    };
    const std::string longInside(50000, 'x');
    std::string brokenOpens;
    // Gives 48000 characters in which every opening is cut off by a line break. A closing at the
    // very end therefore pairs with none of them, and a complete span added after them starts at
    // 48000.
    for (int i = 0; i < 16000; ++i)
        brokenOpens += "<<\n";
    const std::vector<Row> rows = {
        {"", {}},
        {"<<>>", {}}, // one character at least
        {"<<a>>", {"0-5"}},
        {"<<>>>", {"0-5"}},
        {"<<a>> <<b>>", {"0-5", "6-11"}},
        {"<<<a>>", {"0-6"}},
        {"<<a>>>>", {"0-5"}},
        {"<<a\n>> <<b>>", {"7-12"}},
        {"<<a\r>>", {}},
        {"<<\n<<a>>", {"3-8"}},
        {"<\n<a>>", {}},
        {"a<<b", {}},
        {"<<a <<b>> c>>", {"0-9"}},
        {"<<" + longInside + ">>", {"0-50004"}},
        {"<<" + longInside, {}},
        {brokenOpens + "a>>", {}},
        {brokenOpens + "<<a>>", {"48000-48005"}},
    };
    const std::regex reference("<<.+?>>");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 20));
        EXPECT_EQ(spans<char>(row.text, "<<", ">>"), row.spans);
        // Common std::regex implementations recurse for each character matched and can exhaust the
        // stack on the long rows, so those are checked against the expected list only.
        if (row.text.size() < 100) {
            EXPECT_EQ(referenceSpans(row.text, reference), row.spans);
        }
    }
}

TEST(TextScan, WideSpansStopAtTheWideLineBreaksToo) {
    // U+2028 breaks the first span, U+0085 does not break the second. The first seven units and
    // the space are passed over, which puts the remaining span at 8-15.
    const std::u16string text = u"<<a\u2028b>> <<c\u0085d>>";
    EXPECT_EQ(spans<char16_t>(text, u"<<", u">>"), std::vector<std::string>{"8-15"});
    const std::wstring wide(text.begin(), text.end());
    EXPECT_EQ(referenceSpans(wide, std::wregex(L"<<.+?>>")), std::vector<std::string>{"8-15"});
}

} // namespace
