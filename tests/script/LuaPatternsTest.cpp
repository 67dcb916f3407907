/*
 * Checks the pattern functions a script sees against those of the bare library by running the same
 * Lua chunk in both and comparing the text it returns. The chunk calls the functions through pcall
 * and writes a numbered line per case with the success flag and the type and text of the values.
 * The number ties a difference to its case, and a failing call becomes a line instead of ending
 * the chunk. A second chunk keeps just the success flag. No expected text is written here: it
 * comes from the installed library, so the tests need that library to run.
 */
#include "LuaRunFixture.h"

#include <gtest/gtest.h>
#include <string>

// The host's string.find, match, gmatch and gsub give what the library's own give: the same values,
// positions and error texts, over a table of patterns that covers every item of Lua's pattern rules.
namespace {

using namespace LuaTestSupport;

// Every case calls one function with its arguments (n counts them where one is nil) and shows what the
// call gave, or its error; gmatch shows what its iterator gives, round by round.
constexpr const char* Cases = R"lua(
local cases = {
  {"find", "hello world", "o w"}, {"find", "hello world", "o", 6}, {"find", "hello world", "l", -3},
  {"find", "hello world", "l", -30}, {"find", "hello", "", 10}, {"find", "hello", "", 0},
  {"find", "hello", "l+"}, {"find", "a.b", ".", 1, true}, {"find", "a+b", "+", 1, true},
  {"find", "a+b", "+", 1, false}, {"find", "hello", "(l)(l)"}, {"find", "hello", "()ll()"},
  {"find", "abc", "^b"}, {"find", "abc", "^a"}, {"find", "abc", "c$"}, {"find", "a$c", "$c"},
  {"find", "a^c", "a^"}, {"find", "a\0b", "\0b"}, {"find", "a\0b", "%z"}, {"find", "abc", "a\0"},
  {"find", "ab*", "b\0*"}, {"find", "", ""}, {"find", "", "x*"}, {"find", "abc", "x*", 4},
  {"find", 12.5, "%."}, {"find", "xabcabc", "abc", 3},
  {"match", "key = value", "(%w+)%s*=%s*(%w+)"}, {"match", "  trim  ", "^%s*(.-)%s*$"},
  {"match", "2024-01-15", "(%d+)-(%d+)-(%d+)"}, {"match", "THE (quick) fox", "%((%a+)%)"},
  {"match", "f(a(b)c)d", "%b()"}, {"match", "f(a(b c)d", "%b()"}, {"match", "''x'", "%b''"},
  {"match", "THE (quick) fox", "%f[%a]%a+"}, {"match", "hello", "%f[%l]"}, {"match", "end", "%f[%z]"},
  {"match", "a1", "%f[%d]%d"}, {"match", "abcabc", "(abc)%1"}, {"match", "abab", "(a)(b)%2"},
  {"match", "abab", "()a%1"}, {"match", "xyz", "()y()"}, {"match", "[]]", "[]]"}, {"match", "a]b", "[^]]+"},
  {"match", "a-z", "[a%-z]+"}, {"match", "az-", "[a-]+"}, {"match", "b-", "[%a-z]+"},
  {"match", "Hello123_", "[%w_]+"}, {"match", "x=1,y=2", "[^,]+$"}, {"match", "aaa", "a-b"},
  {"match", "aaab", "a-b"}, {"match", "aaa", "a?a?a?a"}, {"match", "ab", "a?b?c?"},
  {"match", "\t\n x", "%S"}, {"match", "!?.", "%p+"}, {"match", "ABCdef", "%u+"}, {"match", "ABCdef", "%L+"},
  {"match", "0xFFz", "%x+", 3}, {"match", "\1\2a", "%c+"}, {"match", "a.b", "%."}, {"match", "abc", ".-$"},
  {"match", "", ".*"}, {"match", "abc", "((a)(b))"}, {"match", "abc", "a", -1}, {"match", "abc", "c", -1},
  {"match", "ab\0cd", "[%z]c"}, {"match", "\200\255", "[\128-\255]+"}, {"match", "aAbB", "%A+"},
  {"match", "  x", "%s*()"}, {"match", "abc", "[^%a]"}, {"match", "a%b", "%%"}, {"match", "abc", "%g"},
  {"match", "x.y", "[.]"}, {"match", "a", ".?.?.?"}, {"match", "12ab", "%d*%a+$"},
  {"gmatch", "one two  three", "%a+"}, {"gmatch", "k1=v1, k2=v2", "(%w+)=(%w+)"}, {"gmatch", "abc", ""},
  {"gmatch", "abc", ".-"}, {"gmatch", "^a^a", "^a"}, {"gmatch", "a,b,,c", "([^,]*)"}, {"gmatch", "xyz", "()"},
  {"gmatch", "aXbXc", "[^X]+"},
  {"gsub", "hello world", "o", "0"}, {"gsub", "hello world", "(%w+)", "<%1>"},
  {"gsub", "hello world", "%w+", "%0 %0", 1}, {"gsub", "abc", "", "-"}, {"gsub", "abc", "^", "-"},
  {"gsub", "abc", "$", "-"}, {"gsub", "hello", "l", "%%"}, {"gsub", "hello", "l", "%x"},
  {"gsub", "hello", "l", "a%"}, {"gsub", "hello world", "%w+", {hello = "HI", world = false}},
  {"gsub", "hello world", "(%w+)", function(w) return w:upper() end},
  {"gsub", "a b c", "%a", function(w) if w == "b" then return nil end return 7 end},
  {"gsub", "a=1, b=2", "(%w+)=(%w+)", "%2=%1"}, {"gsub", "abc", "()", "%1"}, {"gsub", "abc", "b", 5},
  {"gsub", "abc", "b", "x", 0}, {"gsub", "abc", "b", "x", -1}, {"gsub", "abc", ".", "x", 2.7},
  {"gsub", ("xy"):rep(3000), "x", "z%0z"}, {"gsub", ("x"):rep(5000), "x", function() return ("y"):rep(3) end},
  {"gsub", "a.b.c", "%.", "/"}, {"gsub", 12345, 3, "x"}, {"gsub", "abc", "%w", "%1%1"},
  {"gsub", "abc", "(b)", {b = 9}}, {"gsub", "aaa", "^a", "b"}, {"gsub", "", "", "e"},
  {"find", "abc", "%"}, {"find", "abc", "[a"}, {"find", "abc", "[a%"}, {"find", "abc", "[]"},
  {"find", "abc", "(a"}, {"match", "abc", "(a"}, {"find", "abc", "a)"}, {"find", "abc", "%1"},
  {"find", "abc", "(a)%2"}, {"find", "abc", "%0"}, {"find", "abc", "(a%1)"}, {"find", "abc", "%b"},
  {"find", "abc", "%bx"}, {"find", "abc", "%fa"}, {"find", "abc", ("()"):rep(33)},
  {"match", "abc", ("(a*)"):rep(32)}, {"gsub", "abc", "a", "%2"}, {"gsub", "abc", "(a)", "%2"},
  {"gsub", "abc", "a", {a = {}}}, {"gsub", "abc", "a", function() return {} end},
  {"gsub", "abc", "(a", "x"}, {"gmatch", "abc", "(a"},
}
local function show(ok, ...)
  local parts = {tostring(ok)}
  for i = 1, select("#", ...) do
    local value = select(i, ...)
    parts[#parts + 1] = type(value) .. ":" .. tostring(value)
  end
  return table.concat(parts, " ")
end
local function rounds(...)
  local parts = {}
  for a, b, c in string.gmatch(...) do
    parts[#parts + 1] = type(a) .. ":" .. tostring(a) .. "|" .. tostring(b) .. "|" .. tostring(c)
    if #parts > 20 then break end
  end
  return table.concat(parts, ";")
end
local lines = {}
for i, case in ipairs(cases) do
  local call = case[1] == "gmatch" and rounds or string[case[1]]
  lines[i] = i .. " " .. show(pcall(call, unpack(case, 2, case.n or #case)))
end
return table.concat(lines, "\n")
)lua";

// Argument errors name the function as the caller sees it, which differs between a library's built-in
// functions and C functions: these cases compare only whether they fail.
constexpr const char* ArgumentCases = R"lua(
local cases = {
  {"find", nil, "a", n = 3}, {"find", "a", {}}, {"match", "a", "a", "x"}, {"gsub", "abc", "a"},
  {"gsub", "abc", "a", true}, {"gsub", "abc", "a", "b", "x"}, {"find", "a"}, {"gmatch", "a"},
}
local lines = {}
for i, case in ipairs(cases) do
  lines[i] = i .. " " .. tostring((pcall(string[case[1]], unpack(case, 2, case.n or #case))))
end
return table.concat(lines, "\n")
)lua";

// Adds nothing to LuaRunTest, but gives the suite a name and a fixture type of its own, so that it
// is instantiated apart from the other suites built on the same base.
class LuaPatternsTest : public LuaRunTest {};

// The parameter is the name that SetUp hands to findScriptPlugin, and SetUp uses the result at
// once, so a value added here has to be a name the service knows as a Lua language. Where dlopen
// cannot open a language's library, its tests are skipped and those of the other language still
// run.
INSTANTIATE_TEST_SUITE_P(Libraries, LuaPatternsTest, testing::Values("lua", "luaJIT"));

// For example, find("hello world", "o", 6) starts at the space, past the o at 5, and finds the one
// at 8, so its line reads "2 true number:8 number:8". The next case starts at -3, which counts
// from the end of the 11 characters and means 9, so it finds the l at 10 and not the one at 3.
TEST_P(LuaPatternsTest, MatchesAsTheLibraryDoes) {
    // The library's text is made first and must be longer than 1000 bytes, so that the short error
    // text of a chunk that fails as a whole is not taken for a result; the table must stay long
    // enough for that. The host's text comes back through error messages in pieces of 900
    // characters, and the first shorter piece ends it.
    expectAsTheLibrary(Cases, ArgumentCases);
}

} // namespace
