/*
 * Turns raw text into a Lua string literal and decides whether a piece of text can stand as a
 * single-line expression without statements or calls. The check is one left-to-right scan, not a
 * parser: it skips string literals whole, keeps a stack of the closing brackets still due, and
 * remembers whether the last token was an operand or an operator. That memory tells a grouping
 * bracket from a call.
 */
#include "script/ScriptValueText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace Plugin::ScriptValueText {

namespace {

// The only keywords an expression holds.
constexpr std::array<std::string_view, 6> ExpressionWords{"and", "or", "not", "nil", "true", "false"};
constexpr std::array<std::string_view, 15> StatementWords{"break", "do",       "else",   "elseif", "end",
                                                          "for",   "function", "goto",   "if",     "in",
                                                          "local", "repeat",   "return", "then",   "until"};

bool isNameStart(char c) {
    // The cast matters because std::isalpha is undefined for negative values, which bytes of
    // non-ASCII text can have where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isNamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// What the token before a bracket or a string was: after a name or a closing bracket, an opening
// bracket or a string is a call.
enum class Last { Operator, Operand };

// The end of a quoted string starting at `at`, or npos when it does not end on this text.
std::size_t quotedEnd(std::string_view text, std::size_t at) {
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Skips the escaped character, so in "a\"b" the middle quote does not end the string.
            // A backslash as the last character runs past the end and gives npos.
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The end of a long bracket "[[...]]" or "[=[...]=]" starting at `at`; 0 when `at` starts none.
std::size_t longBracketEnd(std::string_view text, std::size_t at) {
    std::size_t level = at + 1;
    while (level < text.size() && text[level] == '=') {
        ++level;
    }
    // A plain index such as t[1] leaves here with 0, which the caller must keep apart from npos, a
    // long bracket that is opened but never closed.
    if (level >= text.size() || text[level] != '[') {
        return 0;
    }
    // The closing bracket needs as many equals signs as the opening one: for "[==[x]]y]==]" level
    // stops at 3, two signs are rebuilt, and the inner "]]" is passed over.
    const std::string close = "]" + std::string(level - at - 1, '=') + "]";
    const std::size_t end = text.find(close, level + 1);
    return end == std::string_view::npos ? std::string_view::npos : end + close.size();
}

} // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            // A CR LF pair becomes one \n escape, as does a lone CR or LF, so the literal always
            // stays on one line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool isPlainExpression(std::string_view text) {
    std::vector<char> open;
    Last last = Last::Operator;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Literals are skipped whole further down, so a semicolon or "--" inside quotes never
        // reaches this test.
        if (c == '\r' || c == '\n' || c == ';' || text.substr(i, 2) == "--") {
            return false;
        }
        if (c == '"' || c == '\'' || (c == '[' && longBracketEnd(text, i) != 0)) {
            const std::size_t end = c == '[' ? longBracketEnd(text, i) : quotedEnd(text, i);
            // A string straight after an operand is a call without parentheses, as in f"x" or
            // f[[x]].
            if (last == Last::Operand || end == std::string_view::npos) {
                return false;
            }
            const std::string_view literal = text.substr(i, end - i);
            // Long brackets may span lines, and quotedEnd also steps over line breaks, so the
            // literal is searched for them separately.
            if (literal.find_first_of("\r\n") != std::string_view::npos) {
                return false;
            }
            i = end;
            last = Last::Operand;
            continue;
        }
        if (isNameStart(c)) {
            std::size_t end = i;
            while (end < text.size() && isNamePart(text[end])) {
                ++end;
            }
            const std::string_view word = text.substr(i, end - i);
            // Whole words are compared, so a name like "format" is not taken for "for".
            if (std::find(StatementWords.begin(), StatementWords.end(), word) != StatementWords.end()) {
                return false;
            }
            const bool keyword =
                std::find(ExpressionWords.begin(), ExpressionWords.end(), word) != ExpressionWords.end();
            // and, or and not count as operators, so "not (a)" passes while "f(a)" is refused as a
            // call; nil, true and false are values.
            last = keyword && word != "nil" && word != "true" && word != "false" ? Last::Operator
                                                                                 : Last::Operand;
            i = end;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            // A square bracket after an operand is an index and is allowed; a parenthesis or brace
            // there would be a call.
            if (last == Last::Operand && c != '[') {
                return false;
            }
            open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
            last = Last::Operator;
        } else if (c == ')' || c == ']' || c == '}') {
            if (open.empty() || open.back() != c) {
                return false;
            }
            open.pop_back();
            last = Last::Operand;
        } else if (c == '=') {
            // Accepts the second character of ==, ~=, <= and >=; the first = of == is let through
            // by the look-ahead below.
            const bool comparison =
                i > 0 && std::string_view("=~<>").find(text[i - 1]) != std::string_view::npos;
            const bool doubled = i + 1 < text.size() && text[i + 1] == '=';
            // Only the innermost bracket counts: {x = 1} is a table field, while {(x = 1)} is
            // refused.
            const bool field = !open.empty() && open.back() == '}';
            if (!comparison && !doubled && !field) {
                return false;
            }
            last = Last::Operator;
        } else if (c == ':') {
            return false;
        } else if (text.substr(i, 3) == "...") {
            last = Last::Operand;
            // Together with the increment at the loop's end this passes all three dots. Two dots
            // alone fall through as an operator, so a..(b) is no call.
            i += 2;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Whitespace matches neither this branch nor the next and leaves the last token as it
            // was, so "f (1)" is still seen as a call.
            last = Last::Operand;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            last = Last::Operator;
        }
        ++i;
    }
    // A bracket left open fails here; empty text passes.
    return open.empty();
}

} // namespace Plugin::ScriptValueText
