/*
 * Pins down text conversion, splitting, editing and formatting, mostly with tables of input and
 * expected result. Conversions are checked for what they substitute when the input is malformed or
 * has no counterpart. Placeholder replacement is also compared with a regex over every short text
 * of a small alphabet, and the editing functions are run on texts of a million units and more. The
 * formatting tests call the va_list functions through small variadic wrappers with tiny buffers,
 * so that the place of the cut can be seen.
 */
#include "core/Text.h"

#include <climits>
#include <clocale>
#include <gtest/gtest.h>
#include <regex>
#include <string>

using namespace System;

namespace {

// Formats into 16 units, which leaves 15 for text beside the terminator. A negative result means
// the text was cut; the buffer is still terminated then, so its content is returned behind a
// "<cut>" mark.
std::u16string wideFormat(const char16_t* format, ...) {
    char16_t buffer[16];
    va_list args;
    va_start(args, format);
    // The size is given in units, not in bytes; plain sizeof would claim twice the room there is.
    const int n = formatWideV(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return n < 0 ? u"<cut>" + std::u16string(buffer) : std::u16string(buffer);
}

} // namespace

TEST(TextConversion, Utf8ToUtf16ReplacesInvalidBytes) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xE3\x81\x82", u"あ"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFFz", u"a\uFFFDz"},                 // byte that never starts a character
        {"\xE3\x81", u"\uFFFD"},                 // truncated sequence
        {"\xE3\x81z", u"\uFFFDz"},               // truncated, then a plain byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\x80", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWideString(c.in), c.out) << c.in;
    }
}

TEST(TextConversion, StrictUtf8Check) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("a\xE3\x81\x82\xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD")); // U+FFFD itself is a character
    // In order: an overlong form, an encoded surrogate, a value above U+10FFFF, a truncated
    // sequence, a continuation byte without a lead, and a byte that UTF-8 never uses.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81", "a\x80", "\xFF"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    }
}

