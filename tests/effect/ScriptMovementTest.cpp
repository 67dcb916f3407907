/*
 * Checks how a ScriptMovement reads its header directives and how it gets a value by running its
 * script. No real script engine takes part: FakeScripts hands out a FakeLanguage by name, which
 * creates a FakeInstance holding a result worked out beforehand. The instance writes the source it
 * was given back into its language, where the test can read it. Header and script failures are
 * expected as captured warnings rather than as exceptions.
 */
#include "effect/ScriptMovement.h"

#include "TestObject.h"
#include "core/Error.h"
#include "core/Log.h"
#include "effect/EffectItemNumber.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace Effect;
using ::testing::HasSubstr;

// Keeps a pointer to a string owned by its FakeLanguage, so the source can still be read after the
// instance is gone; the language must outlive it.
class FakeInstance : public Plugin::ScriptPluginInstance {
public:
    FakeInstance(double result, bool fails, std::string* ran) : result_(result), fails_(fails), ran_(ran) {}
    void executeEffect(std::string_view) override {}
    double executeMovement(std::string_view source) override {
        *ran_ = source;
        if (fails_)
            throw std::runtime_error("attempt to call a nil value");
        return result_;
    }

private:
    double result_;
    bool fails_;
    std::string* ran_;
};

class FakeLanguage : public Plugin::ScriptPlugin {
public:
    explicit FakeLanguage(std::string name) : name(std::move(name)) {}
    // The fails flag is copied into the instance here, so changing it affects only instances
    // created afterwards.
    std::unique_ptr<Plugin::ScriptPluginInstance> createInstance(const MovementBase&,
                                                                 const EffectItemNumber& item,
                                                                 const SectionPosition& position,
                                                                 const Edit::ObjectFrame&) override {
        // Yields the item's first value plus the local time, so the test sees what the script was given.
        return std::make_unique<FakeInstance>(item.valueAt(0) + position.localTime, fails, &ran);
    }
    // Needed only to complete the interface; movements go through the other overload.
    std::unique_ptr<Plugin::ScriptPluginInstance> createInstance(const EffectBase&, Render::RenderObject&,
                                                                 const Plugin::ScriptRecord&) override {
        return nullptr;
    }
    std::string name;
    bool fails = false;
    std::string ran;
};

class FakeScripts : public Plugin::ScriptService {
public:
    // A null name stands for the default, luaJIT. An unknown name such as "python" throws, which
    // lets a test see how ScriptMovement handles a language that can't be found.
    std::shared_ptr<Plugin::ScriptPlugin> findScriptPlugin(const char* name) const override {
        const auto found = languages.find(name ? name : "luaJIT");
        if (found == languages.end())
            throw System::Error::withNote("Plugin::ScriptService::findScriptPlugin",
                                          "not found script plugin.", name);
        return found->second;
    }
    bool stopScripts(std::thread::id) override { return false; }
    std::optional<std::thread::id> heldUpBy(std::thread::id) const override { return std::nullopt; }
    // Public so that tests can compare the very plugin object a movement chose, and switch its
    // failure on.
    std::map<std::string, std::shared_ptr<FakeLanguage>> languages{
        {"lua", std::make_shared<FakeLanguage>("lua")}, {"luaJIT", std::make_shared<FakeLanguage>("luaJIT")}};
};

class ScriptMovementTest : public testing::Test {
protected:
    std::vector<std::string> warnings() const { return log.of(System::Log::Type::Warn); }

    TestSupport::LogCapture log;
    FakeScripts scripts;
};

