/*
 * Gives scripts values from outside the present moment: a parameter or placement field at another
 * time, the points of the item a movement is run for, and anchors for points in the preview. Each
 * entry point reads its Lua arguments into a plain request first, since a Lua error may jump past
 * destructors, and does the work inside luaApiFunction. Wrong keys leave there as a message
 * pointer and are raised once it has returned. getvalue works on a copy of the render object,
 * while setanchor keeps its numbers in a per-thread list shared by its steps.
 */
#include "core/Log.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementBase.h"
#include "effect/RenderMath.h"
#include "media/RenderBuffer.h"
#include "render/AnchorList.h"
#include "render/ControlSources.h"
#include "render/RenderObject.h"
#include "render/ScriptEffect.h"
#include "script/LuaApi.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Values of a parameter or of a placement at other times, and the points of a movement's item.
namespace Plugin {

namespace {

using Platform::Lua::State;

const Platform::Lua::Api& lua() {
    return *ScriptContext::current().api;
}

// Seconds per frame of the run's scene; 0 without one.
double secondsPerFrame(const Edit::ObjectFrame& render) {
    // Callers multiply by the result, which makes their times 0 without a scene, or test it before
    // dividing. A rate of 30000 with a scale of 1001 gives 1001 / 30000, about 0.0334 seconds.
    if (!render.scene || render.scene->videoRate <= 0) {
        return 0;
    }
    return double(render.scene->videoScale) / render.scene->videoRate;
}

// --- obj.getpoint ---------------------------------------------------------------------------------

struct PointRequest {
    std::string_view key; // empty for point values
    std::string_view option;
    // Its meaning depends on the first argument: after "time" a second argument is a section
    // point, after a number it is an offset within the link group.
    bool hasSecond = false;
    int64_t index = 0;
    int64_t offset = 0;
    int64_t count = 1;
};

// The frame of section point s, as seconds from the object's start.
double pointTime(const Edit::ObjectFrame& render, const Effect::EffectItemNumber& item, int64_t s) {
    const Effect::ObjectFrames& frames = render.objectFrames;
    // The values are taken to lie at the start, at each section point and at the end, with section
    // points stored as offsets from the start. For start 100, end 200, points 30 and 60 and four
    // values, s = 0, 1, 2, 3 gives frames 100, 130, 160 and 200, so 0, 30, 60 and 100 frames from
    // the start.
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
    // The size returned is at least 1 in every case, which pushPointValues needs because it
    // divides by it.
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
    // A wrong key sets the message and returns 0 instead of raising, because getpoint may raise
    // only after this frame is gone.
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
        // The curve's result is used as a fraction of the object's length. With u = 0.5, 90 frames
        // and 30 frames per second, "time" gives 0.5 * 90 / 30 = 1.5 seconds, and "index" the
        // section position 45 frames after the start.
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
    // Negative indices become 0. The upper bound protects the cast and is not the number of
    // values, so an index past the last value goes on to valueAt as it is.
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
        // In a group of 3, offset 4 makes first 1 and asks for partners 1, 2, 0, then 1 again. C++
        // keeps the sign of a remainder, so offset -1 asks for -1, 0, 1 and getGroupPartner can
        // receive a negative number.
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
    // A movement asks for points several times per value: a number needs no further check.
    if (lua().lua_type(state, 1) == Platform::Lua::TypeNumber) {
        request.index = lua().lua_tointeger(state, 1);
        if (request.hasSecond) {
            request.offset = lua().luaL_checkinteger(state, 2);
            request.count = count >= 3 ? lua().luaL_checkinteger(state, 3) : 1;
            if (request.count > 0) {
                // Reserving stack can raise, so it happens here and not while values are pushed
                // inside the API frame. The cap keeps the cast to int from wrapping; a count that
                // large is more than Lua will grant and ends as an error.
                lua().luaL_checkstack(state, static_cast<int>(std::min<int64_t>(request.count, 1 << 30)),
                                      "too many points");
            }
        }
    } else {
        std::size_t length = 0;
        const char* key = lua().luaL_checklstring(state, 1, &length);
        request.key = {key, length};
        if (request.key == "time" && request.hasSecond) {
            request.index = lua().luaL_checkinteger(state, 2);
        } else if (request.key == "timecontrol") {
            request.option = lua().luaL_checklstring(state, 2, nullptr);
        }
    }
    // Points at a string literal, so it is still valid after the lambda's objects are gone.
    // luaL_error jumps and does not return, hence it is called last.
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
    // Takes the text after "layer": " 3 .x" gives index 2 and the rest "x", "3" gives index 2
    // without a rest, and "x" gives an invalid result.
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
    // strtoll sets errno on overflow but never clears it, so it is reset first. An empty number
    // leaves stop null, which is why emptiness is tested before stop is read.
    errno = 0;
    const long long value = number.empty() ? 0 : std::strtoll(number.c_str(), &stop, 10);
    if (number.empty() || *stop != '\0' || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return result;
    }
    result.valid = true;
    // Scripts count layers from 1. Layer 0 is therefore valid with index -1, which pushValue
    // treats as a layer without an object.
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
    // Times count from the start of the object the copy refers to now: with start 100 and 30
    // frames per second, 2 seconds is frame 160. Without a frame rate any time means the start.
    double time = copy.objectFrames.start + (perFrame > 0 ? *request.seconds / perFrame : 0);
    // Not-a-number passes through a clamp unchanged, and converting it to an integer is undefined,
    // so it is replaced first.
    if (std::isnan(time)) {
        time = copy.objectFrames.start;
    }
    if (request.section) {
        const int64_t s = *request.section;
        const Effect::ObjectFrames& frames = copy.objectFrames;
        const auto offsets = static_cast<int64_t>(frames.sectionPoints.size());
        // The time is measured from the chosen section: a negative number or one past the last
        // section point means the end, 0 the start. With a point at offset 30 the frame 160 above
        // becomes 190 for section 1.
        if (s < 0) {
            time += frames.end - frames.start;
        } else if (s >= 1) {
            time += s <= offsets ? frames.sectionPoints[s - 1] : frames.end - frames.start;
        }
    }
    time = std::clamp<double>(time, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // The frame drops the fraction that time keeps, and both must be set before the section
    // position is worked out from them.
    copy.frame = static_cast<int32_t>(time);
    copy.time = time;
    Effect::getSectionPosition(copy.section, copy.objectFrames, copy.frame, copy.time);
}

// Pushes the output view's field; false for a name that is none.
bool pushViewField(State* state, Render::RenderObject& copy, std::string_view name) {
    Effect::OutputView& view = copy.view;
    // Clears what the run has put into the view, so that it does not carry over into the fields
    // read below. An object without an input effect reports this neutral placement.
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
        // Negative when x is larger, positive when y is: x = 2, y = 1 gives -0.5, x = 1, y = 2
        // gives 0.5. The divisor is the larger of the two, and the first test removes the case
        // where that is zero or less.
        lua().lua_pushnumber(state, x <= 0 && y <= 0 ? 0.0 : y > x ? 1.0 - x / y : y / x - 1.0);
        return true;
    }
    return false;
}

// The results of obj.getvalue; a message for luaL_error when the target is none.
int pushValue(State* state, LuaInstance& run, const ValueRequest& request, const char*& message) {
    // The steps below change the copy's object, time and view, and the run's own render object
    // must stay as it was for the rest of the script.
    Render::RenderObject copy = run.getRenderVideoTarget();
    std::string_view target = request.target;
    if (target == "scenechange") {
        lua().lua_pushnumber(state, run.sceneChangeProgress());
        return 1;
    }
    const Effect::EffectItemNumber* item = nullptr;
    // An item not found is not an error yet: the text goes on through the other targets and ends
    // as an invalid one, since none of their names is a number.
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
        // Looked up at the current frame, before a requested time is applied, so that time cannot
        // change which object is chosen.
        const auto object = layer.index < 0 || layer.index > count || !copy.scene
                                ? nullptr
                                : layerObject(*copy.scene, static_cast<int32_t>(layer.index), copy.frame);
        // "layer3" asks whether the layer shows an object and gets a boolean; "layer3.x" asks for
        // a field and gets nothing when there is none.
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
    // An object without an input effect has no placement of its own to report, so the first object
    // of the list takes over.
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

// --- obj.setanchor --------------------------------------------------------------------------------

enum LineMode { NoLines, Line, Loop, Star, Arm };

struct AnchorRequest {
    const char* name = nullptr; // the data's name; null for a table
    int64_t num = 0;
    int dimensions = 2;
    bool inout = false;
    LineMode lines = NoLines;
    uint32_t colour = 0xFFFFFF;
};

// What the run offers anchors for: the running effect's handle in its object, and whether the object
// is being edited.
struct AnchorOwner {
    std::shared_ptr<Effect::EffectBase> effect;
    bool editing = false;
};

// More points than any preview can show are not offered: the list and its zeros stay bounded.
constexpr int64_t MaxAnchorPoints = 65536;

int anchorPoints(const AnchorRequest& request) {
    // Bounds what is built, not what is reported: setanchor returns the request's own count.
    return static_cast<int>(std::clamp<int64_t>(request.num, 0, MaxAnchorPoints));
}

// The points' values, outside the stack: a table value that is no number raises through them.
std::vector<float>& anchorValues() {
    // Because the list outlives the call, a Lua error that jumps out of a read leaks nothing; each
    // reader clears it before filling.
    thread_local std::vector<float> values;
    return values;
}

bool layerLocked(const Render::RenderObject& render) {
    if (!render.scene || !render.object) {
        return false;
    }
    const auto& layer = render.scene->getLayer(render.object->layer).layer;
    return layer && layer->lock;
}

// Null effect when the running effect is none of the object's; "track" counts the tracks' points.
AnchorOwner findAnchorOwner(LuaInstance& run, AnchorRequest& request) {
    const Render::RenderObject& render = run.getRenderVideoTarget();
    const Effect::EffectBase& running = run.getEffect();
    AnchorOwner owner;
    if (!render.object) {
        return owner;
    }
    for (const auto& effect : render.object->effects) {
        if (effect.get() == &running) {
            owner.effect = effect;
        }
    }
    if (!owner.effect) {
        return owner;
    }
    const auto* script = dynamic_cast<const Effect::ScriptEffect*>(&running);
    if (request.name && std::string_view(request.name) == "track") {
        size_t largest = 0;
        // The tracks asked are the first two, or three with "xyz". Tracks holding 2 and 5 values
        // make 5 points; an effect that is no script effect makes 0.
        for (int d = 0; script && d < request.dimensions; ++d) {
            if (const Effect::EffectItemNumber* item = script->getTrackItem(d)) {
                largest = std::max(largest, item->values.size());
            }
        }
        request.num = static_cast<int64_t>(largest);
    }
    // The points can be edited only when the run has an anchor list, neither effect nor layer is
    // locked and this object has the focus.
    owner.editing = render.anchors && !running.locked && !layerLocked(render) &&
                    render.anchors->paneState().focusObject == render.object;
    return owner;
}

// The values a named list holds: the tracks at the section points, or an array variable's numbers.
void readNamedValues(LuaInstance& run, const AnchorRequest& request) {
    std::vector<float>& values = anchorValues();
    values.clear();
    const auto* script = dynamic_cast<const Effect::ScriptEffect*>(&run.getEffect());
    if (!script) {
        return;
    }
    if (std::string_view(request.name) == "track") {
        values =
            script->getTrackValues(run.getRenderVideoTarget(), request.dimensions, anchorPoints(request));
    } else {
        values = script->getParamArray(request.name);
    }
}

// The object's placement as the output draws it, from its own space into the frame's clip space.
Effect::Matrix anchorTransform(const Render::RenderObject& render) {
    Render::RenderObject copy = render;
    const Effect::OutputView view = copy.getOutputView();
    float width = 1, height = 1;
    if (view.frame) {
        width = float(view.frame->width);
        height = float(view.frame->height);
    } else if (render.scene) {
        width = float(render.scene->width);
        height = float(render.scene->height);
    }
    const Render::FoundControls controls(view);
    return Render::getViewMatrix(view, controls.view()) *
           Render::getViewProjection(view, controls.view(), width, height);
}

void addAnchors(LuaInstance& run, const AnchorRequest& request, const AnchorOwner& owner) {
    Render::RenderObject& render = run.getRenderVideoTarget();
    Anchor::AnchorList& list = *render.anchors;
    const int d = request.dimensions;
    const int points = anchorPoints(request);
    const std::vector<float>& values = anchorValues();
    const auto point = [&](int i) {
        // Reads d numbers in a row, so point 2 in 3D uses numbers 6, 7 and 8. The list must hold d
        // * points numbers, which setanchor ensures by padding.
        const float* v = values.data() + size_t(i) * d;
        return Anchor::Point4{v[0], v[1], d == 3 ? v[2] : 0.0f, 1.0f};
    };
    const Effect::Matrix transform = anchorTransform(render);
    if (request.name) {
        const uint32_t dimension = d == 3 ? Anchor::kFlagScriptPoint3D : Anchor::kFlagScriptPoint2D;
        const int32_t kind =
            owner.effect->kind() == Effect::kKindFilter ? Anchor::kKindPointMedium : Anchor::kKindPointLarge;
        for (int i = 0; i < points; ++i) {
            // With "inout" the first half is marked 1 and the second 2: of 6 points, 0 to 2 and 3
            // to 5.
            const uint32_t set = request.inout ? (2 * i < points ? 1 : 2) : 0;
            Anchor::AnchorItem* item = list.addProjectedPoint(render.object, owner.effect, i, dimension | set,
                                                              point(i), transform, kind);
            if (item) {
                item->targetName = request.name;
                item->arrayLength = d * points;
            }
        }
    }
    if (request.lines == NoLines) {
        return;
    }
    const int sets = request.inout ? 2 : 1;
    const int perSet = points / sets;
    const Anchor::Point4 origin{0, 0, 0, 1};
    const uint32_t c = request.colour;
    // 0xFF8000 splits into 255, 128 and 0, which become 1, about 0.5 and 0; bits above the lowest
    // 24 are ignored.
    const std::array<float, 4> colour{float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255,
                                      float(c & 255) / 255, 1.0f};
    for (int set = 0; set < sets; ++set) {
        // Two sets are told apart by their marker style and ignore the script's colour, which a
        // single set uses.
        const Anchor::MarkerColor style = sets == 1  ? Anchor::MarkerColor::None
                                          : set == 0 ? Anchor::MarkerColor::AnchorIn
                                                     : Anchor::MarkerColor::AnchorOut;
        const auto line = [&](const Anchor::Point4& a, const Anchor::Point4& b) {
            list.addShape(owner.effect, {transform.transform(a), transform.transform(b)},
                          style == Anchor::MarkerColor::None ? std::optional(colour) : std::nullopt, style);
        };
        const int first = set * perSet;
        // Star joins each point to the origin. The other modes join neighbours and differ at the
        // last point: for three points Line makes two segments, Loop adds one back to the first
        // and Arm one to the origin.
        for (int j = 0; j < perSet; ++j) {
            const Anchor::Point4 here = point(first + j);
            const bool last = j == perSet - 1;
            if (request.lines == Star) {
                line(here, origin);
                continue;
            }
            if (!last) {
                line(here, point(first + j + 1));
            } else if (request.lines == Loop) {
                line(here, point(first));
            } else if (request.lines == Arm) {
                line(here, origin);
            }
        }
    }
}

void readOptions(State* state, AnchorRequest& request) {
    const int top = lua().lua_gettop(state);
    for (int i = 3; i <= top; ++i) {
        // Unknown words are passed over, and of several line modes the last one wins.
        const std::string_view option = lua().luaL_checklstring(state, i, nullptr);
        if (option == "xyz") {
            request.dimensions = 3;
        } else if (option == "inout") {
            request.inout = true;
        } else if (option == "color") {
            // Steps over the number so the loop does not read it as an option; a missing number
            // raises.
            request.colour = static_cast<uint32_t>(lua().luaL_checkinteger(state, ++i));
        } else if (option == "line") {
            request.lines = Line;
        } else if (option == "loop") {
            request.lines = Loop;
        } else if (option == "star") {
            request.lines = Star;
        } else if (option == "arm") {
            request.lines = Arm;
        }
    }
}

// A table's numbers in the order lua_next visits them.
void readTableValues(State* state) {
    std::vector<float>& values = anchorValues();
    values.clear();
    lua().lua_pushnil(state);
    // Called outside the API frame, as a value that is no number raises from inside the loop.
    while (lua().lua_next(state, 1)) {
        values.push_back(float(lua().luaL_checknumber(state, -1)));
        lua().lua_settop(state, -2);
    }
}

// The numbers go back into the global table of the list's name, when there is one.
void storeIntoGlobal(State* state, const char* name) {
    const std::vector<float>& values = anchorValues();
    lua().lua_getfield(state, Platform::Lua::GlobalsIndex, name);
    if (lua().lua_type(state, -1) == Platform::Lua::TypeTable) {
        // Writes every number, padding zeros included, to keys 1 and up. lua_rawseti pops the
        // number, so the table is back on top for the next one.
        for (size_t k = 0; k < values.size(); ++k) {
            lua().lua_pushnumber(state, values[k]);
            lua().lua_rawseti(state, -2, static_cast<int>(k + 1));
        }
    }
    lua().lua_settop(state, -2);
}

int setanchor(State* state) {
    AnchorRequest request;
    if (lua().lua_type(state, 1) != Platform::Lua::TypeTable) {
        request.name = lua().luaL_checklstring(state, 1, nullptr);
    }
    request.num = lua().luaL_checkinteger(state, 2);
    readOptions(state, request);
    bool found = false;
    bool editing = false;
    // The owner's shared handle stays inside the lambda and just two flags leave it, because the
    // table read below may raise. The second call looks the owner up again for the same reason.
    luaApiFunction(state, [&](LuaInstance& run) {
        const AnchorOwner owner = findAnchorOwner(run, request);
        found = owner.effect != nullptr;
        editing = owner.editing;
        return 0;
    });
    if (!found) {
        return 0;
    }
    if (editing) {
        if (!request.name) {
            readTableValues(state);
        }
        luaApiFunction(state, [&](LuaInstance& run) {
            if (request.name) {
                readNamedValues(run, request);
            }
            // Three points in 3D need 9 numbers. A shorter list is filled with zeros; a longer one
            // is kept whole and goes back whole.
            const size_t wanted = size_t(request.dimensions) * size_t(anchorPoints(request));
            if (anchorValues().size() < wanted) {
                anchorValues().resize(wanted, 0.0f);
            }
            addAnchors(run, request, findAnchorOwner(run, request));
            return 0;
        });
        // Done after the API frame has ended, since touching a global can run script code and
        // raise.
        if (request.name) {
            storeIntoGlobal(state, request.name);
        }
    }
    lua().lua_pushinteger(state, static_cast<Platform::Lua::Integer>(request.num));
    return 1;
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"getvalue", getvalue},
    {"getpoint", getpoint},
    {"setanchor", setanchor},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily valueFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
