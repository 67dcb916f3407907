#include "script/LuaPatterns.h"

#include "script/LuaTextPieces.h"
#include "script/ScriptContext.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Lua's pattern matching, written for the host: the library's own runs in one C call that no hook
// reaches, so a pattern that backtracks without end would hold its thread for good. Lua raises its
// errors by a long jump: nothing here has a destructor.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::Integer;
using Platform::Lua::State;

constexpr int MaxCaptures = 32;
// Items a match may nest; a deeper pattern fails rather than run the thread's stack out.
constexpr int MaxDepth = 200;
// Steps between two looks at the stop flag, less one.
constexpr uint32_t StopLookMask = 0xFFF;
// Bytes a plain search looks through between two looks at the stop flag.
constexpr std::size_t PlainStretch = std::size_t(1) << 20;
constexpr ptrdiff_t Unclosed = -1;
constexpr ptrdiff_t PositionOnly = -2;
constexpr char Escape = '%';

const Api& lua() {
    return *ScriptContext::current().api;
}

unsigned char byte(char c) {
    return static_cast<unsigned char>(c);
}

[[noreturn]] void raise(const Api& api, State* state, const char* message) {
    api.luaL_error(state, "%s", message);
    std::abort(); // luaL_error does not return
}

// Whether `c` is of the class letter `letter` ("a", "d", "S" ...); any other letter stands for itself.
bool inClass(unsigned char c, unsigned char letter) {
    bool in = false;
    switch (std::tolower(letter)) {
    case 'a':
        in = std::isalpha(c);
        break;
    case 'c':
        in = std::iscntrl(c);
        break;
    case 'd':
        in = std::isdigit(c);
        break;
    case 'l':
        in = std::islower(c);
        break;
    case 'p':
        in = std::ispunct(c);
        break;
    case 's':
        in = std::isspace(c);
        break;
    case 'u':
        in = std::isupper(c);
        break;
    case 'w':
        in = std::isalnum(c);
        break;
    case 'x':
        in = std::isxdigit(c);
        break;
    case 'z':
        in = c == 0;
        break;
    default:
        return letter == c;
    }
    return std::isupper(letter) ? !in : in;
}

// Whether `c` is in the set from `open` ('[') to `close` (']').
bool inSet(unsigned char c, const char* open, const char* close) {
    const bool negated = open[1] == '^';
    const char* p = negated ? open + 1 : open;
    while (++p < close) {
        if (*p == Escape) {
            ++p;
            if (inClass(c, byte(*p))) {
                return !negated;
            }
        } else if (p[1] == '-' && p + 2 < close) {
            if (byte(p[0]) <= c && c <= byte(p[2])) {
                return !negated;
            }
            p += 2;
        } else if (byte(*p) == c) {
            return !negated;
        }
    }
    return negated;
}

// One subject matched against one pattern, from several starts. A pattern ends at its first zero byte.
class Matcher {
public:
    Matcher(const Api& api, State* state, const char* subject, std::size_t size)
        : subject(subject), end(subject + size), api(api), state(state), stop(ScriptContext::current().stop) {
    }

    const char* const subject;
    const char* const end;

    // The end of a match of `pattern` at `s`, or null; the captures are this match's.
    const char* matchAt(const char* s, const char* pattern) {
        level = 0;
        depth = 0;
        return match(s, pattern);
    }

    // Capture k of the match [s, e): its text or position; the whole match when the pattern has none.
    void pushCapture(int k, const char* s, const char* e) {
        if (k >= level) {
            if (k != 0) {
                fail("invalid capture index");
            }
            api.lua_pushlstring(state, s, e - s);
            return;
        }
        const ptrdiff_t length = captures[k].length;
        if (length == Unclosed) {
            fail("unfinished capture");
        }
        if (length == PositionOnly) {
            api.lua_pushinteger(state, captures[k].start - subject + 1);
            return;
        }
        api.lua_pushlstring(state, captures[k].start, length);
    }

    // Every capture, or the whole match when there is none and `s` is given.
    int pushCaptures(const char* s, const char* e) {
        const int count = level == 0 && s ? 1 : level;
        api.luaL_checkstack(state, count, "too many captures");
        for (int k = 0; k < count; ++k) {
            pushCapture(k, s, e);
        }
        return count;
    }

    void step() {
        if ((++steps & StopLookMask) == 0) {
            lookAtStop();
        }
    }

    // A stop reads as one the watchdog's hook raises: the same text, without a position.
    void lookAtStop() {
        if (stop && (stop->load(std::memory_order_relaxed) & 1) != 0) {
            api.lua_pushstring(state, "script stopped.");
            api.lua_error(state);
        }
    }

