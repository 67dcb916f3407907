/*
 * Tests obj.getoption and obj.setoption as scripts call them, in effect runs and in movement runs.
 * What a script reads is raised as error text or returned as a movement's value; what it sets is
 * looked up in render, in the run's instance or in the log. The fixture places the running effect
 * inside an object's effect list, among neighbours that are and are not script prototypes, and
 * gives it two track parameters. The runs of a test share render, so the tables that read it back
 * reset it before a row, while a run's own state starts afresh with its instance.
 */
#include "LuaRunFixture.h"
#include "effect/Movements.h"
#include "effect/ScriptPrototype.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>

namespace {

using namespace LuaTestSupport;

// A script animation effect as discovery makes them: a filter that is a script prototype.
class SwayScript : public BuiltinEffect<SwayScript>, public ScriptPrototype {
public:
    ZELTO_EFFECT_HEAD(u"揺れ", 0x0103, 1, u"アニメーション効果")
    void setScript(ScriptFileParser::ScriptSection, const std::u16string&, std::u16string*,
                   const char*) override {}
    void reloadScript(ScriptFileParser::ScriptSection) override {}
    const std::u16string& scriptDirectory() const override { return empty; }
    const std::u16string& scriptInformation() const override { return empty; }

private:
    // The accessors return references, so the empty text has to live as long as the effect.
    std::u16string empty;
};

class OptionFunctionsTest : public LuaRunTest {
protected:
    // The skip for an absent library returns from the base SetUp alone, so the lines after that
    // call run in that case too and must not use language.
    void SetUp() override {
        LuaRunTest::SetUp();
        size.movement = &linear;
        // The first has no movement, which track_mode reports as 0. The second is asked for as
        // 'size', without its @local prefix, and reports the name of its movement.
        parameters = {{"track0", &still}, {"@local size", &size}};
        disabledSway->disabled = true;
        // Two boundaries make three sections, the 3 that section_num is expected to give.
        owner->sections = {10, 20};
        // Offsets given to script_name count from running: 1 is sway, 2 is disabledSway, 3 the
        // last LookAlike and -1 the first, while 4 and -2 fall outside the list.
        owner->effects = {std::make_shared<LookAlike>(), running, sway, disabledSway,
                          std::make_shared<LookAlike>()};
        render.setObject(owner);
    }

    // Raises the value at level 0, which adds no position, so the message is the value's text and
    // nothing else.
    std::string effectValue(std::string_view expression) {
        return effectError(*running, "error(tostring(" + std::string(expression) + "), 0)");
    }

