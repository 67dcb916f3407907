#include "LuaRunFixture.h"

#include <gtest/gtest.h>
#include <string>

// The host's string.rep, table.insert, table.sort and unpack give what the library's own give for
// every ordinary call: the same values, tables and error texts.
namespace {

using namespace LuaTestSupport;

// Every case calls one function with its arguments (n counts them where one is nil) and shows what the
// call gave, or its error; insert and sort show the table afterwards, traced sorts also the comparisons
// they asked for. Ties and order functions that answer at random or inconsistently end as in the library.
constexpr const char* Cases = R"lua(
local function list(t, n)
  local parts = {}
  for i = 1, n or #t do parts[i] = tostring(t[i]) end
  return table.concat(parts, ",")
end
local function inserted(n, ...)
  local t = {10, 20, 30}
  table.insert(t, ...)
  return list(t, n)
end
local function sorted(t, before)
  table.sort(t, before)
  return list(t)
end
local function tied(n, m)
  local t, letters = {}, {}
  for i = 1, n do t[i] = {k = i % m, n = i} end
  table.sort(t, function(a, b) return a.k < b.k end)
  for i = 1, n do letters[i] = string.char(64 + t[i].n % 64) end
  return table.concat(letters)
end
-- The comparisons asked for, by their count and a hash of their sequence, so that the line stays short.
local function traced(t, answer)
  local asked, hash = 0, 0
  local ok, e = pcall(table.sort, t, function(a, b)
    for _, byte in ipairs({tostring(a):byte(1, -1), 60, tostring(b):byte(1, -1), 32}) do
      hash = (hash * 31 + byte) % 1000003
    end
    asked = asked + 1
    return answer(a, b)
  end)
  return asked .. " " .. hash .. " | " .. tostring(ok) .. " " .. tostring(e) .. " | " .. list(t)
end
local seed = 7
local function coin()
  seed = (seed * 75 + 74) % 65537
  return seed % 2 == 0
end
local function digits(n)
  local t = {}
  for i = 1, n do t[i] = (i * 37) % 10 end
  return t
end
local many, words = {}, {}
for i = 1, 600 do many[i] = (i * 7919) % 1009 words[i] = "w" .. many[i] end
local cases = {
  {string.rep, "ab", 3}, {string.rep, "", 5}, {string.rep, "x", 0}, {string.rep, "x", -1},
  {string.rep, "x", 2.7}, {string.rep, "x", "3"}, {string.rep, 12, 2}, {string.rep, "a\0b", 2},
  {string.rep, "ab", 3, ","}, {string.rep, "ab", 1, ","}, {string.rep, "", 3, ","}, {string.rep, "", 3, ""},
  {string.rep, "xyz", 1000}, {string.rep, "ab", 7, "--"}, {string.rep, "q", 1}, {string.rep, "ab", 2, 5},
  {inserted, 4, 40}, {inserted, 4, 1, 5}, {inserted, 4, 2, 5}, {inserted, 4, 4, 5}, {inserted, 6, 6, 5},
  {inserted, 4, 0, 5}, {inserted, 4, -2, 5}, {inserted, 4, 2.7, 5}, {inserted, 4, "2", 5},
  {inserted, 4, 3, nil, n = 3}, {inserted, 3, 1, 2, 3}, {inserted, 3},
  {unpack, {1, 2, 3}}, {unpack, {1, 2, 3}, 2}, {unpack, {1, 2, 3}, 2, 5}, {unpack, {1, 2, 3}, 3, 1},
  {unpack, {1, nil, 3}, 1, 3}, {unpack, {"a"}, -1, 1}, {unpack, {1, 2}, nil, 1, n = 3},
  {unpack, {}, 1, 100000}, {unpack, {1, 2, 3}, "2", "3"}, {unpack, {}, 1, 7000},
  {sorted, {5, 2, 8, 1, 9, 3}}, {sorted, {"pear", "apple", "fig"}},
  {sorted, {3, 1, 2}, function(a, b) return a > b end}, {sorted, {}}, {sorted, {1}}, {sorted, {2, 1}},
  {sorted, many}, {sorted, words}, {sorted, {{}, {}}},
  {sorted, {1, 2, 3}, function() error("in order", 0) end},
  {sorted, {1.5, -2, 1e300, -1e300, 0}}, {sorted, {"b", "a", "B", "A", ""}},
  {tied, 100, 7}, {tied, 600, 13},
  {traced, digits(30), function(a, b) return a < b end}, {traced, digits(30), function(a, b) return a <= b end},
  {traced, {5, 5, 5, 5, 5, 5}, function(a, b) return a <= b end}, {traced, digits(20), function() return true end},
  {traced, digits(12), function() return false end}, {traced, digits(40), coin}, {traced, digits(25), coin},
  {traced, digits(7), coin}, {traced, digits(60), coin},
}
local function show(ok, ...)
  local parts = {tostring(ok)}
  for i = 1, select("#", ...) do
    local value = select(i, ...)
    parts[#parts + 1] = type(value) .. ":" .. (type(value) == "string" and ("%q"):format(value) or tostring(value))
  end
  return table.concat(parts, " ")
end
local lines = {}
for i, case in ipairs(cases) do
  -- A position names the chunk, which differs between the library's run and the host's.
  local text = show(pcall(case[1], unpack(case, 2, case.n or #case))):gsub('%[string \\".-\\"%]', "[chunk]")
  lines[i] = i .. " " .. (#text > 200 and #text .. " " .. text:sub(1, 100) .. text:sub(-100) or text)
end
return table.concat(lines, "\n")
)lua";

// Argument errors name the function as the caller sees it, which differs between a library's built-in
// functions and C functions, and a sort names the two values it compared first: these cases compare only
// whether they fail.
constexpr const char* ArgumentCases = R"lua(
local cases = {
  {string.rep}, {string.rep, "x"}, {string.rep, {}, 1}, {string.rep, "x", 2, {}},
  {table.insert, nil, 1}, {table.insert, {}, "x", 1}, {table.insert, {}, 1, 2, 3},
  {table.sort}, {table.sort, {}, 1}, {table.sort, "x"}, {table.sort, {1, "x"}}, {table.sort, {"x", 2, 1}},
  {unpack}, {unpack, nil}, {unpack, {}, "x"},
}
local lines = {}
for i, case in ipairs(cases) do
  lines[i] = i .. " " .. tostring((pcall(case[1], unpack(case, 2, case.n or #case))))
end
return table.concat(lines, "\n")
)lua";

class LuaLongCallsTest : public LuaRunTest {};

INSTANTIATE_TEST_SUITE_P(Libraries, LuaLongCallsTest, testing::Values("lua", "luaJIT"));

TEST_P(LuaLongCallsTest, CallsGiveWhatTheLibraryGives) {
    expectAsTheLibrary(Cases, ArgumentCases);
}

// A sort orders as the library's quicksort: records {k = i % m, n = i} sorted by k and listed by n as
// letters come in the library's order, and an order function that always answers "before" fails.
TEST_P(LuaLongCallsTest, SortsOrderAsTheLibrary) {
    const struct {
        const char* name;
        std::string source;
        const char* raised;
    } rows[] = {
        {"ties",
         "local out = {} for _, c in ipairs({{8, 2}, {10, 3}, {12, 1}, {16, 4}}) do local t = {} "
         "for i = 1, c[1] do t[i] = {k = i % c[2], n = i} end "
         "table.sort(t, function(a, b) return a.k < b.k end) "
         "for i = 1, c[1] do t[i] = string.char(64 + t[i].n) end out[#out + 1] = table.concat(t) end "
         "error(table.concat(out, ' '), 0)",
         "HFDBCGEA IFCGAJDBHE AHGIJKFDEBCL PLDHEMIAJNFBKOCG"},
        {"an order function always true",
         "local t = {} for i = 1, 20 do t[i] = i end "
         "error(select(2, pcall(table.sort, t, function() return true end)), 0)",
         "invalid order function for sorting"},
    };
    for (const auto& row : rows) {
        for (const bool file : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (file ? " in a file" : " in a project"));
            EXPECT_EQ(
                effectError(file ? static_cast<const EffectBase&>(lookAlike) : scriptControl, row.source),
                row.raised);
        }
    }
}

} // namespace
