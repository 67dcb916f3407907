#include "core/Log.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementBase.h"
#include "render/RenderObject.h"
#include "script/LuaApi.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Values of a parameter or of a placement at other times, and the points of a movement's item.
namespace Plugin {

namespace {

using Platform::Lua::State;

const Platform::Lua::Api& lua() {
    return *ScriptContext::current().api;
}

// Seconds per frame of the run's scene; 0 without one.
double secondsPerFrame(const Edit::ObjectFrame& render) {
    if (!render.scene || render.scene->videoRate <= 0) {
        return 0;
    }
    return double(render.scene->videoScale) / render.scene->videoRate;
}

bool isNumberArgument(State* state, int index) {
    return lua().lua_type(state, index) != Platform::Lua::TypeString && lua().lua_isnumber(state, index);
}

// --- obj.getpoint ---------------------------------------------------------------------------------

struct PointRequest {
    std::string_view key; // empty for point values
    std::string_view option;
    bool hasSecond = false;
    int64_t index = 0;
    int64_t offset = 0;
    int64_t count = 1;
};

// The frame of section point s, as seconds from the object's start.
double pointTime(const Edit::ObjectFrame& render, const Effect::EffectItemNumber& item, int64_t s) {
    const Effect::ObjectFrames& frames = render.objectFrames;
    const auto values = static_cast<int64_t>(item.values.size());
    int64_t frame = frames.start;
    if (s >= values - 1) {
        frame = frames.end;
    } else if (s >= 1) {
        const auto offsets = static_cast<int64_t>(frames.sectionPoints.size());
        frame = s <= offsets ? frames.start + frames.sectionPoints[s - 1] : int64_t(frames.end) + 1;
    }
    return double(frame - frames.start) * secondsPerFrame(render);
}

// Position in the link group and its size; 0 and 1 for an item that is not linked.
std::pair<int, int> linkPlace(const Effect::EffectItemNumber& item) {
    if (!item.group || !item.group->grouped) {
        return {0, 1};
    }
    const auto& members = item.group->members;
    const auto found = std::find(members.begin(), members.end(), &item);
    if (found == members.end()) {
        return {0, 1};
    }
    return {static_cast<int>(found - members.begin()), static_cast<int>(members.size())};
}

// Pushes the results of one key; a message for luaL_error when the key is wrong.
int pushPointKey(State* state, LuaInstance& run, const PointRequest& request, const char*& message) {
    const Effect::MovementBase& movement = run.getMovement();
    const Effect::EffectItemNumber& item = run.getEffectItem();
    const Edit::ObjectFrame& render = run.renderObject();
    const Effect::ObjectFrames& frames = render.objectFrames;
    const std::string_view key = request.key;
    if (key == "index") {
        lua().lua_pushnumber(state, item.getSectionProgress(render, render.time));
    } else if (key == "num") {
        lua().lua_pushinteger(state, static_cast<Platform::Lua::Integer>(item.values.size()));
    } else if (key == "param") {
        if (item.movementParams.empty()) {
            message = "no set param";
            return 0;
        }
        lua().lua_pushnumber(state, item.movementParams.front());
    } else if (key == "accelerate" || key == "decelerate") {
        const uint32_t bit = key == "accelerate" ? Effect::kFlagAcceleration : Effect::kFlagDeceleration;
        lua().lua_pushboolean(state, (item.flags & bit) != 0);
    } else if (key == "time") {
        lua().lua_pushnumber(state, request.hasSecond
                                        ? pointTime(render, item, request.index)
                                        : (render.time - frames.start) * secondsPerFrame(render));
    } else if (key == "timecontrol") {
        if (request.option != "index" && request.option != "time") {
            message = "invalid get point timecontrol option";
            return 0;
        }
        const double u = movement.applySpeedCurve(item, run.getTargetSection().progress);
        const double length = frames.end - frames.start;
        lua().lua_pushnumber(state, request.option == "index"
                                        ? item.getSectionProgress(render, frames.start + length * u)
                                        : u * length * secondsPerFrame(render));
    } else if (key == "framerate") {
        const double seconds = secondsPerFrame(render);
        lua().lua_pushnumber(state, seconds > 0 ? 1 / seconds : 0);
    } else if (key == "link") {
        const auto [position, size] = linkPlace(item);
        lua().lua_pushinteger(state, position);
        lua().lua_pushinteger(state, size);
        return 2;
    } else {
        message = "invalid get point target";
        return 0;
    }
    return 1;
}

int32_t pointIndex(int64_t index) {
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, std::numeric_limits<int32_t>::max()));
}

