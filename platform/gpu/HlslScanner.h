#pragma once

#include <string_view>
#include <vector>

// Splitting HLSL text into tokens, without its comments. Internal to the layer.
namespace Gpu::Hlsl {

struct Token {
    enum class Kind { Identifier, Number, String, Punctuation };
    Kind kind = Kind::Punctuation;
    std::string_view text; // into the scanned text; a string keeps its quotes

    bool isIdentifier() const { return kind == Kind::Identifier; }
    bool is(char c) const { return kind == Kind::Punctuation && text[0] == c; }
};

// Linear in the length of `text`, whatever it holds: a `//` or `/*` inside a string is no comment, a
// comment that is not closed runs to the end, a string that is not closed ends with its line.
std::vector<Token> tokenize(std::string_view text);

} // namespace Gpu::Hlsl
