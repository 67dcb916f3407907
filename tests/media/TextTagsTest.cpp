/*
 * Checks the hand-written tag matcher against standard regular expressions that define what each
 * tag may look like. Both results are turned into the same short text, a length followed by four
 * groups, so they can be compared as strings. A fixed table ties that text to known answers for
 * the matcher and the reference alike, then thousands of generated tags compare the two with each
 * other. The last test leaves the reference out and gives the matcher alone a tag of four million
 * characters.
 */
#include "media/TextTags.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>
#include <string>

namespace {

using Media::matchTextTag;
using Media::TextTag;

// The tag expressions as the standard regular expressions read them: the reference of the matcher.
const char* referenceExpression(char selector) {
    switch (selector) {
    case '#':
        return "^#([^,>]*)?(?:,([^,>]*))?>";
    case '@':
        return "^@([^>]*)?>";
    case 's':
        return "^s([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BIS]*))?(?:,([0-9.]+))?>";
    case 'p':
        return "^p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>";
    case 'r':
        return "^r([0-9.]+)?>";
    case 'w':
        return "^w([*]?[0-9.]+)>";
    case 'c':
        return "^c([*]?[0-9.]+)?>";
    }
    return nullptr;
}

// "no match", or the length and each group as "-" (absent) or "[text]".
std::string describe(const std::optional<Media::TextTagMatch>& match) {
    if (!match)
        return "no match";
    std::string text = std::to_string(match->length);
    // A group that is absent prints as "-" and one that is present but empty as "[]", so the two
    // stay distinct in a comparison. Characters are narrowed one by one, which is enough for the
    // ASCII texts used here.
    for (const auto& group : match->groups)
        text += group ? " [" + std::string(group->begin(), group->end()) + "]" : " -";
    return text;
}

std::string describeReference(const std::string& text) {
    // Kept between calls, so each selector's expression is compiled once and not for each of the
    // 3000 texts. The text must not be empty, and its first character must have a reference
    // expression, since std::regex cannot be built from a null pointer.
    static std::map<char, std::regex> expressions;
    auto found = expressions.find(text[0]);
    if (found == expressions.end())
        found = expressions.emplace(text[0], std::regex(referenceExpression(text[0]), std::regex::ECMAScript))
                    .first;
    const std::regex& expression = found->second;
    std::smatch match;
    if (!std::regex_search(text, match, expression))
        return "no match";
    std::string result = std::to_string(match.length(0));
    // Expressions with fewer than four groups are filled up with "-", because the matcher's result
    // has four places for every tag.
    for (std::size_t i = 1; i <= 4; ++i) {
        // An optional group that took part with nothing in it is the same as one left out: its
        // text is empty either way and no tag tells the two apart.
        const bool present = i < match.size() && match[i].matched;
        // An empty group still counts when a comma opened it. In "#red,>" the second group is
        // empty at position 5 and text[4] is a comma, so it prints "[]"; in "@>" the first group
        // is empty at position 1 after the "@", so it prints "-".
        const bool leadsWithComma = present && match.position(i) > 0 && text[match.position(i) - 1] == ',';
        result += present && (match.length(i) > 0 || leadsWithComma) ? " [" + match[i].str() + "]" : " -";
    }
    return result;
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

TEST(TextTagsTest, MatchesTheTagTable) {
    struct Case {
        std::string text; // from the selecting character on
        std::string expected;
    };
    const Case cases[] = {
        {"#ff0000>", "8 [ff0000] - - -"},
        {"#>", "2 - - - -"},
        {"#,00ff00>ab", "9 - [00ff00] - -"},
        {"#red,>", "6 [red] [] - -"},
        {"#a,b,c>", "no match"},
        {"#abc", "no match"},
        {"@>", "2 - - - -"},
        {"@Zelto Test>x", "12 [Zelto Test] - - -"},
        {"@a,b>", "5 [a,b] - - -"},
        {"s>", "2 - - - -"},
        {"s*2>", "4 [*2] - - -"},
        {"s+10>", "5 [+10] - - -"},
        {"s20,,B>", "7 [20] [] [B] -"},
        {"s20,,>", "6 [20] [] [] -"},
        {"s20,Font,BIS,3>", "15 [20] [Font] [BIS] [3]"},
        {"s10,Arial,5>", "12 [10] [Arial] - [5]"},
        {"s10,B>", "6 [10] [B] - -"},
        {"s*>", "no match"},
        {"s10,a,B,x>", "no match"},
        {"p10>", "4 [10] - - -"},
        {"p+0,+20>", "8 [+0] [+20] - -"},
        {"p5,6,7>", "7 [5] [6] [7] -"},
        {"p5,6,7,8>", "no match"},
        {"r>", "2 - - - -"},
        {"r1.5>", "5 [1.5] - - -"},
        {"r-1>", "no match"},
        {"w1.5>", "5 [1.5] - - -"},
        {"w*0.1>", "6 [*0.1] - - -"},
        {"w>", "no match"},
        {"c>", "2 - - - -"},
        {"c*2>", "4 [*2] - - -"},
        {"x>", "no match"},
    };
    for (const Case& c : cases) {
        const std::u16string text = wide(c.text);
        EXPECT_EQ(describe(matchTextTag(text.c_str())), c.expected) << c.text;
        // The selector "x" has no expression, so its row checks the matcher only.
        if (referenceExpression(c.text[0])) {
            EXPECT_EQ(describeReference(c.text), c.expected) << c.text;
        }
    }
}

TEST(TextTagsTest, AgreesWithTheExpressionsOnGeneratedTags) {
    // Few letters, nearly all with a meaning in some tag, make valid and almost valid tags
    // frequent enough to be worth comparing.
    const std::string alphabet = "*+-1.,BIS>x";
    std::mt19937 random(12);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 10);
    for (char selector : std::string("#@sprwc")) {
        for (int i = 0; i < 3000; ++i) {
            std::string text(1, selector);
            for (int n = length(random); n > 0; --n)
                text += alphabet[letter(random)];
            const std::u16string wideText = wide(text);
            ASSERT_EQ(describe(matchTextTag(wideText.c_str())), describeReference(text)) << text;
        }
    }
}

TEST(TextTagsTest, LongTagsDoNotRecurse) {
    // The standard expressions recurse once per character; a few megabytes exhaust the stack.
    std::u16string text = u"@" + std::u16string(4'000'000, u'a');
    // With no closing ">" the matcher reaches the end of the text and reports no match.
    EXPECT_FALSE(matchTextTag(text.c_str()));
    text += u'>';
    const auto match = matchTextTag(text.c_str());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->groups[0]->size(), 4'000'000u);
    // The length counts the "@" and the ">" as well, 4,000,002 in all, while the group holds only
    // what lies between them.
    EXPECT_EQ(match->length, text.size());
}

} // namespace
