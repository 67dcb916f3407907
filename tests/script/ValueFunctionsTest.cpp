/*
 * Runs small Lua expressions that call obj.getvalue and obj.getpoint, once with "lua" and once
 * with "luaJIT", and compares what they return with expected text. The fixture first builds a
 * scene with three objects, a moving track and a render state at frame 3. A helper then wraps the
 * expression in a script that joins its results into one string and raises it as an error, so
 * results and genuine error messages reach the test the same way. Tests change the fixture's
 * members freely, since googletest builds a new fixture for each one.
 */
#include "LuaRunFixture.h"
#include "effect/EffectItems.h"
#include "effect/Movements.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace LuaTestSupport;

// Adds nothing beyond its head; it fills the slot ahead of PlacingOutput in each placed object's
// effect list.
class PictureInput : public BuiltinEffect<PictureInput> {
public:
    ZELTO_EFFECT_HEAD(u"図形", 0x0101, 1, u"テスト")
};

// Places every object 40 pixels right at 250 % wide and 125 % high, on top of what it is given.
class PlacingOutput : public BuiltinEffect<PlacingOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    OutputView getOutputView(Render::RenderObject& render) override {
        // Working on a copy leaves render.view as it was, so asking for the placement repeatedly
        // does not add the offset up.
        OutputView view = render.view;
        view.x += 40;
        // 2.5, 1.25 and 0.5 are exact in binary, so the expected texts such as "250" and "-0.5"
        // need no rounding.
        view.scaleX *= 2.5f;
        view.scaleY *= 1.25f;
        view.alpha *= 0.5f;
        return view;
    }
};

class ValueFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        LuaRunTest::SetUp();
        // At 30 / 1 frames per second, frame 3 is 0.1 seconds, the time the scripts are expected
        // to report.
        scene.videoRate = 30;
        scene.videoScale = 1;
        // Frames 0 to 30 with section points at 10 and 20.
        shown = place(0);
        place(1);
        place(2);
        // The object on this layer stays in place, so a false for 'layer3' comes from hiding and
        // not from an empty layer.
        scene.reserveLayer(2).layer->hide = true;
        scene.updateLayerObjects();

        track.movement = &linear;
        track.values = {0, 300};
        parameters = {{"track0", &track}};
        render.scene = &scene;
        render.frame = 3;
        render.time = 3;
        // The list holds just the shown object, and it stays there when a test makes another
        // object current.
        render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, shown);
        render.setObject(shown);

        item.values = {10, 20, 30};
        object.scene = &scene;
        object.objectFrames = shown->frames();
        // Works from objectFrames, so it has to follow the assignment above.
        Effect::getSectionPosition(object.section, object.objectFrames, object.frame, object.time);
    }

    Edit::ObjectHandle place(int32_t layer) {
        Edit::ObjectHandle placed = Edit::LayerObjectManager::addObject(scene, layer, 0, 30);
        placed->sections = {10, 20};
        placed->effects = {std::make_shared<PictureInput>(), std::make_shared<PlacingOutput>()};
        return placed;
    }

    // What an effect script gives, as the text Lua makes of its results.
    std::string effectValue(std::string_view expression) {
        // Booleans need tostring because table.concat accepts only strings and numbers. Level 0
        // keeps Lua from putting a source position before the text. An expression without results
        // would give an empty string, so such rows count them with select('#') instead.
        return effectError(lookAlike, "local t = {" + std::string(expression) +
                                          "} for i = 1, select('#', unpack(t)) do t[i] = tostring(t[i]) end "
                                          "error(table.concat(t, ' '), 0)");
    }
    std::string movementText(std::string_view expression) {
        return movementValue("local t = {" + std::string(expression) +
                             "} for i = 1, select('#', unpack(t)) do t[i] = tostring(t[i]) end "
                             "error(table.concat(t, ' '), 0)");
    }
    std::string trackAt(double time) {
        char text[32];
        // Passing through float gives the value the same precision loss as the script's result,
        // and %.14g is how Lua 5.1 prints numbers.
        std::snprintf(text, sizeof text, "%.14g", double(float(track.getValueAtTime(render, time))));
        return text;
    }

    Edit::Scene scene{1, 0};
    Edit::ObjectHandle shown;
    LinearMove linear;
    EffectItemNumber track{list, u"track0", 0, -1000, 1000, 1};
    EffectItemNumber y{list, u"Y", 0, -100, 100, 1};
    EffectItemNumber z{list, u"Z", 0, -100, 100, 1};
    // Keeps pointers to the three items, so y and z are declared before it. The order here is the
    // order in which obj.getpoint steps through them.
    EffectItemNumberGroup group{list, u"Group", {&item, &y, &z}};
};

