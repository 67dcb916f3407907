/*
 * Moves values between the host's render state and the Lua table `obj`, and turns a script's
 * parameters into Lua assignments. setScriptVariables goes through the parameters and either
 * stores a value as a field of `obj` or appends `name=value;` to a per-thread prefix text.
 * setObjectVariables fills `obj` with size, timing and, for video, placement; getObjectVariables
 * reads the placement back into the same render view. It relies on those fields having been set
 * before, since a missing field reads as 0. All three hold a VariableAccessSection, which keeps
 * `obj` on top of the Lua stack for the field helpers.
 */
#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "render/RenderObject.h"
#include "script/LuaInstance.h"
#include "script/ScriptValueText.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cstdio>

namespace Plugin {

namespace {

using Platform::Lua::Api;

// Figure items that script headers make; read as the figure choice.
constexpr uint8_t ScriptFigureCode = 17;

std::string number(double value) {
    // Six decimals are kept, so 0.1234567 becomes "0.123457" and 1 becomes "1.000000". A number
    // that goes into `obj` as a field skips this text and keeps its full double value.
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

template <class Item> const Item& itemAs(const Effect::EffectItem& item) {
    // The type code picks the cast at the call site; the dynamic check turns a code that disagrees
    // with the item's real class into a host error instead of a read through the wrong type.
    const auto* typed = dynamic_cast<const Item*>(&item);
    if (!typed) {
        throw System::Error::withNote("Effect::EffectItem::to", "invalid effect item type.");
    }
    return *typed;
}

std::string utf8(std::u16string_view text) {
    return System::toUtf8String(text);
}

// The text of a raw value or an array, when the project may put it in front of the script: the script's
// own default goes as written, another value only as a plain expression; none (nil) otherwise.
std::string projectExpression(const ScriptParameter& parameter, const Effect::EffectItemString& item) {
    // The braces are added here and are not part of the stored item: an array item holding `1,2`
    // is checked and returned as `{1,2}`.
    const bool array = item.typeCode() == Effect::kItemScriptArray;
    const std::string text = array ? "{" + utf8(item.text) + "}" : utf8(item.text);
    const auto* standard = dynamic_cast<const Effect::EffectItemString*>(parameter.defaultItem);
    // The default is compared by the item's own text, without the braces. A parameter with no
    // default item, or one of another class, has to pass the plain expression test.
    if ((standard && standard->text == item.text) || ScriptValueText::isPlainExpression(text)) {
        return text;
    }
    System::Log::warn("Plugin::LuaInstance::setScriptVariables",
                      "the value of %s is not a plain expression; nil is used.", parameter.name.c_str());
    // The empty text is what addParameter turns into `nil`, so a refused value still defines the
    // name and the script's chunk still compiles.
    return {};
}

uint32_t packed(const Effect::EffectItemColor& color) {
    // Red is the highest byte and blue the lowest: red 255, green 128, blue 0 gives 16711680 +
    // 32768 + 0 = 16744448. Components must stay within 0 to 255, or they would carry into their
    // neighbour.
    return uint32_t(color.red) * 65536 + uint32_t(color.green) * 256 + color.blue;
}

// The value text of a parameter in front of the script; empty means nil.
std::string valueText(const ScriptParameter& parameter, const Edit::ObjectFrame& render) {
    const Effect::EffectItem& item = *parameter.item;
    switch (item.typeCode()) {
    case Effect::kItemNumber:
        return number(itemAs<Effect::EffectItemNumber>(item).getValue(render));
    case Effect::kItemCheck:
        return itemAs<Effect::EffectItemCheck>(item).value ? "true" : "false";
    case Effect::kItemCheckInteger:
        return number(itemAs<Effect::EffectItemCheckInteger>(item).value ? 1 : 0);
    case Effect::kItemText:
        return ScriptValueText::quoted(utf8(itemAs<Effect::EffectItemText>(item).text));
    case Effect::kItemString:
        return ScriptValueText::quoted(utf8(itemAs<Effect::EffectItemString>(item).text));
    case Effect::kItemFile:
        return ScriptValueText::quoted(utf8(itemAs<Effect::EffectItemFile>(item).path));
    case Effect::kItemColor:
        return number(packed(itemAs<Effect::EffectItemColor>(item)));
    case Effect::kItemOptionalColor: {
        const auto& color = itemAs<Effect::EffectItemColor>(item);
        // An unset colour has to be told apart from black, which packs to 0, so it is written as
        // `nil`.
        return color.unset ? "nil" : number(packed(color));
    }
    case Effect::kItemSelect:
        return number(itemAs<Effect::EffectItemSelect>(item).value);
    case Effect::kItemFontSelect: {
        const auto& font = itemAs<Effect::EffectItemFontSelect>(item);
        return ScriptValueText::quoted(utf8(Effect::EffectItemFontSelect::getFontList()->nameOf(font.value)));
    }
    case Effect::kItemFigureSelect:
    case ScriptFigureCode: {
        const auto& figure = itemAs<Effect::EffectItemFigureSelect>(item);
        // A negative choice means that the figure is a file, named by its path; otherwise the
        // value is looked up among the figure's choices.
        return ScriptValueText::quoted(utf8(figure.value < 0 ? std::u16string_view(figure.path)
                                                             : figure.choices().nameOf(figure.value)));
    }
    case Effect::kItemScriptRaw:
    case Effect::kItemScriptArray:
        return projectExpression(parameter, itemAs<Effect::EffectItemString>(item));
    default:
        throw System::Error::withNote("Plugin::LuaInstance::setScriptVariables", "not implement.");
    }
}

// Fields of a plain name set obj instead of the prefix; other types write nothing for a plain name.
enum class PlainName { Field, Prefix, Nothing };

// Colours, files, fonts, figures and selections fall to the default, so they reach a script only
// through a name that starts with '@'.
PlainName plainNameUse(uint8_t code) {
    switch (code) {
    case Effect::kItemNumber:
    case Effect::kItemCheck:
    case Effect::kItemCheckInteger:
        return PlainName::Field;
    case Effect::kItemText:
    case Effect::kItemString:
    case Effect::kItemScriptRaw:
    case Effect::kItemScriptArray:
        return PlainName::Prefix;
    default:
        return PlainName::Nothing;
    }
}

// The aspect of x and y zoom factors: positive when the object is narrower than tall.
double aspectOf(float x, float y) {
    if (x <= 0 && y <= 0) {
        return 0;
    }
    // The smaller factor is divided by the larger, which is above 0 here. x 50 and y 100 give 1 -
    // 0.5 = 0.5; x 100 and y 50 give 0.5 - 1 = -0.5; equal factors give 0. getObjectVariables
    // inverts this formula, so the two must change together.
    return y > x ? 1.0 - double(x) / y : double(y) / x - 1.0;
}

} // namespace

// The reference stays valid for the life of the thread, but its text belongs to the latest
// setScriptVariables on that thread, which clears it first.
std::string& LuaInstance::parameterPrefix() {
    thread_local std::string prefix;
    return prefix;
}

// Leaves `obj` on top of the stack until the section ends. The field helpers address it relative
// to the top, so code inside a section must pop whatever it pushes.
LuaInstance::VariableAccessSection::VariableAccessSection(const LuaInstance& run) : run(run) {
    const Api& lua = run.api();
    lua.lua_pushstring(run.state(), "obj");
    lua.lua_rawget(run.state(), Platform::Lua::GlobalsIndex);
    if (lua.lua_type(run.state(), -1) != Platform::Lua::TypeTable) {
        // The destructor does not run for a constructor that throws, so the value that was found
        // is popped here to keep the stack balanced.
        lua.lua_settop(run.state(), -2);
        throw System::Error::withNote("Plugin::LuaInstance::VariableAccessSection::VariableAccessSection",
                                      "obj table not defined");
    }
}

LuaInstance::VariableAccessSection::~VariableAccessSection() {
    run.api().lua_settop(run.state(), -2);
}

// Expects `obj` on top and leaves it there. The raw read bypasses metamethods, and a value that is
// neither a number nor a numeric string, nil included, comes back as 0.
double LuaInstance::getFieldNumber(const char* name) const {
    api().lua_pushstring(state(), name);
    api().lua_rawget(state(), -2);
    const double value = api().lua_tonumber(state(), -1);
    api().lua_settop(state(), -2);
    return value;
}

void LuaInstance::setFieldNumber(const char* name, double value) const {
    api().lua_pushstring(state(), name);
    api().lua_pushnumber(state(), value);
    // With key and value pushed, `obj` sits at -3; the raw store pops both and sets off no
    // `__newindex`.
    api().lua_rawset(state(), -3);
}

void LuaInstance::setFieldBoolean(const char* name, bool value) const {
    api().lua_pushstring(state(), name);
    api().lua_pushboolean(state(), value);
    api().lua_rawset(state(), -3);
}

void LuaInstance::setScriptVariables() {
    getEffect();
    std::string& prefix = parameterPrefix();
    // Cleared before the section opens, so that a missing `obj` table leaves an empty prefix and
    // not the assignments of an earlier script.
    prefix.clear();
    VariableAccessSection section(*this);
    for (const ScriptParameter& parameter : record_.parameters) {
        addParameter(parameter, prefix);
    }
}

// A leading '@' forces the assignment form for any type valueText knows: "@size" with the number
// 10 appends `size=10.000000;` and leaves `obj` alone, while "size" sets the field obj.size.
void LuaInstance::addParameter(const ScriptParameter& parameter, std::string& prefix) const {
    const Effect::EffectItem& item = *parameter.item;
    const bool local = parameter.name.starts_with('@');
    if (!local) {
        switch (plainNameUse(item.typeCode())) {
        case PlainName::Nothing:
            return;
        case PlainName::Field:
            if (item.typeCode() == Effect::kItemNumber) {
                setFieldNumber(parameter.name.c_str(),
                               itemAs<Effect::EffectItemNumber>(item).getValue(*target.render));
            } else {
                setFieldBoolean(parameter.name.c_str(), itemAs<Effect::EffectItemCheck>(item).value);
            }
            return;
        case PlainName::Prefix:
            break;
        }
    }
    const std::string value = valueText(parameter, *target.render);
    prefix += std::string_view(parameter.name).substr(local ? 1 : 0);
    prefix += '=';
    prefix += value.empty() ? "nil" : value;
    prefix += ';';
}

void LuaInstance::setObjectVariables() {
    Render::RenderObject& render = getRenderVideoTarget();
    VariableAccessSection section(*this);
    const Media::RenderBuffer* image = buffer();
    setFieldNumber("w", image ? image->width : 0);
    setFieldNumber("h", image ? image->height : 0);
    setFieldNumber("index", render.index);
    setFieldNumber("num", render.num);
    setFieldNumber("id", render.object ? double(render.object->serial) : 0);
    setFieldNumber("effect_id", double(getEffect().instanceId()));
    const Effect::ObjectFrames& frames = render.objectFrames;
    const double rate = render.scene ? render.scene->videoRate : 0;
    const double scale = render.scene ? render.scene->videoScale : 0;
    // Scale over rate is the length of a frame, so rate 30 and scale 1 give 1/30 second. Without a
    // scene or a rate it is 0, which makes the times 0 instead of dividing by zero.
    const double secondsPerFrame = rate > 0 ? scale / rate : 0;
    // The end frame is inclusive, hence the + 1: start 30, end 89 and no offset give 60 frames,
    // with "frame" running from 0 to 59.
    const int32_t totalFrames = frames.end - render.frameOffset - frames.start + 1;
    setFieldNumber("frame", render.frame - render.frameOffset - frames.start);
    setFieldNumber("time", (render.time - frames.start - render.frameOffset) * secondsPerFrame);
    setFieldNumber("totalframe", totalFrames);
    setFieldNumber("totaltime", totalFrames * secondsPerFrame);
    setFieldNumber("framerate", scale > 0 ? rate / scale : 0);
    setFieldNumber("screen_w", render.scene ? render.scene->width : 0);
    setFieldNumber("screen_h", render.scene ? render.scene->height : 0);
    setFieldNumber("layer", render.layer + 1);
    if (getEffect().media() != Effect::kMediaVideo) {
        return;
    }
    const Effect::OutputView& view = render.view;
    const Effect::OutputView output = render.getOutputView();
    // x, y and z hold what the output view adds to the object's own view, so x + ox is the output
    // position. getObjectVariables reads ox, oy and oz but not x, y and z.
    setFieldNumber("x", output.x - view.x);
    setFieldNumber("y", output.y - view.y);
    setFieldNumber("z", output.z - view.z);
    setFieldNumber("ox", view.x);
    setFieldNumber("oy", view.y);
    setFieldNumber("oz", view.z);
    setFieldNumber("rx", view.rotationX);
    setFieldNumber("ry", view.rotationY);
    setFieldNumber("rz", view.rotationZ);
    setFieldNumber("cx", view.centerX);
    setFieldNumber("cy", view.centerY);
    setFieldNumber("cz", view.centerZ);
    setFieldNumber("zoom", std::max({view.scaleX, view.scaleY, view.scaleZ}));
    setFieldNumber("aspect", aspectOf(view.scaleX, view.scaleY));
    setFieldNumber("alpha", view.alpha);
}

void LuaInstance::getObjectVariables() {
    Render::RenderObject& render = getRenderVideoTarget();
    if (getEffect().media() != Effect::kMediaVideo) {
        return;
    }
    VariableAccessSection section(*this);
    Effect::OutputView& view = render.view;
    view.x = float(getFieldNumber("ox"));
    view.y = float(getFieldNumber("oy"));
    view.z = float(getFieldNumber("oz"));
    view.rotationX = float(getFieldNumber("rx"));
    view.rotationY = float(getFieldNumber("ry"));
    view.rotationZ = float(getFieldNumber("rz"));
    view.centerX = float(getFieldNumber("cx"));
    view.centerY = float(getFieldNumber("cy"));
    view.centerZ = float(getFieldNumber("cz"));

    // zoom stands for the largest of the three factors, so all are scaled by the same ratio and
    // keep their proportions: factors 1, 0.5, 1 with zoom 2 become 2, 1, 2. With no positive
    // factor there is no ratio to keep; x and y take zoom directly and z stays.
    const float zoom = float(getFieldNumber("zoom"));
    const float largest = std::max({view.scaleX, view.scaleY, view.scaleZ});
    if (largest <= 0) {
        view.scaleX = view.scaleY = zoom;
    } else {
        view.scaleX *= zoom / largest;
        view.scaleY *= zoom / largest;
        view.scaleZ *= zoom / largest;
    }
    const float aspect = float(getFieldNumber("aspect"));
    // Runs after the zoom step, so the larger of x and y already carries the new zoom. It is kept
    // and the other is derived from it: larger 2 with aspect 0.5 gives x 1 and y 2, with -0.5 it
    // gives x 2 and y 1. An aspect of 0 makes both equal.
    const float larger = std::max(view.scaleX, view.scaleY);
    if (aspect < 0) {
        view.scaleX = larger;
        view.scaleY = larger * (1 + aspect);
    } else {
        view.scaleX = larger * (1 - aspect);
        view.scaleY = larger;
    }
    view.alpha = float(getFieldNumber("alpha"));
}

} // namespace Plugin
