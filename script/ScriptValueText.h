#pragma once

#include <string>
#include <string_view>

// How parameter values are written into the Lua text in front of a script.
namespace Plugin::ScriptValueText {

// A Lua string literal of UTF-8 text: backslashes doubled, line breaks (CR LF, CR or LF) as \n and
// double quotes escaped, so that no value ends the literal or the line.
std::string quoted(std::string_view text);
// Whether a value typed into the project may stand as an expression in front of a script: values,
// operators, brackets and table constructors on one line, with no call, no function, no statement and
// no comment, and balanced brackets so that it cannot close the one it is written in.
bool isPlainExpression(std::string_view text);

} // namespace Plugin::ScriptValueText
