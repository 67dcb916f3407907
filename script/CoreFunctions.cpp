/*
 * Implements functions that scripts call from Lua and lists them in the two tables at the end,
 * which coreFunctions joins into one family. Arguments come from the Lua stack through luaL_check
 * calls, which raise a script error on a wrong type, and the int a function returns is the number
 * of results it pushed. Work that needs the running script goes through luaApiFunction, which
 * supplies its LuaInstance. rand and rand1 share randomBits, mes and debug_print share cutText,
 * and the colour functions share progress for mixing.
 */
#include "core/Log.h"
#include "core/Math.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "effect/Movements.h"
#include "media/Color.h"
#include "plugin/OutputService.h"
#include "render/RenderObject.h"
#include "script/LuaApi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

// Information, logging, messages, random numbers, curves, bit operations and colours.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

constexpr int64_t HostVersion = 2001801;
constexpr int32_t ImageMax = 16384;

// The function table belongs to the current script context, so these functions can only run while
// one is set.
const Api& lua() {
    return *ScriptContext::current().api;
}

// The integer argument as the 32-bit value that fields hold.
int32_t int32Argument(State* state, int index) {
    // Larger integers lose their upper bits: 4294967297 becomes 1.
    return static_cast<int32_t>(lua().luaL_checkinteger(state, index));
}

// --- random numbers -------------------------------------------------------------------------------

uint64_t mixed(int32_t seed, int32_t frame) {
    // A pure function of seed and frame: equal inputs give equal bits, which keeps a frame's
    // picture the same however often it is drawn. Changing a constant or a step changes what
    // existing scripts show.
    constexpr uint64_t C1 = 0x137BD137BD137BD1, C2 = 0x37BD137BD137BD13, C3 = 0x7BD137BD137BD137,
                       C4 = 0xBD137BD137BD137B;
    // Widened with the sign first, so that -1 becomes 64 one bits; from here on the arithmetic is
    // unsigned and wraps.
    const auto s = static_cast<uint64_t>(static_cast<int64_t>(seed));
    const auto f = static_cast<uint64_t>(static_cast<int64_t>(frame));
    uint64_t x = s * 135829 + f * 97553;
    x = ((x << 17) ^ x ^ C1) + s;
    x = ((x >> 19) ^ x ^ C2) + f;
    x = ((x << 41) ^ x ^ C3) + s;
    x = ((x >> 47) ^ x ^ C4) + f;
    // The subtracted part is x less its remainder, so y equals x * 97554 + x % 135829, modulo
    // 2^64.
    const uint64_t y = x * 97555 - (x / 135829) * 135829;
    uint64_t z = (y << 17) ^ y ^ C1;
    z = (z >> 19) ^ z ^ C2;
    z = (z << 41) ^ z ^ C3;
    return (z >> 47) ^ z ^ C4;
}

// The run's own seed and frame, changed by the optional seed and frame arguments at `first`.
uint64_t randomBits(State* state, const LuaInstance& run, int first) {
    // Without arguments the seed comes from the layer and, for a movement, its effect item,
    // otherwise the object's index. Objects therefore differ from each other while each one
    // repeats its own numbers.
    const Edit::ObjectFrame& render = run.renderObject();
    auto seed = static_cast<uint32_t>(render.layer) * 1913u;
    seed ^= run.isMovement() ? Effect::RandomMove::hashSeed(run.getEffectItem())
                             : static_cast<uint32_t>(render.index) * 757u;
    // The default frame is counted from the object's frameOffset; a frame the script gives is used
    // as it stands.
    int32_t frame = render.frame - render.frameOffset;
    const int count = lua().lua_gettop(state);
    if (count >= first) {
        const int32_t given = int32Argument(state, first);
        // A negative seed replaces the run's own: -5 gives seed 5 on every layer and object. A
        // positive one is added, so 5 still differs between objects. Negating as unsigned also
        // works for the smallest 32-bit integer, whose positive value an int32_t cannot hold.
        seed = given < 0 ? 0u - static_cast<uint32_t>(given) : seed + static_cast<uint32_t>(given);
    }
    if (count >= first + 1) {
        frame = int32Argument(state, first + 1);
    }
    return mixed(static_cast<int32_t>(seed), frame);
}

