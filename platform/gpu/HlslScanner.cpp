/*
 * Splits HLSL text into tokens in one forward pass. The scanner alternates between skipping space
 * and comments and taking one token, whose first character decides its kind. Tokens are views into
 * the caller's text, which must outlive them.
 */
#include "platform/gpu/HlslScanner.h"

namespace Gpu::Hlsl {

namespace {

// These tests compare plain characters, so they do not depend on the locale, and bytes outside
// ASCII match none of them and become punctuation.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool continuesIdentifier(char c) {
    return startsIdentifier(c) || isDigit(c);
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        // Skipping comes before each bounds check, so next always starts on a character of a
        // token, and trailing space or comments yield none.
        for (skipSpaceAndComments(); at_ < text_.size(); skipSpaceAndComments())
            tokens.push_back(next());
        return tokens;
    }

private:
    bool startsWith(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }

    void skipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (isSpace(text_[at_]))
                ++at_;
            else if (startsWith("//"))
                skipLineComment();
            else if (startsWith("/*"))
                skipBlockComment();
            else
                return;
        }
    }

    // A backslash at the end of the line carries the comment on, as the preprocessor joins the lines.
    void skipLineComment() {
        for (at_ += 2; at_ < text_.size(); ++at_)
            if (text_[at_] == '\n' && !lineContinues())
                return;
    }

    // Called with at_ on the line feed. A carriage return before it is stepped over, so a
    // backslash also counts in text with CRLF line ends.
    bool lineContinues() const {
        size_t before = at_;
        if (before > 0 && text_[before - 1] == '\r')
            --before;
        return before > 0 && text_[before - 1] == '\\';
    }

    void skipBlockComment() {
        const size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
    }

    Token next() {
        const size_t start = at_;
        // Takes at least one character, so a token is never empty and Token::is may read text[0].
        // Punctuation stays at one: "+=" gives two tokens.
        const char c = text_[at_++];
        Token::Kind kind = Token::Kind::Punctuation;
        if (startsIdentifier(c)) {
            kind = Token::Kind::Identifier;
            skipWhile(continuesIdentifier);
        } else if (isDigit(c)) {
            kind = Token::Kind::Number;
            // Takes suffixes and hex digits along: "0x1F" and "1.5f" are one token each. A sign
            // ends the number, so "1e-3" gives "1e", "-" and "3".
            skipWhile([](char d) { return continuesIdentifier(d) || d == '.'; });
        } else if (c == '"') {
            kind = Token::Kind::String;
            skipString();
        }
        return {kind, text_.substr(start, at_ - start)};
    }

    template <typename Predicate> void skipWhile(Predicate predicate) {
        while (at_ < text_.size() && predicate(text_[at_]))
            ++at_;
    }

    // After the opening quote: up to and with the closing one, or to the end of the line.
    void skipString() {
        while (at_ < text_.size() && text_[at_] != '\n') {
            const char c = text_[at_++];
            if (c == '"')
                return;
            // Steps over the escaped character, so that \" does not end the string. A line feed is
            // left alone, as it ends the token.
            if (c == '\\' && at_ < text_.size() && text_[at_] != '\n')
                ++at_;
        }
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::vector<Token> tokenize(std::string_view text) {
    return Scanner(text).run();
}

} // namespace Gpu::Hlsl