    [[noreturn]] void fail(const char* message) { raise(api, state, message); }

private:
    struct Capture {
        const char* start;
        ptrdiff_t length; // or Unclosed, PositionOnly
    };

    const char* match(const char* s, const char* p) {
        if (++depth > MaxDepth) {
            fail("pattern too complex");
        }
        const char* const result = matchHere(s, p);
        --depth;
        return result;
    }

    // Goes along the pattern while it needs no going back; each item that may match in several ways
    // tries them in a nested match of the rest.
    const char* matchHere(const char* s, const char* p) {
        for (;;) {
            step();
            switch (*p) {
            case '\0':
                return s;
            case '(':
                return p[1] == ')' ? openCapture(s, p + 2, PositionOnly) : openCapture(s, p + 1, Unclosed);
            case ')':
                return closeCapture(s, p + 1);
            case '$':
                if (p[1] == '\0') {
                    return s == end ? s : nullptr;
                }
                break;
            case Escape:
                if (p[1] == 'b') {
                    if (!(s = balanced(s, p + 2))) {
                        return nullptr;
                    }
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    if (!(p = frontier(s, p + 2))) {
                        return nullptr;
                    }
                    continue;
                }
                if (std::isdigit(byte(p[1]))) {
                    if (!(s = backReference(s, p[1]))) {
                        return nullptr;
                    }
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            const char* const next = classEnd(p);
            const bool here = s < end && single(byte(*s), p, next);
            switch (*next) {
            case '?':
                if (here) {
                    if (const char* result = match(s + 1, next + 1)) {
                        return result;
                    }
                }
                p = next + 1;
                continue;
            case '*':
                return longest(s, p, next);
            case '+':
                return here ? longest(s + 1, p, next) : nullptr;
            case '-':
                return shortest(s, p, next);
            default:
                if (!here) {
                    return nullptr;
                }
                ++s;
                p = next;
                continue;
            }
        }
    }

    // Past the single-character class that starts at `p`.
    const char* classEnd(const char* p) {
        const char first = *p++;
        if (first == Escape) {
            if (*p == '\0') {
                fail("malformed pattern (ends with '%')");
            }
            return p + 1;
        }
        if (first != '[') {
            return p;
        }
        if (*p == '^') {
            ++p;
        }
        // The set's first character is a member even when it is ']'.
        do {
            if (*p == '\0') {
                fail("malformed pattern (missing ']')");
            }
            if (*p++ == Escape && *p != '\0') {
                ++p;
            }
        } while (*p != ']');
        return p + 1;
    }

    // Whether `c` is of the class [p, next).
    static bool single(unsigned char c, const char* p, const char* next) {
        switch (*p) {
        case '.':
            return true;
        case Escape:
            return inClass(c, byte(p[1]));
        case '[':
            return inSet(c, p, next - 1);
        default:
            return byte(*p) == c;
        }
    }

    const char* longest(const char* s, const char* p, const char* next) {
        ptrdiff_t count = 0;
        while (s + count < end && single(byte(s[count]), p, next)) {
            step();
            ++count;
        }
        for (; count >= 0; --count) {
            if (const char* result = match(s + count, next + 1)) {
                return result;
            }
        }
        return nullptr;
    }

    const char* shortest(const char* s, const char* p, const char* next) {
        for (;; ++s) {
            if (const char* result = match(s, next + 1)) {
                return result;
            }
            if (s >= end || !single(byte(*s), p, next)) {
                return nullptr;
            }
        }
    }

    const char* openCapture(const char* s, const char* p, ptrdiff_t kind) {
        if (level >= MaxCaptures) {
            fail("too many captures");
        }
        captures[level] = {s, kind};
        ++level;
        const char* const result = match(s, p);
        if (!result) {
            --level;
        }
        return result;
    }

    const char* closeCapture(const char* s, const char* p) {
        int k = level - 1;
        while (k >= 0 && captures[k].length != Unclosed) {
            --k;
        }
        if (k < 0) {
            fail("invalid pattern capture");
        }
        captures[k].length = s - captures[k].start;
        const char* const result = match(s, p);
        if (!result) {
            captures[k].length = Unclosed;
        }
        return result;
    }

    // "%bxy" with `p` at x: a text from x to its matching y.
    const char* balanced(const char* s, const char* p) {
        if (p[0] == '\0' || p[1] == '\0') {
            fail("unbalanced pattern");
        }
        if (s >= end || *s != p[0]) {
            return nullptr;
        }
        int open = 1;
        while (++s < end) {
            step();
            if (*s == p[1]) {
                if (--open == 0) {
                    return s + 1;
                }
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    // "%f[set]" with `p` at the set: the pattern past the set when `s` is where the subject enters it.
    const char* frontier(const char* s, const char* p) {
        if (*p != '[') {
            fail("missing '[' after '%f' in pattern");
        }
        const char* const next = classEnd(p);
        const unsigned char before = s == subject ? '\0' : byte(s[-1]);
        const unsigned char at = s < end ? byte(*s) : '\0';
        if (inSet(before, p, next - 1) || !inSet(at, p, next - 1)) {
            return nullptr;
        }
        return next;
    }

    // "%1" to "%9": the text of a closed capture again.
    const char* backReference(const char* s, char digit) {
        const int k = digit - '1';
        if (k < 0 || k >= level || captures[k].length == Unclosed) {
            fail("invalid capture index");
        }
        const ptrdiff_t length = captures[k].length;
        if (length < 0 || end - s < length || std::memcmp(captures[k].start, s, length) != 0) {
            return nullptr;
        }
        return s + length;
    }

    const Api& api;
    State* const state;
    const std::atomic<uint64_t>* const stop; // the run's, or null outside a run
    uint32_t steps = 0;
    int depth = 0;
    int level = 0; // captures opened
    Capture captures[MaxCaptures];
};

// The first place of `needle` from `from` on, looked for in stretches with a look at the stop flag
// between them.
const char* plainFind(Matcher& matcher, const char* from, const char* needle, std::size_t size) {
    if (size == 0) {
        return from;
    }
    while (std::size_t(matcher.end - from) >= size) {
        const std::size_t span = std::min<std::size_t>(matcher.end - from, PlainStretch + size - 1);
        if (const void* found = memmem(from, span, needle, size)) {
            return static_cast<const char*>(found);
        }
        from += span - size + 1;
        matcher.lookAtStop();
    }
    return nullptr;
}

// Argument `index` as a start in a text of `size` bytes: 1 when absent, from the end when negative.
std::size_t startOffset(const Api& api, State* state, int index, std::size_t size) {
    const Integer given =
        api.lua_type(state, index) <= Platform::Lua::TypeNil ? 1 : api.luaL_checkinteger(state, index);
    const Integer start = given < 0 ? Integer(size) + given : given - 1;
    return std::size_t(std::clamp<Integer>(start, 0, Integer(size)));
}

// Whether find searches for the pattern as plain text: the Lua library looks for special characters up
// to the pattern's first zero byte, the just-in-time one through its whole length.
bool plainPattern(const Api& api, const char* pattern, std::size_t size) {
    constexpr std::string_view Specials = "^$*+?.([%-";
    const std::string_view looked(pattern, api.luaJIT_setmode ? size : std::strlen(pattern));
    return looked.find_first_of(Specials) == std::string_view::npos;
}

int findOrMatch(State* state, bool find) {
    const Api& api = lua();
    std::size_t size = 0;
    std::size_t patternSize = 0;
    const char* subject = api.luaL_checklstring(state, 1, &size);
    const char* pattern = api.luaL_checklstring(state, 2, &patternSize);
    const std::size_t start = startOffset(api, state, 3, size);
    Matcher matcher(api, state, subject, size);
    if (find && (api.lua_toboolean(state, 4) || plainPattern(api, pattern, patternSize))) {
        if (const char* found = plainFind(matcher, subject + start, pattern, patternSize)) {
            api.lua_pushinteger(state, found - subject + 1);
            api.lua_pushinteger(state, found - subject + Integer(patternSize));
            return 2;
        }
        api.lua_pushnil(state);
        return 1;
    }
    const bool anchored = *pattern == '^';
    const char* const p = pattern + (anchored ? 1 : 0);
    for (const char* s = subject + start;; ++s) {
        if (const char* e = matcher.matchAt(s, p)) {
            if (!find) {
                return matcher.pushCaptures(s, e);
            }
            api.lua_pushinteger(state, s - subject + 1);
            api.lua_pushinteger(state, e - subject);
            return matcher.pushCaptures(nullptr, nullptr) + 2;
        }
        if (anchored || s == matcher.end) {
            api.lua_pushnil(state);
            return 1;
        }
    }
}

int find(State* state) {
    return findOrMatch(state, true);
}

int match(State* state) {
    return findOrMatch(state, false);
}

// The iterator of gmatch; its upvalues are the subject, the pattern and where the next match may start.
int nextMatch(State* state) {
    const Api& api = lua();
    using Platform::Lua::upvalueIndex;
    if (api.lua_type(state, upvalueIndex(1)) != Platform::Lua::TypeString ||
        api.lua_type(state, upvalueIndex(2)) != Platform::Lua::TypeString) {
        return 0;
    }
    std::size_t size = 0;
    const char* subject = api.lua_tolstring(state, upvalueIndex(1), &size);
    const char* pattern = api.lua_tolstring(state, upvalueIndex(2), nullptr);
    const Integer at = api.lua_tointeger(state, upvalueIndex(3));
    if (at < 0 || at > Integer(size)) {
        return 0;
    }
    Matcher matcher(api, state, subject, size);
    for (Integer offset = at; offset <= Integer(size); ++offset) {
        const char* s = subject + offset;
        const char* e = matcher.matchAt(s, pattern);
        if (!e) {
            continue;
        }
        // An empty match moves on by one, or the next call would find it again.
        api.lua_pushinteger(state, e - subject + (e == s ? 1 : 0));
        api.lua_replace(state, upvalueIndex(3));
        return matcher.pushCaptures(s, e);
    }
    return 0;
}

int gmatch(State* state) {
    const Api& api = lua();
    api.luaL_checklstring(state, 1, nullptr);
    api.luaL_checklstring(state, 2, nullptr);
    api.lua_settop(state, 2);
    api.lua_pushinteger(state, 0);
    api.lua_pushcclosure(state, &nextMatch, 3);
    return 1;
}

// A replacement text: "%0" to "%9" stand for the captures, "%" before any other character for that
// character.
void expand(const Api& api, State* state, Matcher& matcher, LuaTextPieces& out, const char* s,
            const char* e) {
    std::size_t size = 0;
    const char* text = api.lua_tolstring(state, 3, &size);
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != Escape) {
            out.add(text[i]);
            continue;
        }
        // At the end this reads the zero byte that ends every Lua text.
        const char c = text[++i];
        if (!std::isdigit(byte(c))) {
            out.add(c);
        } else if (c == '0') {
            out.add(s, e - s);
        } else {
            out.flush();
            matcher.pushCapture(c - '1', s, e);
            out.addTop();
        }
    }
}

void replace(const Api& api, State* state, Matcher& matcher, LuaTextPieces& out, const char* s,
             const char* e) {
    switch (api.lua_type(state, 3)) {
    case Platform::Lua::TypeFunction:
        out.flush();
        api.luaL_checkstack(state, 2, "too many captures");
        api.lua_pushvalue(state, 3);
        api.lua_call(state, matcher.pushCaptures(s, e), 1);
        break;
    case Platform::Lua::TypeTable:
        out.flush();
        api.luaL_checkstack(state, 2, "too many captures");
        matcher.pushCapture(0, s, e);
        api.lua_gettable(state, 3);
        break;
    default:
        expand(api, state, matcher, out, s, e);
        return;
    }
    if (!api.lua_toboolean(state, -1)) {
        api.lua_settop(state, -2);
        out.add(s, e - s);
        return;
    }
    if (!api.lua_isstring(state, -1)) {
        api.luaL_error(state, "invalid replacement value (a %s)",
                       api.lua_typename(state, api.lua_type(state, -1)));
    }
    out.addTop();
}

int gsub(State* state) {
    const Api& api = lua();
    std::size_t size = 0;
    const char* subject = api.luaL_checklstring(state, 1, &size);
    const char* pattern = api.luaL_checklstring(state, 2, nullptr);
    const int kind = api.lua_type(state, 3);
    const Integer most = api.lua_type(state, 4) <= Platform::Lua::TypeNil ? Integer(size) + 1
                                                                          : api.luaL_checkinteger(state, 4);
    if (kind != Platform::Lua::TypeNumber && kind != Platform::Lua::TypeString &&
        kind != Platform::Lua::TypeFunction && kind != Platform::Lua::TypeTable) {
        return api.luaL_argerror(state, 3, "string/function/table expected");
    }
    const bool anchored = *pattern == '^';
    const char* const p = pattern + (anchored ? 1 : 0);
    Matcher matcher(api, state, subject, size);
    LuaTextPieces out(api, state);
    Integer count = 0;
    const char* s = subject;
    while (count < most) {
        const char* e = matcher.matchAt(s, p);
        if (e) {
            ++count;
            replace(api, state, matcher, out, s, e);
        }
        if (e && e > s) {
            s = e;
        } else if (s < matcher.end) {
            out.add(*s++);
        } else {
            break;
        }
        if (anchored) {
            break;
        }
    }
    out.add(s, matcher.end - s);
    out.finish();
    api.lua_pushinteger(state, count);
    return 2;
}

constexpr Platform::Lua::Reg Entries[] = {
    {"find", find}, {"match", match}, {"gmatch", gmatch}, {"gsub", gsub}, {nullptr, nullptr},
};

} // namespace

void installStringMatching(const Api& api, State* state) {
    api.lua_getfield(state, Platform::Lua::GlobalsIndex, "string");
    api.luaL_register(state, nullptr, Entries);
    api.lua_settop(state, -2);
}

} // namespace Plugin