// Both bounds are included and may come in either order. For 1 and 6 the range is 6, z % 6 gives 0
// to 5, and adding the low bound gives 1 to 6.
int rand(State* state) {
    int64_t low = lua().luaL_checkinteger(state, 1);
    int64_t high = lua().luaL_checkinteger(state, 2);
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (low > high) {
            std::swap(low, high);
        }
        const uint64_t z = randomBits(state, run, 3);
        // A range of all 2^64 integers wraps to 0: every value is in it.
        const uint64_t range = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
        const uint64_t offset = range == 0 ? z : z % range;
        // Added as unsigned so that a negative low bound wraps back to the right value: for -3 to
        // 3 an offset of 0 gives -3 and an offset of 6 gives 3.
        lua().lua_pushinteger(state,
                              static_cast<Platform::Lua::Integer>(offset + static_cast<uint64_t>(low)));
        return 1;
    });
}

int rand1(State* state) {
    return luaApiFunction(state, [&](LuaInstance& run) {
        const uint64_t z = randomBits(state, run, 1);
        // The low 32 bits divided by 2^32, which a double holds exactly: the result can be 0 but
        // stays below 1.
        lua().lua_pushnumber(state, static_cast<double>(z & 0xFFFFFFFFu) * 0x1p-32);
        return 1;
    });
}

// --- information, log and messages ----------------------------------------------------------------

double secondsSinceStart() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    // Without settings or a positive frequency there is nothing to divide by, and the clock reads
    // 0.
    if (!settings || settings->system.counterFrequency <= 0) {
        return 0;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The current time is in steady_clock nanoseconds, so the result is in seconds only if
    // counterStart is a reading of that clock in the same unit and the frequency is 1,000,000,000.
    return double(now - settings->system.counterStart) / double(settings->system.counterFrequency);
}

int getinfo(State* state) {
    const char* name = lua().luaL_checklstring(state, 1, nullptr);
    // The view points into Lua's own string, which stays valid because the argument remains on the
    // stack during the call.
    const std::string_view key = name;
    if (key == "version") {
        lua().lua_pushinteger(state, HostVersion);
        return 1;
    }
    if (key == "clock") {
        lua().lua_pushnumber(state, secondsSinceStart());
        return 1;
    }
    if (key == "image_max") {
        lua().lua_pushinteger(state, ImageMax);
        lua().lua_pushinteger(state, ImageMax);
        return 2;
    }
    if (key == "saving") {
        const OutputService* output = OutputService::instance();
        lua().lua_pushboolean(state, output && output->isOutputting());
        return 1;
    }
    // Unknown names are refused before the run is asked for, so the branch below can take whatever
    // is not script_time as script_path.
    if (key != "script_time" && key != "script_path") {
        return lua().luaL_error(state, "invalid get info name");
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (key == "script_time") {
            lua().lua_pushnumber(state, run.elapsedMilliseconds());
        } else {
            // lua_pushstring can raise a memory error that may skip destructors. The text is
            // therefore built in a string that outlives this call; Lua makes its own copy of it.
            std::string& path = Detail::hostErrorText();
            path = System::toUtf8String(run.record().folder) + "/";
            lua().lua_pushstring(state, path.c_str());
        }
        return 1;
    });
}

// A log line holds LineSize characters and a text object draws what mes gave: a script's text is cut
// before it costs more than a line or a text can show.
constexpr std::size_t MaxMesCharacters = 4096;
// The limit for the whole message text of a run, while MaxMesCharacters limits a single call.
constexpr std::size_t MaxMessageCharacters = 65536;
constexpr char16_t CutMark = u'\u2026';