INSTANTIATE_TEST_SUITE_P(Libraries, ValueFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(ValueFunctionsTest, ParameterValuesAtOtherTimes) {
    const struct {
        const char* expression;
        // Counted in frames, while the script gives seconds from a section's start. Section 2
        // starts at frame 20, so 0.1 seconds into it is 20 + 3 = 23. Section -1 and a number past
        // the last both count from the end at frame 30, so 0.5 seconds after -1 is 45.
        double time;
    } rows[] = {
        {"obj.getvalue(0)", 3},          {"obj.getvalue('0', 0.5)", 15},  {"obj.getvalue(0, 0.5, -1)", 45},
        {"obj.getvalue(0, 0, 1)", 10},   {"obj.getvalue(0, 0.1, 2)", 23}, {"obj.getvalue(0, 0, 7)", 30},
        {"obj.getvalue(0, 0.5, 0)", 15},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(effectValue(row.expression), trackAt(row.time)) << row.expression;
    }
}

TEST_P(ValueFunctionsTest, TimesAndPlacements) {
    // These must not show up in the results: x is still expected as 40, not 140, and zoom as 250,
    // not 1000.
    render.view.x = 100;
    render.view.scaleX = 4;
    const struct {
        const char* expression;
        // Zoom is the larger scale in percent, and aspect here is 1.25 / 2.5 - 1 = -0.5. Script
        // layers count from 1, so 'layer2' is the object placed on layer 1. A hidden, empty or
        // zero layer gives false, and asking for its x gives no results at all.
        const char* value;
    } rows[] = {
        {"obj.getvalue('time')", "0.1"},
        {"obj.getvalue('time', 0.5, 1)", "0.83333333333333"},
        {"obj.getvalue('x')", "40"},
        {"obj.getvalue('y'), obj.getvalue('rz'), obj.getvalue('cx')", "0 0 0"},
        {"obj.getvalue('zoom')", "250"},
        {"obj.getvalue('aspect')", "-0.5"},
        {"obj.getvalue('alpha')", "0.5"},
        {"obj.getvalue('layer2')", "true"},
        {"obj.getvalue('layer 2 .x')", "40"},
        {"obj.getvalue('layer3')", "false"},
        {"select('#', obj.getvalue('layer3.x'))", "0"},
        {"obj.getvalue('layer4')", "false"},
        {"obj.getvalue('layer5')", "false"},
        {"obj.getvalue('layer0')", "false"},
        {"select('#', obj.getvalue('layer5.x'))", "0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(effectValue(row.expression), row.value) << row.expression;
    }
}

TEST_P(ValueFunctionsTest, AFilterObjectReadsThePlacementOfTheObjectItActsOn) {
    Edit::ObjectHandle filterObject = Edit::Object::create(4, 0, 30);
    filterObject->effects = {std::make_shared<LookAlike>()};
    // The new object has no PlacingOutput, so 40 and 250 can only come from the shown object still
    // in the object list.
    render.setObject(filterObject);
    EXPECT_EQ(effectValue("obj.getvalue('x'), obj.getvalue('zoom')"), "40 250");
}

TEST_P(ValueFunctionsTest, ALayerThatIsNoNumberIsLoggedAndTheScriptGoesOn) {
    for (const char* target : {"layerabc", "layer 1x.x", "layer99999999999"}) {
        // Clearing for each target makes the front entry the one this call logged. The 7 in the
        // result proves that the script ran on after the bad layer.
        log.clear();
        EXPECT_EQ(effectValue("select('#', obj.getvalue('" + std::string(target) + "')), 7"), "0 7")
            << target;
        // The script's own error, by which the test reads the results, is logged after it.
        EXPECT_EQ(log.of(System::Log::Type::Script).front(), "test.anm2: invalid layer parameter") << target;
    }
}

TEST_P(ValueFunctionsTest, PointsOfTheMovementItem) {
    y.values = {1, 2, 3};
    z.values = {100, 200, 300};
    item.movementParams = {2.5};
    // Set on all three items of the group, so the flags agree whichever item is asked.
    item.flags = y.flags = z.flags = Effect::kFlagAcceleration;
    const struct {
        const char* expression;
        // The point index stops at the ends, so 9 gives the last value, 30. The item offset wraps
        // round the group instead: from offset 2, three values are z, item and y, or 300 30 3, and
        // -4 lands on z. Index 0.3 is frame 3 of a 10-frame section. Point 1 lies at 10 / 30
        // seconds, while the last point is the object's end at 1 second, not the section point at
        // frame 20.
        const char* value;
    } rows[] = {
        {"obj.getpoint(1)", "20"},
        {"obj.getpoint(-3)", "10"},
        {"obj.getpoint(9)", "30"},
        {"obj.getpoint(0, 1, 2)", "1 100"},
        {"obj.getpoint(2, 2, 3)", "300 30 3"},
        {"obj.getpoint(1, -1)", "200"},
        {"obj.getpoint(0, -4), obj.getpoint(0, 2 ^ 53, 2)", "100 100 10"},
        {"select('#', obj.getpoint(0, 0, 0))", "0"},
        {"obj.getpoint('num')", "3"},
        {"obj.getpoint('param')", "2.5"},
        {"obj.getpoint('accelerate'), obj.getpoint('decelerate')", "true false"},
        {"obj.getpoint('time')", "0.1"},
        {"obj.getpoint('time', -1), obj.getpoint('time', 1), obj.getpoint('time', 2)",
         "0 0.33333333333333 1"},
        {"obj.getpoint('framerate')", "30"},
        {"obj.getpoint('link')", "0 3"},
        {"obj.getpoint('index')", "0.3"},
        {"obj.getpoint('timecontrol', 'time')", "0.1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(movementText(row.expression), row.value) << row.expression;
    }
    // Ungrouped, the item counts as a group of one, so offsets 1 and 2 both wrap back to it and
    // give 10 twice.
    group.grouped = false;
    EXPECT_EQ(movementText("obj.getpoint('link')"), "0 1");
    EXPECT_EQ(movementText("obj.getpoint(0, 1, 2)"), "10 10");
}

TEST_P(ValueFunctionsTest, MisuseRaisesItsMessage) {
    const struct {
        // Chooses the kind of script to run, since each function refuses to work in the other
        // kind.
        bool effect;
        const char* source;
        const char* message;
    } rows[] = {
        {true, "obj.getvalue('w')", "invalid get value target"},
        {false, "obj.getvalue(0)", "not effect script."},
        {true, "obj.getpoint(0)", "not movement script."},
        {false, "obj.getpoint('position')", "invalid get point target"},
        {false, "obj.getpoint('timecontrol', 'frame')", "invalid get point timecontrol option"},
        {false, "obj.getpoint('param')", "no set param"},
        {false, "obj.getpoint(1, 0, 1e6)", "too many points"},
    };
    for (const auto& row : rows) {
        const std::string raised =
            row.effect ? effectError(lookAlike, row.source) : movementValue(row.source);
        // Searching for the message, not comparing whole strings, allows for text around it such
        // as a source position.
        EXPECT_NE(raised.find(row.message), std::string::npos) << row.source << ": " << raised;
    }
    // Comes after the rows because they need the values. With none left there is no nearest point
    // to fall back on, so even index 0 raises an error.
    item.values.clear();
    EXPECT_NE(movementValue("obj.getpoint(0)").find("item value index out of range."), std::string::npos);
}

} // namespace
