#include "platform/gpu/HlslScanner.h"
#include "platform/gpu/Shader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

namespace Gpu {

namespace {

using Hlsl::Token;
using Tokens = std::span<const Token>;

ComponentType typeOfName(std::string_view type) {
    auto startsWith = [&](std::string_view prefix) { return type.substr(0, prefix.size()) == prefix; };
    if (startsWith("uint") || startsWith("dword"))
        return ComponentType::Uint32;
    if (startsWith("int") || startsWith("bool"))
        return ComponentType::Int32;
    if (startsWith("float") || startsWith("half") || startsWith("min16float"))
        return ComponentType::Float32;
    return ComponentType::Unknown;
}

bool isModifier(const Token& token) {
    static constexpr std::string_view modifiers[] = {
        "in", "linear", "noperspective", "centroid", "nointerpolation", "sample", "const", "uniform"};
    return std::find(std::begin(modifiers), std::end(modifiers), token.text) != std::end(modifiers);
}

// "in float4 pos[2] : SV_Position" -> {float4, SV_Position}
struct Declaration {
    std::string_view type, semantic;
};

// A declaration is modifiers, a type, a name, an optional array size and an optional semantic;
// anything else (an `out` parameter, a register binding) is none.
std::optional<Declaration> readDeclaration(Tokens item) {
    const auto names = static_cast<size_t>(
        std::find_if_not(item.begin(), item.end(), [](const Token& t) { return t.isIdentifier(); }) -
        item.begin());
    if (names < 2 || !std::all_of(item.begin(), item.begin() + names - 2, isModifier))
        return std::nullopt;
    Declaration declaration{item[names - 2].text, {}};
    Tokens rest = item.subspan(names);
    if (!rest.empty() && rest[0].is('[')) {
        auto close = std::find_if(rest.begin(), rest.end(), [](const Token& t) { return t.is(']'); });
        if (close == rest.end())
            return std::nullopt;
        rest = rest.subspan(static_cast<size_t>(close - rest.begin()) + 1);
    }
    if (rest.empty())
        return declaration;
    if (rest.size() != 2 || !rest[0].is(':') || !rest[1].isIdentifier())
        return std::nullopt;
    declaration.semantic = rest[1].text;
    return declaration;
}

// The declarations of a list whose items end at `separator`.
std::vector<Declaration> readDeclarations(Tokens list, char separator) {
    std::vector<Declaration> out;
    while (!list.empty()) {
        auto end = std::find_if(list.begin(), list.end(), [&](const Token& t) { return t.is(separator); });
        const auto length = static_cast<size_t>(end - list.begin());
        if (auto declaration = readDeclaration(list.first(length)))
            out.push_back(*declaration);
        list = list.subspan(std::min(length + 1, list.size()));
    }
    return out;
}

// For each opening parenthesis, the index of the one that closes it; 0 when none does.
std::vector<size_t> matchParentheses(Tokens tokens) {
    std::vector<size_t> match(tokens.size(), 0);
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].is('(')) {
            open.push_back(i);
        } else if (tokens[i].is(')') && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

// The parameter list of the entry point's definition: `type entry(...)` followed by a semantic or
// its body, so that calls and prototypes are passed over.
std::optional<Tokens> findEntryParameters(Tokens tokens, std::string_view entry) {
    const auto match = matchParentheses(tokens);
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (!tokens[i].isIdentifier() || tokens[i].text != entry || !tokens[i - 1].isIdentifier() ||
            !tokens[i + 1].is('('))
            continue;
        const size_t close = match[i + 1];
        if (close == 0 || close + 1 >= tokens.size())
            continue;
        if (tokens[close + 1].is(':') || tokens[close + 1].is('{'))
            return tokens.subspan(i + 2, close - i - 2);
    }
    return std::nullopt;
}

// The bodies of `struct Name { ... }` by name, the first definition of a name winning. A body ends at
// the first closing brace.
std::map<std::string_view, Tokens> findStructures(Tokens tokens) {
    std::vector<size_t> nextClose(tokens.size() + 1, tokens.size());
    for (size_t i = tokens.size(); i-- > 0;)
        nextClose[i] = tokens[i].is('}') ? i : nextClose[i + 1];
    std::map<std::string_view, Tokens> out;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (!tokens[i].isIdentifier() || tokens[i].text != "struct" || !tokens[i + 1].isIdentifier() ||
            !tokens[i + 2].is('{'))
            continue;
        const size_t close = nextClose[i + 3];
        if (close < tokens.size())
            out.emplace(tokens[i + 1].text, tokens.subspan(i + 3, close - i - 3));
    }
    return out;
}

} // namespace

std::vector<SourceInput> readEntryInputs(const std::string& source, const std::string& entry) {
    const auto tokens = Hlsl::tokenize(source);
    const auto parameters = findEntryParameters(tokens, entry);
    if (!parameters)
        return {};
    const auto structures = findStructures(tokens);
    std::vector<SourceInput> inputs;
    auto add = [&](const Declaration& declaration) {
        inputs.push_back({std::string(declaration.semantic), typeOfName(declaration.type)});
    };
    for (auto& parameter : readDeclarations(*parameters, ',')) {
        if (!parameter.semantic.empty()) {
            add(parameter);
            continue;
        }
        auto structure = structures.find(parameter.type);
        if (structure == structures.end())
            continue;
        for (auto& field : readDeclarations(structure->second, ';'))
            if (!field.semantic.empty())
                add(field);
    }
    return inputs;
}

} // namespace Gpu