int pushPointValues(State* state, LuaInstance& run, const PointRequest& request) {
    run.getMovement();
    const Effect::EffectItemNumber& item = run.getEffectItem();
    const int32_t index = pointIndex(request.index);
    if (!request.hasSecond) {
        lua().lua_pushnumber(state, item.valueAt(index));
        return 1;
    }
    // The partner is found modulo the group's size.
    const int size = linkPlace(item).second;
    // Kept within the group's size, so that no offset a script gives can overflow.
    const int64_t first = request.offset % size;
    int results = 0;
    for (int64_t j = 0; j < request.count; ++j) {
        const auto m = static_cast<int>((first + j % size) % size);
        lua().lua_pushnumber(state, item.getGroupPartner(m).valueAt(index));
        ++results;
    }
    return results;
}

int getpoint(State* state) {
    PointRequest request;
    const int count = lua().lua_gettop(state);
    request.hasSecond = count >= 2;
    if (isNumberArgument(state, 1)) {
        request.index = lua().luaL_checkinteger(state, 1);
        if (request.hasSecond) {
            request.offset = lua().luaL_checkinteger(state, 2);
            request.count = count >= 3 ? lua().luaL_checkinteger(state, 3) : 1;
            if (request.count > 0) {
                lua().luaL_checkstack(state, static_cast<int>(std::min<int64_t>(request.count, 1 << 30)),
                                      "too many points");
            }
        }
    } else {
        request.key = lua().luaL_checklstring(state, 1, nullptr);
        if (request.key == "time" && request.hasSecond) {
            request.index = lua().luaL_checkinteger(state, 2);
        } else if (request.key == "timecontrol") {
            request.option = lua().luaL_checklstring(state, 2, nullptr);
        }
    }
    const char* message = nullptr;
    const int results = luaApiFunction(state, [&](LuaInstance& run) {
        return request.key.empty() ? pushPointValues(state, run, request)
                                   : pushPointKey(state, run, request, message);
    });
    return message ? lua().luaL_error(state, "%s", message) : results;
}

// --- obj.getvalue ---------------------------------------------------------------------------------

struct ValueRequest {
    std::string_view target;
    bool numeric = false;
    std::optional<double> seconds;
    std::optional<int64_t> section;
};

// What the "layer" prefix names: no layer (nothing to return), a layer index, and the target after ".".
struct LayerTarget {
    bool valid = false;
    int64_t index = 0;
    std::string_view rest; // empty without a further target
    bool hasRest = false;
};

LayerTarget parseLayer(std::string_view text) {
    LayerTarget result;
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    size_t end = at;
    while (end < text.size() && text[end] != '.' && static_cast<unsigned char>(text[end]) >= 0x20) {
        ++end;
    }
    std::string number(text.substr(at, end - at));
    while (!number.empty() && number.back() == ' ') {
        number.pop_back();
    }
    if (end < text.size() && text[end] == '.') {
        result.hasRest = true;
        result.rest = text.substr(end + 1);
    }
    char* stop = nullptr;
    errno = 0;
    const long long value = number.empty() ? 0 : std::strtoll(number.c_str(), &stop, 10);
    if (number.empty() || *stop != '\0' || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return result;
    }
    result.valid = true;
    result.index = value - 1;
    return result;
}

bool hasInput(const Edit::Object& object) {
    return !object.effects.empty() && object.effects.front()->kind() == Effect::kKindInput;
}

// The object on a layer at the frame, or null when it is hidden, empty, disabled or shows no picture.
std::shared_ptr<Edit::Object> layerObject(const Edit::Scene& scene, int32_t layer, int32_t frame) {
    const Edit::LayerSlot& slot = scene.getLayer(layer);
    if (slot.layer && slot.layer->hide) {
        return nullptr;
    }
    const Edit::ObjectHandle& object = slot.findObject(frame);
    if (!object || !hasInput(*object)) {
        return nullptr;
    }
    const Effect::EffectBase& input = *object->effects.front();
    if (input.disabled || (input.media() != Effect::kMediaVideo && input.media() != Effect::kMediaBoth)) {
        return nullptr;
    }
    return object;
}

// The work copy refers to `object`, alone in its object list, so that its output effect places it.
void referTo(Render::RenderObject& copy, std::shared_ptr<Edit::Object> object) {
    copy.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
    copy.setObject(std::move(object));
}