// At most `characters` UTF-16 units of the UTF-8 text, up to its first zero byte; when it is longer, its
// start and the mark make them. Only as many bytes as can make them are converted, cut where no
// character is split.
std::u16string cutText(const char* text, std::size_t bytes, std::size_t characters) {
    // The length Lua reports may include zero bytes; the text ends at the first one.
    bytes = strnlen(text, bytes);
    // One UTF-16 unit takes at most three UTF-8 bytes, so this many bytes are enough to fill the
    // limit: 300 bytes for 100 units.
    std::size_t taken = std::min(bytes, characters * 3);
    // A first left-out byte of the form 10xxxxxx belongs to a character begun earlier, so the cut
    // moves back to that character's first byte.
    while (taken < bytes && taken > 0 && (static_cast<unsigned char>(text[taken]) & 0xC0) == 0x80) {
        --taken;
    }
    std::u16string wide = System::toWideString(std::string_view(text, taken));
    // Both tests are needed: the converted part may fit although bytes were left out, and the mark
    // must then show it.
    if (wide.size() <= characters && taken == bytes) {
        return wide;
    }
    // One unit is reserved for the mark. The limit must be at least 1, or the subtraction wraps;
    // both callers keep to that.
    std::size_t kept = std::min(wide.size(), characters - 1);
    // A surrogate pair stays whole or goes whole.
    if (kept > 0 && wide[kept - 1] >= 0xD800 && wide[kept - 1] < 0xDC00) {
        --kept;
    }
    wide.resize(kept);
    wide += CutMark;
    return wide;
}

int debugPrint(State* state) {
    std::size_t bytes = 0;
    const char* text = lua().luaL_checklstring(state, 1, &bytes);
    return luaApiFunction(state, [&](LuaInstance& run) {
        // The script's text is passed as an argument and not as the format, so a percent sign in
        // it is printed as it is.
        System::Log::script(run.record().name, u"%s", cutText(text, bytes, System::Log::LineSize).c_str());
        return 0;
    });
}

int mes(State* state) {
    std::size_t bytes = 0;
    const char* text = lua().luaL_checklstring(state, 1, &bytes);
    return luaApiFunction(state, [&](LuaInstance& run) {
        const std::size_t written = run.messageText().size();
        // Once the text is full, further calls do nothing and raise no error, so the script runs
        // on.
        if (written >= MaxMessageCharacters) {
            return 0;
        }
        // The room left can be less than one call's limit: after 65000 units a call adds at most
        // 536, its mark included.
        run.appendMessage(cutText(text, bytes, std::min(MaxMesCharacters, MaxMessageCharacters - written)));
        return 0;
    });
}

// --- curves and rotation --------------------------------------------------------------------------

double numberOrZero(State* state, int index, int count) {
    // Arguments left off at the end count as 0, but one that is present and not a number still
    // raises an error.
    return index <= count ? lua().luaL_checknumber(state, index) : 0.0;
}

int interpolation(State* state) {
    const int count = lua().lua_gettop(state);
    // The arguments are t and four points, so 5, 9 or 13 of them for one, two or three dimensions.
    // Counts in between use the lower dimension and ignore the rest: 8 arguments are read as one
    // dimension.
    const int dimensions = count >= 13 ? 3 : count >= 9 ? 2 : 1;
    const double t = lua().luaL_checknumber(state, 1);
    std::array<System::Math::Point3, 4> points{};
    for (int point = 0; point < 4; ++point) {
        for (int axis = 0; axis < dimensions; ++axis) {
            // Coordinates are grouped by point. In two dimensions the second point's y is argument
            // 2 + 1 * 2 + 1 = 5.
            points[point][axis] = numberOrZero(state, 2 + point * dimensions + axis, count);
        }
    }
    const System::Math::Point3 at =
        System::Math::splineSegment(t, points[0], points[1], points[2], points[3]);
    for (int axis = 0; axis < dimensions; ++axis) {
        lua().lua_pushnumber(state, at[axis]);
    }
    return dimensions;
}