TEST_F(ScriptMovementTest, DefaultsWithoutHeader) {
    ScriptMovement movement(u"円運動", "return 1\n", scripts);
    EXPECT_EQ(movement.name(), std::u16string_view(u"円運動"));
    const auto& o = movement.options();
    EXPECT_EQ(o.valueCount, -1);
    EXPECT_EQ(o.acceleration, -1);
    EXPECT_EQ(o.deceleration, -1);
    EXPECT_EQ(o.twoPoint, 0);
    EXPECT_TRUE(o.anchorBetween);
    EXPECT_TRUE(o.inMenu);
    EXPECT_FALSE(o.timeControl);
    EXPECT_TRUE(o.defaultParams.empty());
    // Compares shared pointers, so it must be the same plugin object and not merely one of the
    // same name.
    EXPECT_EQ(movement.language(), scripts.languages["luaJIT"]);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ScriptMovementTest, HeaderDirectives) {
    // The lines end in CRLF, a lone CR and LF in turn, and each must count as a line end. Spaces
    // around values are there to be trimmed.
    const std::string source = "--twopoint\r\n"
                               "--speed: 1 , 0\r"
                               "--param:  2.5  \n"
                               "--param:\n"
                               "--timecontrol\n"
                               "--script:lua\n"
                               "--label:曲線,ignored\n"
                               "--information: 情報テキスト  \n"
                               "--[[\n"
                               "--param:99\n"
                               "]]\n"
                               "--param:7\n"
                               "local x = 1 -- --param:8\n";
    ScriptMovement movement(u"m", source, scripts);
    const auto& o = movement.options();
    EXPECT_EQ(o.twoPoint, 2);
    EXPECT_EQ(o.acceleration, 1);
    EXPECT_EQ(o.deceleration, 0);
    // 2.5 comes from the first --param, 0 from the empty one and 7 from the one after the block
    // comment. The 99 inside the block is skipped, as is the 8, whose directive doesn't start its
    // line.
    EXPECT_EQ(o.defaultParams, (std::vector<double>{2.5, 0, 7}));
    EXPECT_TRUE(o.timeControl);
    EXPECT_FALSE(o.anchorBetween);
    EXPECT_EQ(movement.language(), scripts.languages["lua"]);
    // The label stops at the comma, so "ignored" is dropped.
    EXPECT_EQ(movement.label(), u"曲線");
    EXPECT_EQ(movement.information(), u"情報テキスト");
    EXPECT_TRUE(warnings().empty());
}

// The optional last argument replaces luaJIT as the default when the header has no --script line.
TEST_F(ScriptMovementTest, CallerLanguageIsTheDefault) {
    ScriptMovement movement(u"m", "--speed:0,1\n", scripts, scripts.languages["lua"]);
    EXPECT_EQ(movement.language(), scripts.languages["lua"]);
    EXPECT_EQ(movement.options().acceleration, 0);
    EXPECT_EQ(movement.options().deceleration, 1);
}

TEST_F(ScriptMovementTest, BadHeaderIsLoggedAndReadAsFarAsItWent) {
    ScriptMovement movement(u"m", "--param:1\n--param:abc\n--param:2\n", scripts);
    // Reading stops at "abc": the 1 before it is kept and the valid 2 after it is never reached.
    EXPECT_EQ(movement.options().defaultParams, std::vector<double>{1});
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_THAT(warnings()[0],
                HasSubstr("Effect::ScriptMovement::makeScriptParams: script params load faild [m]\n"));

    // A parameter that no item could write and read back stops the header too.
    log.clear();
    ScriptMovement notANumber(u"m", "--param:3\n--param:nan\n--param:inf\n", scripts);
    // The header stops at nan, so inf is not reached and there is one warning, not two.
    EXPECT_EQ(notANumber.options().defaultParams, std::vector<double>{3});
    EXPECT_EQ(warnings().size(), 1u);

    log.clear();
    // The exception from findScriptPlugin must not leave the constructor; it ends up as a warning.
    ScriptMovement unknown(u"n", "--script:python\n", scripts);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_THAT(warnings()[0], HasSubstr("not found script plugin."));
}

TEST_F(ScriptMovementTest, ValueComesFromTheScriptAndFailuresGiveZero) {
    ScriptMovement movement(u"m", "--script:lua\nreturn obj.time\n", scripts);
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 1);
    item.fromString("0,100,直線移動,0");
    // Set after fromString() so that they win over what the text gave. The item holds a plain
    // pointer, so the movement has to outlive its use there.
    item.movement = &movement;
    item.values = {40, 0};
    TestObject object{0, 10};
    // The fake adds the item's first value and the local time: 40 + 3 = 43.
    EXPECT_DOUBLE_EQ(item.getValue(object.at(3)), 43);
    // The script is run with its whole source, directive lines included.
    EXPECT_EQ(scripts.languages["lua"]->ran, "--script:lua\nreturn obj.time\n");

    scripts.languages["lua"]->fails = true;
    // The flag is read when an instance is created, so this also shows that a later getValue()
    // makes a new instance. The exception turns into exactly 0, and its text goes into the
    // warning.
    EXPECT_EQ(item.getValue(object.at(3)), 0.0);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0],
              "Effect::ScriptMovement::getValue: script exception: attempt to call a nil value");
}

} // namespace
