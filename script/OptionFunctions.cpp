/*
 * Lets a script read facts about its run and change how its object is drawn. getoption and
 * setoption first take their arguments off the Lua stack into a small struct, then enter the run
 * through luaApiFunction, where pushOption or applyOption does the work. A failure found in there
 * travels out as a message, and luaL_error is called after the callback has returned, since a Lua
 * error may jump past C++ destructors. Both directions of the camera parameters share one key
 * table, so a table from getoption can be edited and passed back.
 */
#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/MovementLookup.h"
#include "effect/ScriptPrototype.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "objects/CameraControl.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "script/LuaApi.h"
#include "timeline/Object.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What a script may ask of its run's context and how its object is drawn.
namespace Plugin {

namespace {

using Platform::Lua::State;

const Platform::Lua::Api& lua() {
    return *ScriptContext::current().api;
}

// --- camera_param ---------------------------------------------------------------------------------

// The camera control viewing the render target, or null.
Effect::CameraControl* cameraControlOf(const Effect::OutputView& view) {
    // Just the front effect is examined: a camera control further back is not found, and another
    // type at the front makes the cast yield null. The camera's effect list keeps ownership.
    if (!view.camera || view.camera->effects.empty()) {
        return nullptr;
    }
    return dynamic_cast<Effect::CameraControl*>(view.camera->effects.front().get());
}

// The keys in the order they are written; the script sees the up vector negated.
struct CameraKey {
    const char* name;
    // Either scalar or vector is set and the other is null; index picks a vector's component and
    // is unused for a scalar.
    float Effect::CameraState::*scalar;
    std::array<float, 4> Effect::CameraState::*vector;
    size_t index;
    float sign;
};

// A key's position here is also its position in CameraValues, so reading and writing stay matched
// as long as both go through this table.
constexpr CameraKey CameraKeys[] = {
    {"x", nullptr, &Effect::CameraState::eye, 0, 1},     {"y", nullptr, &Effect::CameraState::eye, 1, 1},
    {"z", nullptr, &Effect::CameraState::eye, 2, 1},     {"d", &Effect::CameraState::focal, nullptr, 0, 1},
    {"tx", nullptr, &Effect::CameraState::target, 0, 1}, {"ty", nullptr, &Effect::CameraState::target, 1, 1},
    {"tz", nullptr, &Effect::CameraState::target, 2, 1}, {"rz", &Effect::CameraState::tilt, nullptr, 0, 1},
    {"ux", nullptr, &Effect::CameraState::up, 0, -1},    {"uy", nullptr, &Effect::CameraState::up, 1, -1},
    {"uz", nullptr, &Effect::CameraState::up, 2, -1},
};

float& cameraField(Effect::CameraState& camera, const CameraKey& key) {
    return key.scalar ? camera.*key.scalar : (camera.*key.vector)[key.index];
}

void pushCameraParams(State* state, Effect::CameraState camera) {
    lua().lua_createtable(state, 0, static_cast<int>(std::size(CameraKeys)));
    for (const CameraKey& key : CameraKeys) {
        lua().lua_pushnumber(state, key.sign * cameraField(camera, key));
        lua().lua_setfield(state, -2, key.name);
    }
}

using CameraValues = std::array<float, std::size(CameraKeys)>;

// The table's values by key; one the table lacks, or that holds no number, is 0.
CameraValues readCameraParams(State* state, int table) {
    CameraValues values{};
    for (size_t i = 0; i < values.size(); ++i) {
        lua().lua_getfield(state, table, CameraKeys[i].name);
        // lua_tonumber also converts a numeric string such as "2.5". A key the script leaves out
        // sets its field to 0 later instead of keeping the current value, so a script should start
        // from a full table.
        values[i] = static_cast<float>(lua().lua_tonumber(state, -1));
        lua().lua_settop(state, -2);
    }
    return values;
}

// Every key is written.
Effect::CameraState cameraFromValues(const CameraValues& values, Effect::CameraState camera) {
    for (size_t i = 0; i < values.size(); ++i) {
        // Undoes the sign change made for the script: an up vector of (0, 1, 0) was handed out
        // with uy = -1 and becomes 1 again here. Fields without a key keep what the passed camera
        // held.
        cameraField(camera, CameraKeys[i]) = CameraKeys[i].sign * values[i];
    }
    return camera;
}

// --- obj.getoption --------------------------------------------------------------------------------

// The display name of the script animation effect `offset` steps from the running one, or empty.
std::string neighbourScriptName(const LuaInstance& run, int64_t offset, bool skipDisabled) {
    // Steps are counted in the object's whole effect list. An effect that is no script takes up a
    // step like the others and yields an empty name if the walk ends on it.
    const Effect::EffectBase& running = run.getEffect();
    const Edit::ObjectFrame& render = run.renderObject();
    if (!render.object) {
        return {};
    }
    const auto& effects = render.object->effects;
    const auto found = std::find_if(effects.begin(), effects.end(),
                                    [&](const auto& effect) { return effect.get() == &running; });
    if (found == effects.end()) {
        return {};
    }
    auto position = static_cast<int64_t>(found - effects.begin());
    const int64_t step = offset > 0 ? 1 : -1;
    // `left` holds the steps still owed. With A running in the list A, B, C and B disabled, offset
    // 1 with skipping ends on C: B moves position to 1 but leaves `left` at 1, and C brings it to
    // 0. Without skipping it ends on B. Offset 0 skips the loop and reaches the running effect
    // itself.
    for (int64_t left = offset > 0 ? offset : -offset; left > 0;) {
        position += step;
        if (position < 0 || position >= static_cast<int64_t>(effects.size())) {
            return {};
        }
        if (!skipDisabled || !effects[position]->disabled) {
            --left;
        }
    }
    const Effect::EffectBase& reached = *effects[position];
    if (reached.kind() != Effect::kKindFilter || !dynamic_cast<const Effect::ScriptPrototype*>(&reached)) {
        return {};
    }
    return System::toUtf8String(reached.name());
}

// getoption's arguments. The views point into Lua's own strings, which stay alive while the
// arguments are on the stack.
struct OptionQuery {
    std::string_view name;
    std::string_view parameter;
    int64_t offset = 0;
    bool skipDisabled = false;
};

// Pushes the option's value; a message for luaL_error when the name or the parameter is none.
int pushOption(State* state, LuaInstance& run, const OptionQuery& query, const char*& message) {
    const std::string_view name = query.name;
    if (name == "track_mode") {
        const Effect::EffectItemNumber* item = run.findNumberItem(query.parameter);
        if (!item) {
            message = "invalid track name";
            return 0;
        }
        // The default movement is recognised by address and reported as the integer 0, another one
        // by its name, so a script must expect either a number or a string.
        if (item->movement == &Effect::MovementLookup::current().defaultMovement()) {
            lua().lua_pushinteger(state, 0);
            return 1;
        }
        // The text goes into a string that is no local of this function: lua_pushstring may raise
        // a memory error, which could skip a local's destructor.
        std::string& text = Detail::hostErrorText();
        text = System::toUtf8String(item->movement->name());
        lua().lua_pushstring(state, text.c_str());
    } else if (name == "section_num") {
        // The points lie between sections, so there is one section more than points: none gives 1,
        // two give 3.
        lua().lua_pushinteger(
            state,
            static_cast<Platform::Lua::Integer>(run.renderObject().objectFrames.sectionPoints.size()) + 1);
    } else if (name == "multi_object") {
        lua().lua_pushboolean(state, run.getRenderVideoTarget().num != 1);
    } else if (name == "camera_mode") {
        // Tests for a camera, not for a camera control: this can be true while camera_param still
        // fails.
        lua().lua_pushboolean(state, run.getRenderVideoTarget().view.camera != nullptr);
    } else if (name == "camera_param") {
        const Effect::OutputView& view = run.getRenderVideoTarget().view;
        Effect::CameraControl* camera = cameraControlOf(view);
        if (!camera) {
            message = "no camera control";
            return 0;
        }
        pushCameraParams(state, camera->scriptState(view));
    } else if (name == "gui") {
        lua().lua_pushboolean(state, run.getRenderVideoTarget().anchors != nullptr);
    } else if (name == "script_name") {
        std::string& text = Detail::hostErrorText();
        text = neighbourScriptName(run, query.offset, query.skipDisabled);
        lua().lua_pushstring(state, text.c_str());
    } else {
        message = "invalid get option name";
        return 0;
    }
    return 1;
}

int getoption(State* state) {
    OptionQuery query;
    query.name = lua().luaL_checklstring(state, 1, nullptr);
    const int count = lua().lua_gettop(state);
    if (query.name == "track_mode") {
        query.parameter = lua().luaL_checklstring(state, 2, nullptr);
    } else if (query.name == "script_name") {
        // A missing offset means 0, the running effect itself. An explicit nil counts as an
        // argument, though, and luaL_checkinteger rejects it.
        query.offset = count >= 2 ? lua().luaL_checkinteger(state, 2) : 0;
        query.skipDisabled = count >= 3 && lua().lua_toboolean(state, 3);
    }
    const char* message = nullptr;
    const int results =
        luaApiFunction(state, [&](LuaInstance& run) { return pushOption(state, run, query, message); });
    return message ? lua().luaL_error(state, "%s", message) : results;
}

// --- obj.setoption --------------------------------------------------------------------------------

constexpr struct {
    std::string_view name;
    int32_t mode;
} BlendNames[] = {
    {"none", 0},       {"add", 1},         {"sub", 2},   {"mul", 3},        {"screen", 4},
    {"overlay", 5},    {"light", 6},       {"dark", 7},  {"brightness", 8}, {"chroma", 9},
    {"shadow", 10},    {"light_dark", 11}, {"diff", 12}, {"alpha_add", 20}, {"alpha_add2", 21},
    {"alpha_max", 22}, {"alpha_sub", 23},
};

// The highest mode in BlendNames. A larger one added there needs this raised too, or the clamp in
// setoption turns its number into this one.
constexpr int32_t BlendLast = 23;

// The sampler state of a name; -1 for the output drawing's own choice.
int samplerIndex(std::string_view name) {
    // The result indexes the shared samplerStates list, so the order must match that list. An
    // unknown name is no error: it gives -1, which applyOption turns into a null sampler.
    if (name == "clip") {
        return 0;
    }
    if (name == "clamp") {
        return 1;
    }
    return name == "loop" ? 2 : -1;
}

// setoption's arguments, gathered before the run is entered. One struct serves the different
// options, and a field the named option does not use keeps its default.
struct OptionChange {
    std::string_view name;
    std::string_view text;
    int64_t number = 0;
    bool flag = false;
    CameraValues camera{};
    // The size of a new temporary draw target; none without one.
    std::optional<std::pair<uint32_t, uint32_t>> size;
};

bool namesTempBuffer(std::string_view text) {
    return text == "tempbuffer" || text == "tmp";
}

bool namesFrameBuffer(std::string_view text) {
    return text == "framebuffer" || text == "frm";
}

// Both spellings lead to this one key. The pixel functions look up the same key for their
// "tempbuffer".
constexpr std::string_view TempBufferKey = "tempbuffer";

// With a size the frame's temporary buffer is made at that size (kept when it has it) and cleared;
// without one the draw target is the buffer as it is, or the frame when there is none.
void setDrawTarget(LuaInstance& run, const OptionChange& change) {
    if (namesFrameBuffer(change.text)) {
        run.drawTarget.reset();
        return;
    }
    Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
    const std::string key(TempBufferKey);
    std::shared_ptr<Media::ResourceBuffer> entry = cache ? cache->get(key) : nullptr;
    // Leaves the pixels alone, so a script can go on drawing into what it made earlier. With no
    // cached entry the moved pointer is null, which stands for the frame.
    if (!change.size) {
        run.drawTarget = std::move(entry);
        return;
    }
    const auto [width, height] = *change.size;
    if (!entry || entry->width != width || entry->height != height) {
        // Kept here even when the cache drops it at once: the run still draws into it.
        entry = std::make_shared<Media::ResourceBuffer>(width, height);
        if (cache) {
            cache->put(key, entry, uint64_t(width) * height);
        }
    }
    const float transparent[4] = {0, 0, 0, 0};
    // A kept buffer is cleared as well, so naming a size starts from transparent pixels either
    // way.
    entry->clear(transparent);
    run.drawTarget = std::move(entry);
}

// A message for luaL_error when the option cannot be set.
const char* applyOption(LuaInstance& run, const OptionChange& change) {
    const std::string_view name = change.name;
    if (name == "focus_mode") {
        Render::RenderObject& render = run.getRenderVideoTarget();
        // Any other mode leaves the frame as it is; nothing clears the flag again.
        if (change.text == "fixed_size") {
            render.fixedSizeFocus = true;
        }
        return nullptr;
    }
    // Accepted without effect; being in isKnownOption's list, they leave no log line either.
    if (name == "antialias" || name == "shadow") {
        return nullptr;
    }
    if (name == "draw_state") {
        run.setDrawn(change.flag);
        return nullptr;
    }
    if (name == "drawtarget" || name == "dst") {
        setDrawTarget(run, change);
        return nullptr;
    }
    Render::RenderObject& render = run.getRenderVideoTarget();
    Effect::OutputView& view = render.view;
    if (name == "sampler") {
        const int index = samplerIndex(change.text);
        view.sampler =
            index < 0 ? nullptr
                      : (*Resource::sharedShaderLists().samplerStates)[size_t(index)].createResource().get();
    } else if (name == "blend") {
        view.blend = static_cast<int32_t>(change.number);
    } else if (name == "culling") {
        view.hideBackFace = change.number != 0;
    } else if (name == "billboard") {
        // Not range checked: the low 32 bits are kept, so -1 is stored as 4294967295.
        view.orientation = static_cast<uint32_t>(static_cast<int32_t>(change.number));
    } else if (name == "camera_param") {
        Effect::CameraControl* camera = cameraControlOf(view);
        if (!camera) {
            return "no camera control";
        }
        camera->setScriptState(view, cameraFromValues(change.camera, camera->scriptState(view)));
    }
    return nullptr;
}

// Must list each name applyOption handles, as setoption logs a name missing here and does not call
// applyOption for it. A new option needs an entry here, its argument read in setoption and a
// branch in applyOption.
bool isKnownOption(std::string_view name) {
    for (const char* known : {"focus_mode", "drawtarget", "dst", "sampler", "blend", "culling", "billboard",
                              "draw_state", "camera_param", "antialias", "shadow"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

int setoption(State* state) {
    OptionChange change;
    change.name = lua().luaL_checklstring(state, 1, nullptr);
    const std::string_view name = change.name;
    if (name == "sampler" || name == "focus_mode") {
        change.text = lua().luaL_checklstring(state, 2, nullptr);
    } else if (name == "blend") {
        // lua_isnumber also accepts numeric strings, so "3" is mode 3, not a name. Numbers are
        // clamped, 99 to 23 and -5 to 0, while an unknown name is an error.
        if (lua().lua_isnumber(state, 2)) {
            change.number = std::clamp<int64_t>(lua().luaL_checkinteger(state, 2), 0, BlendLast);
        } else {
            const std::string_view blend = lua().luaL_checklstring(state, 2, nullptr);
            const auto found = std::find_if(std::begin(BlendNames), std::end(BlendNames),
                                            [&](const auto& entry) { return entry.name == blend; });
            if (found == std::end(BlendNames)) {
                return lua().luaL_error(state, "invalid blend type");
            }
            change.number = found->mode;
        }
    } else if (name == "culling" || name == "billboard") {
        change.number = lua().luaL_checkinteger(state, 2);
    } else if (name == "camera_param") {
        if (lua().lua_type(state, 2) != Platform::Lua::TypeTable) {
            return lua().luaL_error(state, "bad argument #2 to 'setoption' (table expected)");
        }
        change.camera = readCameraParams(state, 2);
    } else if (name == "draw_state") {
        // Lua's truth rules apply: nil or a missing argument is false, while 0 is true.
        change.flag = lua().lua_toboolean(state, 2) != 0;
    } else if (name == "drawtarget" || name == "dst") {
        change.text = lua().luaL_checklstring(state, 2, nullptr);
        if (!namesTempBuffer(change.text) && !namesFrameBuffer(change.text)) {
            return lua().luaL_error(state, "invalid drawtarget type");
        }
        // The size is optional but comes as a pair: with a width alone, reading argument 4 raises
        // the error. After a frame buffer name further arguments are ignored.
        if (namesTempBuffer(change.text) && lua().lua_gettop(state) >= 3) {
            const int64_t height = lua().luaL_checkinteger(state, 4);
            const int64_t width = lua().luaL_checkinteger(state, 3);
            // A buffer needs pixels; a side beyond the largest picture gets the largest.
            if (width < 1 || height < 1) {
                return lua().luaL_error(state, "invalid drawtarget size");
            }
            // The minimum is taken in 64 bits before narrowing; 4294967297 would otherwise become
            // 1.
            const auto side = [](int64_t value) {
                return uint32_t(std::min<int64_t>(value, Media::ResourceBuffer::maxSize));
            };
            change.size = {side(width), side(height)};
            if (pictureTooLarge(change.size->first, change.size->second)) {
                return lua().luaL_error(state, "invalid drawtarget size");
            }
        }
    }
    const char* message = nullptr;
    luaApiFunction(state, [&](LuaInstance& run) {
        // Tested inside the run because the log line needs the run's record. The script then
        // carries on, whereas getoption raises an error for an unknown name.
        if (!isKnownOption(name)) {
            System::Log::script(run.record().name, "invalid set option name=%s", std::string(name).c_str());
            return 0;
        }
        message = applyOption(run, change);
        return 0;
    });
    return message ? lua().luaL_error(state, "%s", message) : 0;
}

// The null pair ends the list, so new entries go before it.
constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"getoption", getoption},
    {"setoption", setoption},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily optionFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