int rotation(State* state) {
    // With any other number of arguments the script gets no results and no error.
    if (lua().lua_gettop(state) != 10) {
        return 0;
    }
    const auto zoom = float(lua().luaL_checknumber(state, 9));
    // Degrees to radians.
    const float angle = float(lua().luaL_checknumber(state, 10)) * 0.017453292f;
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    for (int point = 0; point < 4; ++point) {
        const auto x = float(lua().luaL_checknumber(state, 1 + point * 2));
        const auto y = float(lua().luaL_checknumber(state, 2 + point * 2));
        // Results are pushed above the arguments, so the positive indices of the points still to
        // be read do not move. With zoom 2 and 90 degrees, the point (1, 0) becomes about (0, 2).
        lua().lua_pushnumber(state, zoom * (x * cosine - y * sine));
        lua().lua_pushnumber(state, zoom * (x * sine + y * cosine));
    }
    return 8;
}

// --- bit operations -------------------------------------------------------------------------------

template <class Operation> int bitwise(State* state, Operation operation) {
    const auto a = static_cast<uint64_t>(lua().luaL_checkinteger(state, 1));
    const auto b = static_cast<uint64_t>(lua().luaL_checkinteger(state, 2));
    // Only the low 32 bits are kept, and they are pushed as a non-negative number: -1 XOR 0 gives
    // 4294967295, not -1.
    lua().lua_pushnumber(state, static_cast<double>(operation(a, b) & 0xFFFFFFFFu));
    return 1;
}

int bitOr(State* state) {
    return bitwise(state, [](uint64_t a, uint64_t b) { return a | b; });
}

int bitAnd(State* state) {
    return bitwise(state, [](uint64_t a, uint64_t b) { return a & b; });
}

int bitXor(State* state) {
    return bitwise(state, [](uint64_t a, uint64_t b) { return a ^ b; });
}

// A positive count shifts left, a negative one right.
int shift(State* state) {
    const int32_t a = int32Argument(state, 1);
    const int32_t n = int32Argument(state, 2);
    if (n >= 0) {
        // Shifted as unsigned to avoid signed overflow, then read as signed again: 1 by 31 gives
        // -2147483648. The count wraps at 32, so 33 shifts by 1.
        lua().lua_pushinteger(state, static_cast<int32_t>(static_cast<uint32_t>(a) << (n % 32)));
    } else {
        // Widened to 64 bits, so the sign is kept and counts up to 63 are valid: -8 by -1 gives
        // -4, and -8 by -40 gives -1. Widening the count first lets the smallest integer be
        // negated as well.
        lua().lua_pushinteger(state, static_cast<int32_t>(int64_t(a) >> ((-int64_t(n)) % 64)));
    }
    return 1;
}

// --- colours --------------------------------------------------------------------------------------

// Where the run's object is in its length, 0 to 1.
double progress(const LuaInstance& run) {
    const Edit::ObjectFrame& render = run.renderObject();
    const Effect::ObjectFrames& frames = render.objectFrames;
    // The end frame belongs to the object, hence the + 1, which also keeps a one-frame object from
    // dividing by 0. From 0 to 99 the divisor is 100, so time 99 gives 0.99 and not 1.
    return (render.time - frames.start) / double(frames.end - frames.start + 1);
}

int channel(double value) {
    // Halves round away from zero, 127.5 to 128. The clamp comes before the conversion so that the
    // int is in range.
    const double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    return static_cast<int>(std::clamp(rounded, 0.0, 255.0));
}

void pushColor(State* state, int red, int green, int blue) {
    // Each channel must be 0 to 255, or it would spill into its neighbour; callers pass them
    // through channel. 255, 128, 0 gives 16744448.
    lua().lua_pushinteger(state, red * 65536 + green * 256 + blue);
}

