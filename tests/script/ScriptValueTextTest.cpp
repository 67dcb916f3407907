/*
 * Runs tables of texts through two helpers: one tells whether a text is a single Lua expression
 * without calls, statements, comments or line breaks, the other writes a text as a double-quoted
 * Lua literal.
 */
#include "script/ScriptValueText.h"

#include <gtest/gtest.h>

namespace {

using Plugin::ScriptValueText::isPlainExpression;
using Plugin::ScriptValueText::quoted;

TEST(ScriptValueText, OnlyPlainExpressionsPass) {
    // A call is refused in each spelling: with parentheses, a string, a long bracket or a table.
    // In 1}, {2 the braces balance in number, but the first one closes a brace the text never
    // opened.
    const struct {
        const char* text;
        bool plain;
    } rows[] = {
        {"1 + 2 * -3 ^ 2 % 4", true},
        {"(1 + 2) * #\"ab\" .. 'c' .. [[d]]", true},
        {"{1, 2, {x = 3, [4] = 5}}", true},
        {"t[1].x.y == nil and not false or true ~= 2 <= 3 >= 4", true},
        {"0x1F + 1.5e3 + .5", true},
        {"\"a\\\"b\"", true},
        {"f()", false},
        {"t.f(1)", false},
        {"(f)(1)", false},
        {"f \"x\"", false},
        {"f[[x]]", false},
        {"f{1}", false},
        {"s:rep(9)", false},
        {"function() end", false},
        {"1; x = 2", false},
        {"x = 2", false},
        {"1 -- comment", false},
        {"1\n2", false},
        {"[[a\nb]]", false},
        {"1}, {2", false},
        {"(1", false},
        {"'open", false},
        {"local x", false},
        {"1 end", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isPlainExpression(row.text), row.plain) << row.text;
    }
}

TEST(ScriptValueText, QuotedTextsCannotEndTheirLiteralOrLine) {
    // A CR LF pair counts as one break, so the fourth row holds three breaks and gives three
    // escapes.
    const struct {
        const char* text;
        const char* literal;
    } rows[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"1\r\n2\r3\n4", "\"1\\n2\\n3\\n4\""},
        {"", "\"\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(quoted(row.text), row.literal) << row.text;
    }
}

} // namespace