TEST(TextConversion, Utf16ToUtf8HandlesSurrogates) {
    EXPECT_EQ(toUtf8String(u"あ\U0001F600"), "\xE3\x81\x82\xF0\x9F\x98\x80");
    const std::u16string unpaired{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // "\xBDb" would be read as one escape.
    EXPECT_EQ(toUtf8String(unpaired), "a\xEF\xBF\xBD"
                                      "b\xEF\xBF\xBD");
    // The same unpaired units become '?' here and U+FFFD in UTF-8.
    EXPECT_EQ(toAnsiString(unpaired), "a?b?");
    EXPECT_EQ(toAnsiString(u"日本語"), "日本語");
}

TEST(TextConversion, Cp932BothWays) {
    // The trail byte 0x41 is also the code of 'A'. 83 41 must be read as one character and the 41
    // after it as a letter, which a conversion looking at single bytes would get wrong.
    const std::string sjis = "\x82\xA0\x83\x41"
                             "A\\"; // あア A backslash
    EXPECT_EQ(fromCp932(sjis), u"あアA\\");
    EXPECT_EQ(toCp932(u"あアA"), "\x82\xA0\x83\x41"
                                 "A");
    // The emoji is two UTF-16 units but gives one '?', so a surrogate pair is replaced as a whole.
    EXPECT_EQ(toCp932(u"a\U0001F600b"), "a?b"); // not in the code page
    EXPECT_EQ(toCp932(u"é"), "?");
    EXPECT_EQ(fromCp932("\x82"), u"?");   // lead byte at the end
    EXPECT_EQ(fromCp932("\xA0x"), u"?x"); // unmapped single byte
    EXPECT_EQ(fromCp932("\xB1"), u"ｱ");   // half-width katakana
    // A lead byte followed by what cannot be a trail byte does not swallow it.
    EXPECT_EQ(fromCp932("\x82\r\nA\x82 b"), u"?\r\nA? b");
}

TEST(TextSplit, KeepsEmptyPieces) {
    // Three separators make four pieces, the last one empty. By the same rule a text without
    // separators, even an empty one, makes exactly one piece.
    EXPECT_EQ(String::splitComma("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(String::splitComma(""), (std::vector<std::string>{""}));
    EXPECT_EQ(String::split("x|y", '|'), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(String::splitWide(u"あ/い/", u'/'), (std::vector<std::u16string>{u"あ", u"い", u""}));
}

TEST(TextEdit, ReplaceAllDoesNotRescanTheReplacement) {
    // In the first row a rescan would find its own "aa" again and never end. "aaa" shows that
    // matches are taken from the left without overlap: the first two letters become "b" and the
    // third stays. An empty search text changes nothing.
    struct Case {
        std::u16string text;
        std::u16string_view find;
        std::u16string_view replacement;
        std::u16string result;
    } cases[] = {
        {u"aba", u"a", u"aa", u"aabaa"},        {u"aaa", u"aa", u"b", u"ba"},
        {u"%A%/x/%A%", u"%A%", u"", u"/x/"},    {u"abc", u"", u"x", u"abc"},
        {u"abc", u"abcd", u"x", u"abc"},        {u"", u"a", u"x", u""},
        {u"xyxy", u"xy", u"xyxy", u"xyxyxyxy"},
    };
    // Not a const reference, because replaceAll edits the text in place.
    for (Case& c : cases) {
        String::replaceAll(c.text, c.find, c.replacement);
        EXPECT_EQ(c.text, c.result) << toUtf8String(c.find);
    }
}

TEST(TextEdit, LongTextsAreEditedInOnePass) {
    // A language file or a project of several hundred kilobytes: each edit must not move the rest of the
    // text again, nor search it again from every brace.
    constexpr std::size_t n = 1 << 20;
    // Alternating backslashes and letters make n escapes in 2n units, and each edit shortens the
    // text by one. Moving the tail every time would take quadratic time.
    std::u16string text(2 * n, u'\\');
    for (std::size_t i = 1; i < text.size(); i += 2) {
        text[i] = u'n';
    }
    String::replaceAll(text, u"\\n", u"\n");
    EXPECT_EQ(text, std::u16string(n, u'\n'));

    // None of the million opening braces can close before the line break, so they must come out
    // unchanged, while the one placeholder behind the break is still filled.
    std::u16string braces(n, u'{');
    braces += u"\n{a}";
    String::replacePlaceholders(braces, [](std::u16string_view name) { return std::u16string(name); });
    EXPECT_EQ(braces, std::u16string(n, u'{') + u"\na");
}

TEST(TextEdit, ReplacePlaceholders) {
    std::u16string text = u"{frame}/{total} {frame} {} {a\nb} {{x}}";
    String::replacePlaceholders(text, [](std::u16string_view name) {
        return name == u"frame" ? std::u16string(u"12") : u"<" + std::u16string(name) + u">";
    });
    // "{}" has no name, a line break ends the search, "{{x}" takes the lazy match "{x".
    EXPECT_EQ(text, u"12/<total> 12 {} {a\nb} <{x>}");
}

TEST(TextEdit, PlaceholdersAreFoundAsTheLazyPatternFindsThem) {
    // Every text of up to six characters from braces, a letter and a line break, against the pattern the
    // status line was first defined with.
    const std::wregex pattern(L"\\{(.+?)\\}");
    const auto reference = [&](std::u16string text) {
        // The standard library has regex traits for char and wchar_t but not for char16_t, hence
        // the wide copy. It also keeps the iterators valid while text itself is being edited.
        const std::wstring original(text.begin(), text.end());
        for (auto it = std::wsregex_iterator(original.begin(), original.end(), pattern);
             it != std::wsregex_iterator(); ++it) {
            const std::wstring whole = (*it)[0].str();
            const std::wstring name = (*it)[1].str();
            // Replaces every occurrence of this placeholder at once. When the same one is matched
            // again later, nothing is left to replace, and the result is the same.
            String::replaceAll(text, std::u16string(whole.begin(), whole.end()),
                               u"<" + std::u16string(name.begin(), name.end()) + u">");
        }
        return text;
    };
    const char16_t alphabet[] = {u'{', u'}', u'a', u'\n'};
    std::u16string text;
    for (std::size_t length = 0; length <= 6; ++length) {
        // The code is read as a base-4 number, two bits for each character, so there are 4^length
        // texts of a length. With length 2, code 6 gives 6 & 3 = 2, 'a', then 1, '}': the text
        // "a}".
        for (std::size_t code = 0; code < (std::size_t(1) << (2 * length)); ++code) {
            text.clear();
            for (std::size_t k = 0; k < length; ++k) {
                text += alphabet[(code >> (2 * k)) & 3];
            }
            std::u16string filled = text;
            String::replacePlaceholders(
                filled, [](std::u16string_view name) { return u"<" + std::u16string(name) + u">"; });
            ASSERT_EQ(filled, reference(text)) << toUtf8String(text);
        }
    }
}

TEST(TextEdit, TrimOnlySpaces) {
    // The tab stays and also shields nothing before it: two spaces go at the front, one at the
    // end. A text of spaces alone becomes empty.
    std::u16string a = u"  a b\t ", b = u"   ";
    String::trim(a);
    String::trim(b);
    EXPECT_EQ(a, u"a b\t");
    EXPECT_EQ(b, u"");
}

TEST(TextFormat, WideFormatConversions) {
    EXPECT_EQ(String::format(u"%s=%d", u"名前", -5), u"名前=-5");
    EXPECT_EQ(String::format(u"[%5s|%-4s|%.2s]", u"ab", u"c", u"xyz"), u"[   ab|c   |xy]");
    // %hs takes a narrow string inside a wide format. The character is passed as an int, the type
    // in which %c reads its argument.
    EXPECT_EQ(String::format(u"%hs %c %%", "narrow", int(u'あ')), u"narrow あ %");
    EXPECT_EQ(String::format(u"%08.3f %x %X %5.1e", 3.14159, 255u, 255u, 12345.0), u"0003.142 ff FF 1.2e+04");
    EXPECT_EQ(String::format(u"%lld %u %I64d", -9000000000LL, 4000000000u, 1LL << 40),
              u"-9000000000 4000000000 1099511627776");
    EXPECT_EQ(String::format(u"%*d|%-*d|", 4, 7, 3, 8), u"   7|8  |");
    // A pointer prints as 16 upper-case digits without a prefix, so the width of 4 on the next
    // line has no effect.
    EXPECT_EQ(String::format(u"%p", reinterpret_cast<void*>(0xABCD)), u"000000000000ABCD");
    EXPECT_EQ(String::format(u"%4p", reinterpret_cast<void*>(0xABCD)), u"000000000000ABCD");
}

TEST(TextFormat, WidthsFromArgumentsAreBounded) {
    // A width far beyond the 1023 units of the result, either sign, gives a cut text and no more.
    const std::u16string right = String::format(u"%*d", 1 << 30, 7);
    EXPECT_EQ(right.size(), 1023u);
    EXPECT_EQ(right.find_first_not_of(u' '), std::u16string::npos);
    EXPECT_EQ(String::format(u"%*d", 600, 7).back(), u'7'); // a wide field keeps its number
    // A negative width from an argument means left-justified with its absolute value. INT_MIN has
    // no positive counterpart in an int, so plain negation would overflow. The number comes first
    // here and survives the cut.
    const std::u16string left = String::format(u"%*d|", INT_MIN, 7);
    EXPECT_EQ(left.size(), 1023u);
    EXPECT_EQ(left.substr(0, 2), u"7 ");
    EXPECT_EQ(String::format(u"%.*s|", INT_MAX, u"abc"), u"abc|");
}

TEST(TextFormat, CutsAtBufferSize) {
    EXPECT_EQ(wideFormat(u"%s", u"0123456789"), u"0123456789");
    // Ten digits and five letters fill the 15 units. In the next case 14 digits leave one unit,
    // too few for the pair, so the text ends at 14.
    EXPECT_EQ(wideFormat(u"%s", u"0123456789abcdefXYZ"), u"<cut>0123456789abcde");
    // A surrogate pair is not cut in half.
    EXPECT_EQ(wideFormat(u"01234567890123\U0001F600"), u"<cut>01234567890123");
    EXPECT_EQ(String::format(u"%s", std::u16string(2000, u'x').c_str()).size(), 1023u);
}

TEST(TextFormat, NarrowFormatCutsOnCharacterBoundary) {
    // Seven bytes of text fit beside the terminator. "abcde" with the three-byte character needs
    // eight, so the cut goes back to the end of "abcde".
    char buffer[8];
    auto narrow = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int n = formatV(buffer, sizeof buffer, format, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(narrow("%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(narrow("%s", "abcdefghij"), -1);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(narrow("%s", "abcdeあ"), -1); // "あ" is three bytes and would be cut
    EXPECT_STREQ(buffer, "abcde");
}

TEST(TextFormat, NumbersUseTheCLocaleWhateverTheProcessLocale) {
    // A German locale writes a decimal comma, which is what would leak into the results. If
    // neither name is installed, setlocale returns null and changes nothing, and the checks run in
    // the current locale.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german) {
        german = std::setlocale(LC_ALL, "de_DE");
    }
    EXPECT_EQ(String::format(u"%.2f", 0.5), u"0.50");
    EXPECT_EQ(toShortDecimalString(1.5), u"1.5");
    char buffer[32];
    auto narrow = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        formatV(buffer, sizeof buffer, format, args);
        va_end(args);
        return std::string(buffer);
    };
    EXPECT_EQ(narrow("%f", 0.5), "0.500000");
    // The locale belongs to the whole process and would carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(TextFormat, ShortDecimalAndTimes) {
    struct Case {
        double value;
        std::u16string text;
    } decimals[] = {{1.5, u"1.5"},   {2.0, u"2"}, {0.1234567, u"0.123457"},
                    {100.0, u"100"}, {0.0, u"0"}, {-0.5, u"-0.5"}};
    for (const Case& c : decimals) {
        EXPECT_EQ(toShortDecimalString(c.value), c.text) << c.value;
    }
    // 3725.9 is 3600 + 2 * 60 + 5 with the fraction dropped, not rounded. The sign stands before
    // the whole time, and hours grow past two digits when needed.
    EXPECT_EQ(String::formatTime(3725.9), u"01:02:05");
    EXPECT_EQ(String::formatTime(-61), u"-00:01:01");
    EXPECT_EQ(String::formatTime(360000), u"100:00:00");
    EXPECT_EQ(String::formatTimeCentiseconds(3725.5), u"01:02:05.50");
    EXPECT_EQ(String::formatTimeCentiseconds(-1.25), u"-00:00:01.25");
    // Times beyond any real length still print as a time, not as wrapped-around numbers.
    const std::regex clock(R"(-?\d+:\d\d:\d\d\.\d\d)");
    // 1e300 and -1e19 both lie outside a signed 64-bit integer, which ends near 9.2e18, so a plain
    // conversion to one would be undefined.
    EXPECT_TRUE(std::regex_match(toUtf8String(String::formatTimeCentiseconds(1e300)), clock));
    EXPECT_TRUE(std::regex_match(toUtf8String(String::formatTimeCentiseconds(-1e19)), clock));

    // Zeros go only from a fraction, and the point goes with the last of them. "300" has no point
    // and keeps its zeros.
    std::string a = "12.500", b = "7.000", c = "300";
    String::trimDecimalZeros(a);
    String::trimDecimalZeros(b);
    String::trimDecimalZeros(c);
    EXPECT_EQ(a, "12.5");
    EXPECT_EQ(b, "7");
    EXPECT_EQ(c, "300");
}