// The number of arguments picks the form: below three, one colour is split into its channels;
// three to five join the first three into a colour; six or more mix two colours by the object's
// progress.
int rgb(State* state) {
    const int count = lua().lua_gettop(state);
    if (count < 3) {
        const auto color = static_cast<uint32_t>(lua().luaL_checkinteger(state, 1));
        lua().lua_pushinteger(state, (color >> 16) & 0xFF);
        lua().lua_pushinteger(state, (color >> 8) & 0xFF);
        lua().lua_pushinteger(state, color & 0xFF);
        return 3;
    }
    std::array<double, 6> values{};
    for (int i = 0; i < (count >= 6 ? 6 : 3); ++i) {
        values[i] = double(lua().luaL_checkinteger(state, i + 1));
    }
    if (count < 6) {
        pushColor(state, channel(values[0]), channel(values[1]), channel(values[2]));
        return 1;
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        const double p = progress(run);
        // From 100 to 200 at progress 0.25 this gives 75 + 50 = 125.
        const auto mix = [&](int i) { return channel(values[i] * (1 - p) + values[i + 3] * p); };
        pushColor(state, mix(0), mix(1), mix(2));
        return 1;
    });
}

void pushHsvColor(State* state, double hue, double saturation, double value) {
    // Scripts give hue in degrees and the other two in percent, while Media::Color works from 0 to
    // 1: 120, 100, 50 becomes 0.333, 1, 0.5.
    const Media::Color color =
        Media::Color::hsvToRgb({float(hue / 360), float(saturation / 100), float(value / 100)});
    pushColor(state, channel(color.r * 255.0), channel(color.g * 255.0), channel(color.b * 255.0));
}

// Takes the same three forms as rgb, chosen by the same counts, but hue, saturation and value may
// be fractions.
int hsv(State* state) {
    const int count = lua().lua_gettop(state);
    if (count < 3) {
        const auto color = static_cast<uint32_t>(lua().luaL_checkinteger(state, 1));
        const Media::HSV value =
            Media::Color::rgbToHsv(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                                   float(color & 0xFF) / 255.0f);
        lua().lua_pushnumber(state, value.h * 360.0);
        lua().lua_pushnumber(state, value.s * 100.0);
        lua().lua_pushnumber(state, value.v * 100.0);
        return 3;
    }
    std::array<double, 6> values{};
    for (int i = 0; i < (count >= 6 ? 6 : 3); ++i) {
        values[i] = lua().luaL_checknumber(state, i + 1);
    }
    if (count < 6) {
        pushHsvColor(state, values[0], values[1], values[2]);
        return 1;
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        const double p = progress(run);
        // Hue is mixed as a plain number and does not take the short way round the circle: from
        // 350 to 10 the middle is 180, not 0.
        const auto mix = [&](int i) { return values[i] * (1 - p) + values[i + 3] * p; };
        pushHsvColor(state, mix(0), mix(1), mix(2));
        return 1;
    });
}

int filter(State* state) {
    return lua().luaL_error(state, "unsupported");
}

// The null pair marks the end of the table and must stay last.
constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"mes", mes},         {"rand", rand},     {"rand1", rand1},   {"interpolation", interpolation},
    {"getinfo", getinfo}, {"filter", filter}, {nullptr, nullptr},
};

// mes, rand and rand1 stand in both tables, so a change to one of them reaches scripts under both.
constexpr Platform::Lua::Reg GlobalEntries[] = {
    {"OR", bitOr},
    {"AND", bitAnd},
    {"XOR", bitXor},
    {"SHIFT", shift},
    {"RGB", rgb},
    {"HSV", hsv},
    {"mes", mes},
    {"rand", rand},
    {"rand1", rand1},
    {"rotation", rotation},
    {"debug_print", debugPrint},
    {nullptr, nullptr},
};

} // namespace

// The tables have static storage, so pointers to them stay valid for the whole program.
const LuaApiFamily coreFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