void moveToTime(Render::RenderObject& copy, const ValueRequest& request) {
    const double perFrame = secondsPerFrame(copy);
    double time = copy.objectFrames.start + (perFrame > 0 ? *request.seconds / perFrame : 0);
    if (std::isnan(time)) {
        time = copy.objectFrames.start;
    }
    if (request.section) {
        const int64_t s = *request.section;
        const Effect::ObjectFrames& frames = copy.objectFrames;
        const auto offsets = static_cast<int64_t>(frames.sectionPoints.size());
        if (s < 0) {
            time += frames.end - frames.start;
        } else if (s >= 1) {
            time += s <= offsets ? frames.sectionPoints[s - 1] : frames.end - frames.start;
        }
    }
    time = std::clamp<double>(time, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    copy.frame = static_cast<int32_t>(time);
    copy.time = time;
    Effect::getSectionPosition(copy.section, copy.objectFrames, copy.frame, copy.time);
}

// Pushes the output view's field; false for a name that is none.
bool pushViewField(State* state, Render::RenderObject& copy, std::string_view name) {
    Effect::OutputView& view = copy.view;
    view.x = view.y = view.z = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.centerX = view.centerY = view.centerZ = 0;
    view.alpha = 1;
    const Effect::OutputView out = copy.object && hasInput(*copy.object) ? copy.getOutputView() : view;
    const struct {
        std::string_view name;
        float value;
    } fields[] = {{"x", out.x},          {"y", out.y},          {"z", out.z},        {"rx", out.rotationX},
                  {"ry", out.rotationY}, {"rz", out.rotationZ}, {"cx", out.centerX}, {"cy", out.centerY},
                  {"cz", out.centerZ},   {"alpha", out.alpha}};
    for (const auto& field : fields) {
        if (field.name == name) {
            lua().lua_pushnumber(state, field.value);
            return true;
        }
    }
    if (name == "zoom") {
        lua().lua_pushnumber(state, std::max({out.scaleX, out.scaleY, out.scaleZ}) * 100.0);
        return true;
    }
    if (name == "aspect") {
        const double x = out.scaleX, y = out.scaleY;
        lua().lua_pushnumber(state, x <= 0 && y <= 0 ? 0.0 : y > x ? 1.0 - x / y : y / x - 1.0);
        return true;
    }
    return false;
}

// The results of obj.getvalue; a message for luaL_error when the target is none.
int pushValue(State* state, LuaInstance& run, const ValueRequest& request, const char*& message) {
    Render::RenderObject copy = run.getRenderVideoTarget();
    std::string_view target = request.target;
    if (target == "scenechange") {
        lua().lua_pushnumber(state, run.sceneChangeProgress());
        return 1;
    }
    const Effect::EffectItemNumber* item = nullptr;
    if (request.numeric) {
        item = run.findNumberItem(target);
    }
    if (target.substr(0, 5) == "layer") {
        const LayerTarget layer = parseLayer(target.substr(5));
        if (!layer.valid) {
            System::Log::script(run.record().name, "invalid layer parameter");
            return 0;
        }
        const int32_t count = copy.scene ? copy.scene->layerCount() : 0;
        const auto object = layer.index < 0 || layer.index > count || !copy.scene
                                ? nullptr
                                : layerObject(*copy.scene, static_cast<int32_t>(layer.index), copy.frame);
        if (!layer.hasRest) {
            lua().lua_pushboolean(state, object != nullptr);
            return 1;
        }
        if (!object) {
            return 0;
        }
        referTo(copy, object);
        target = layer.rest;
    }
    if (copy.object && !hasInput(*copy.object) && copy.objectList && !copy.objectList->empty()) {
        referTo(copy, copy.objectList->front());
    }
    if (request.seconds) {
        moveToTime(copy, request);
    }
    if (item) {
        lua().lua_pushnumber(state, static_cast<float>(item->getValue(copy)));
        return 1;
    }
    if (target == "time") {
        lua().lua_pushnumber(state, (copy.time - copy.objectFrames.start) * secondsPerFrame(copy));
        return 1;
    }
    if (!pushViewField(state, copy, target)) {
        message = "invalid get value target";
        return 0;
    }
    return 1;
}

int getvalue(State* state) {
    ValueRequest request;
    const int count = lua().lua_gettop(state);
    request.target = lua().luaL_checklstring(state, 1, nullptr);
    request.numeric = lua().lua_isnumber(state, 1);
    if (count >= 2) {
        request.seconds = lua().luaL_checknumber(state, 2);
    }
    if (count >= 3) {
        request.section = lua().luaL_checkinteger(state, 3);
    }
    const char* message = nullptr;
    const int results =
        luaApiFunction(state, [&](LuaInstance& run) { return pushValue(state, run, request, message); });
    return message ? lua().luaL_error(state, "%s", message) : results;
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"getvalue", getvalue},
    {"getpoint", getpoint},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily valueFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