    // Declared before size, which holds a plain pointer to it, so that it is destroyed after size.
    LinearMove linear;
    EffectItemNumber still{list, u"track0", 0, -100, 100, 1};
    EffectItemNumber size{list, u"size", 0, -100, 100, 1};
    Edit::ObjectHandle owner = Edit::Object::create(0, 0, 30);
    std::shared_ptr<LookAlike> running = std::make_shared<LookAlike>();
    std::shared_ptr<SwayScript> sway = std::make_shared<SwayScript>();
    std::shared_ptr<SwayScript> disabledSway = std::make_shared<SwayScript>();
};

INSTANTIATE_TEST_SUITE_P(Libraries, OptionFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(OptionFunctionsTest, ContextOfTheRun) {
    const std::string linearName = System::toUtf8String(linear.name());
    // The LookAlike effects have a name of their own, yet script_name gives empty text for them,
    // as they are no script prototypes. The disabled script is named at offset 2 until the third
    // argument is true.
    const struct {
        const char* expression;
        std::string value;
    } rows[] = {
        {"obj.getoption('track_mode', 0)", "0"},     {"obj.getoption('track_mode', 'size')", linearName},
        {"obj.getoption('section_num')", "3"},       {"obj.getoption('multi_object')", "false"},
        {"obj.getoption('camera_mode')", "false"},   {"obj.getoption('gui')", "false"},
        {"obj.getoption('script_name')", ""},        {"obj.getoption('script_name', 1)", "揺れ"},
        {"obj.getoption('script_name', 2)", "揺れ"}, {"obj.getoption('script_name', 2, true)", ""},
        {"obj.getoption('script_name', 3)", ""},     {"obj.getoption('script_name', 4)", ""},
        {"obj.getoption('script_name', -1)", ""},    {"obj.getoption('script_name', -2)", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(effectValue(row.expression), row.value) << row.expression;
    }
    // Changed after the table, whose rows expect both answers to be false; the runs that follow
    // read the new values from the same render.
    render.num = 3;
    render.view.camera = owner;
    EXPECT_EQ(effectValue("obj.getoption('multi_object')"), "true");
    EXPECT_EQ(effectValue("obj.getoption('camera_mode')"), "true");
    // The running effect outside the object's list has no neighbours.
    EXPECT_EQ(effectError(lookAlike, "error(obj.getoption('script_name', 1), 0)"), "");
    EXPECT_EQ(movementValue("return obj.getoption('section_num')"), "1.000000");
}

TEST_P(OptionFunctionsTest, DrawingOfTheObject) {
    // Blend numbers are held within 0 to 23, so 30 gives 23 and -4 gives 0, and the text '12'
    // counts as the number 12. A billboard of -2 keeps its bits as an unsigned value: 2^32 - 2 is
    // 0xFFFFFFFE.
    const struct {
        const char* source;
        int32_t blend;
        bool culling;
        uint32_t billboard;
    } rows[] = {
        {"obj.setoption('blend', 'alpha_sub')", 23, false, 0},
        {"obj.setoption('blend', 'mul')", 3, false, 0},
        {"obj.setoption('blend', 'light_dark')", 11, false, 0},
        {"obj.setoption('blend', 30)", 23, false, 0},
        {"obj.setoption('blend', -4)", 0, false, 0},
        {"obj.setoption('blend', '12')", 12, false, 0},
        {"obj.setoption('culling', 2)", 0, true, 0},
        {"obj.setoption('culling', 1) obj.setoption('culling', 0)", 0, false, 0},
        {"obj.setoption('billboard', -2)", 0, false, 0xFFFFFFFEu},
        {"obj.setoption('antialias', 1) obj.setoption('shadow')", 0, false, 0},
        {"obj.setoption('sampler', 'nearest')", 0, false, 0},
    };
    for (const auto& row : rows) {
        render.view = {};
        // A non-null mark, not a real sampler, and not to be dereferenced. Without it, the null
        // expected after the last row could be just what the reset above had left.
        render.view.sampler = reinterpret_cast<const Media::SamplerState*>(&row);
        EXPECT_EQ(effectError(*running, row.source), "(nothing thrown)") << row.source;
        EXPECT_EQ(render.view.blend, row.blend) << row.source;
        EXPECT_EQ(render.view.hideBackFace, row.culling) << row.source;
        EXPECT_EQ(render.view.orientation, row.billboard) << row.source;
    }
    // The last row chose no sampler: the output drawing's own.
    EXPECT_EQ(render.view.sampler, nullptr);
}

TEST_P(OptionFunctionsTest, MisuseRaisesItsMessage) {
    // A width without a height is an argument error, while a pair that is zero, negative or too
    // large is a size error: 16384 by 8193, or 134225920 pixels, is already refused.
    const struct {
        bool effect;
        const char* source;
        const char* message;
    } rows[] = {
        {true, "obj.getoption('tracks')", "invalid get option name"},
        {true, "obj.getoption('track_mode', 'missing')", "invalid track name"},
        {false, "obj.getoption('gui')", "not effect script."},
        {false, "obj.getoption('script_name')", "not effect script."},
        {true, "obj.setoption('blend', 'multiply')", "invalid blend type"},
        {true, "obj.setoption('culling')", "bad argument #2 to 'setoption'"},
        {true, "obj.getoption('camera_param')", "no camera control"},
        {true, "obj.setoption('camera_param', {})", "no camera control"},
        {true, "obj.setoption('camera_param', 1)", "bad argument #2 to 'setoption'"},
        {false, "obj.setoption('blend', 1)", "not effect script."},
        {true, "obj.setoption('drawtarget', 'object')", "invalid drawtarget type"},
        {true, "obj.setoption('dst', 'Tmp')", "invalid drawtarget type"},
        {true, "obj.setoption('dst', 'tmp', 10)", "bad argument #4 to 'setoption'"},
        {true, "obj.setoption('dst', 'tmp', 0, 10)", "invalid drawtarget size"},
        {true, "obj.setoption('dst', 'tmp', 10, -1)", "invalid drawtarget size"},
        {true, "obj.setoption('dst', 'tmp', 16384, 8193)", "invalid drawtarget size"},
        {true, "obj.setoption('dst', 'tmp', 30000, 30000)", "invalid drawtarget size"},
        {false, "obj.setoption('drawtarget', 'tempbuffer')", "not effect script."},
        {true, "obj.setoption('focus_mode')", "bad argument #2 to 'setoption'"},
        {false, "obj.setoption('focus_mode', 'fixed_size')", "not effect script."},
    };
    for (const auto& row : rows) {
        const std::string raised = row.effect ? effectError(*running, row.source) : movementValue(row.source);
        // Searches within the text, since a position may come before the message. A movement
        // script that raised nothing would give its value as a number here and fail the row.
        EXPECT_NE(raised.find(row.message), std::string::npos) << row.source << ": " << raised;
    }
}

TEST_P(OptionFunctionsTest, OnlyTheFixedSizeFocusModeSetsTheFlagAndNothingClearsIt) {
    const struct {
        const char* source;
        bool fixed;
    } rows[] = {
        {"obj.setoption('focus_mode', 'fixed_size')", true},
        {"obj.setoption('focus_mode', 'Fixed_Size')", false},
        {"obj.setoption('focus_mode', 'normal')", false},
        {"obj.setoption('focus_mode', 'fixed_size') obj.setoption('focus_mode', 'normal')", true},
    };
    for (const auto& row : rows) {
        // No script here can take the flag back, so without this reset the second row would still
        // see the true that the first one set.
        render.fixedSizeFocus = false;
        EXPECT_EQ(effectError(*running, row.source), "(nothing thrown)") << row.source;
        EXPECT_EQ(render.fixedSizeFocus, row.fixed) << row.source;
    }
}

TEST_P(OptionFunctionsTest, DrawStateSetsTheDrawnFlag) {
    const struct {
        const char* source;
        bool drawn;
    } rows[] = {
        {"obj.setoption('draw_state', true)", true},
        {"obj.setoption('draw_state', 0)", true}, // every number is true in Lua
        {"obj.setoption('draw_state', true) obj.setoption('draw_state', nil)", false},
        {"obj.setoption('draw_state')", false},
        {"", false},
    };
    for (const auto& row : rows) {
        // The flag is read from the run's instance, which effectError would discard, so the row
        // keeps the instance and asks it afterwards.
        auto instance = effectRun(*running);
        ASSERT_NO_THROW(instance->executeEffect(row.source)) << row.source;
        EXPECT_EQ(instance->drawn(), row.drawn) << row.source;
    }
    // Neither the flag nor the frame as draw target needs an effect run.
    EXPECT_EQ(movementValue("obj.setoption('draw_state', true) obj.setoption('drawtarget', 'frm') return 2"),
              "2.000000");
}

TEST_P(OptionFunctionsTest, AnUnknownSetOptionIsLoggedAndTheScriptGoesOn) {
    // The returned 4 shows that the script got past the unknown name, whereas getoption raises an
    // error for one.
    EXPECT_EQ(movementValue("obj.setoption('wobble', 1) obj.setoption('antialias', 1) return 4"), "4.000000");
    EXPECT_EQ(log.of(System::Log::Type::Script),
              std::vector<std::string>{"move.tra2: invalid set option name=wobble"});
}

} // namespace
