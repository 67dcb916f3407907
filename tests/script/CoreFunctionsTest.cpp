#include "LuaRunFixture.h"
#include "core/Error.h"
#include "core/Provider.h"
#include "core/UiThread.h"
#include "objects/TextInput.h"
#include "script/LuaApi.h"
#include "script/ScriptContext.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace LuaTestSupport;
using ::testing::HasSubstr;

class CoreFunctionsTest : public LuaRunTest {};

INSTANTIATE_TEST_SUITE_P(Libraries, CoreFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(CoreFunctionsTest, ValuesOfTheFunctions) {
    const struct {
        const char* source;
        const char* value;
    } rows[] = {
        {"return SHIFT(1, 31)", "-2147483648.000000"},
        {"return SHIFT(-8, -1)", "-4.000000"},
        {"return SHIFT(-8, -33)", "-1.000000"},
        {"return SHIFT(3, 32)", "3.000000"},
        {"return OR(-1, 0)", "4294967295.000000"},
        {"return AND(0xF0F0, 0xFF00)", "61440.000000"},
        {"return XOR(5, 3)", "6.000000"},
        {"local r, g, b = RGB(0x123456) return r * 1e6 + g * 1e3 + b", "18052086.000000"},
        {"return RGB(300, -5, 16)", "16711696.000000"},
        // The object is at frame 3 of 11: p = 3/11.
        {"return RGB(0, 0, 0, 110, 220, 255)", "1981510.000000"},
        {"local h, s, v = HSV(0xFF0000) return h * 1e6 + s * 1e3 + v", "100100.000000"},
        {"return HSV(120, 100, 100)", "65280.000000"},
        {"return HSV(0, 100, 100, 240, 100, 100) == HSV(240 * 3 / 11, 100, 100) and 1 or 0", "1.000000"},
        {"return select('#', rotation(1, 2, 3, 4, 5, 6, 7, 8, 9))", "0.000000"},
        {"return select(2, rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90))", "2.000000"},
        {"return obj.interpolation(0.5, 0, 0, 10, 10)", "5.000000"},
        {"local x, y = obj.interpolation(0, 0, 0, 1, 2, 3, 4, 5, 6) return x * 10 + y", "12.000000"},
        {"return select('#', obj.interpolation(0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3))", "3.000000"},
        {"return obj.getinfo('version')", "2001801.000000"},
        {"return select('#', obj.getinfo('image_max'))", "2.000000"},
        {"return obj.getinfo('saving') == false and 1 or 0", "1.000000"},
        {"return obj.rand(10, 1) == rand(1, 10) and 1 or 0", "1.000000"},
        {"return rand1() == obj.rand1() and 1 or 0", "1.000000"},
        {"return rand1(0, 5) ~= rand1(0, 6) and 1 or 0", "1.000000"},
        {"local v = rand(-3, 3) return (v >= -3 and v <= 3 and v % 1 == 0) and 1 or 0", "1.000000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(movementValue(row.source), row.value) << row.source;
    }
}

// Values worked out by hand from the mixing of seed and frame: a negative seed is the seed itself, so
// these do not depend on the object. rand1 is shown times 2^32, the low 32 bits of the mix.
TEST_P(CoreFunctionsTest, RandomNumbersHaveTheirKnownValues) {
    const struct {
        const char* source;
        const char* value;
    } rows[] = {
        {"return rand(0, 999, -7, 12)", "170.000000"},
        {"return rand(-5, 5, -1, 0)", "-2.000000"},
        {"return obj.rand(5, 1, -2, 3)", "4.000000"},
        {"return rand(-2147483648, 2147483647, -9, 9)", "544637756.000000"},
        {"return rand1(-123, 45) * 2^32", "3573542108.000000"},
        {"return obj.rand1(-1, -1) * 2^32", "3387232523.000000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(movementValue(row.source), row.value) << row.source;
    }
    // An effect run's own seed: layer 2 × 1913 xor index 3 × 757, plus a seed of 10; its frame is the
    // object's frame 20 less the offset 4.
    render.layer = 2;
    render.index = 3;
    render.frame = 20;
    render.frameOffset = 4;
    EXPECT_EQ(effectError(lookAlike, "error(rand(0, 1000000, 10) .. ',' .. rand1() * 2^32, 0)"),
              "693369,721610860");
}

TEST_P(CoreFunctionsTest, ANegativeSeedLeavesTheObjectOut) {
    const std::string seeded = movementValue("return rand(0, 1000000000, -5)");
    const std::string own = movementValue("return rand(0, 1000000000)");
    object.layer = 3;
    EXPECT_EQ(movementValue("return rand(0, 1000000000, -5)"), seeded);
    EXPECT_NE(movementValue("return rand(0, 1000000000)"), own);
}

TEST_P(CoreFunctionsTest, MisuseRaisesItsMessage) {
    EXPECT_EQ(movementValue("obj.getinfo('versions')"),
              "[string \"obj.getinfo('versions')\"]:1: invalid get info name");
    EXPECT_EQ(movementValue("\nobj.filter()"), "[string \"...\"]:2: unsupported");
    EXPECT_THAT(movementValue("SHIFT('a', 1)"), HasSubstr("bad argument #1 to 'SHIFT'"));
}

TEST_P(CoreFunctionsTest, ScriptTimeCountsFromTheProtectedCall) {
    auto run = movementRun();
    // Time spent between the instance's making and its run is not the script's.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    // os.clock counts processor time, which never runs ahead of the wall clock.
    const double spent =
        run->executeMovement("local first = obj.getinfo('script_time') local until_ = os.clock() + 0.05 "
                             "while os.clock() < until_ do end "
                             "local last = obj.getinfo('script_time') "
                             "if first < 0 or first >= 300 then return -1 end return last - first");
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - before;
    EXPECT_GE(spent, 50.0);
    EXPECT_LE(spent, wall.count());
}

TEST_P(CoreFunctionsTest, MessagesAndLogLines) {
    const auto run = effectRun(lookAlike);
    run->executeEffect("mes('a') obj.mes('ü') mes(1)");
    EXPECT_EQ(run->messageText(), u"aü1");
    movementValue("debug_print('こんにちは')");
    EXPECT_EQ(log.of(System::Log::Type::Script), std::vector<std::string>{"move.tra2: こんにちは"});
    EXPECT_EQ(effectError(lookAlike, "error(obj.getinfo('script_path'), 0)", u"/scripts/x"), "/scripts/x/");
}

// An API function that fails with a host error.
int failing(Platform::Lua::State* state) {
    return Plugin::luaApiFunction(state, [](Plugin::LuaInstance&) -> int {
        throw System::Error::withNote("Test::failing", "no render target.");
    });
}

TEST_P(CoreFunctionsTest, AHostErrorEndsTheRunWithItsMessageAndTheStateGoesOn) {
    auto run = movementRun();
    auto& instance = dynamic_cast<Plugin::LuaInstance&>(*run);
    instance.api().lua_pushcclosure(instance.state(), &failing, 0);
    instance.api().lua_setfield(instance.state(), Platform::Lua::GlobalsIndex, "failing");
    const std::string caught =
        thrownText([&] { instance.executeMovement("local ok, e = pcall(failing) error(e, 0)"); });
    // Called straight from pcall, no line of the script stands before the message.
    EXPECT_EQ(caught, "no render target.\n\n[Place]\nTest::failing()");
    const std::string raised = thrownText([&] { instance.executeMovement("failing()"); });
    EXPECT_EQ(raised, "[string \"failing()\"]:1: " + caught);
    EXPECT_EQ(instance.executeMovement("return 3"), 3);
}

// This thread as the UI thread: nothing waits on it, so only a limit of its own stops its runs.
class ThisThreadIsUi final : public System::UiThread {
public:
    bool isUiThread() const override { return std::this_thread::get_id() == ui_; }
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return false; }
    void endBlockingWait() override {}

private:
    std::thread::id ui_ = std::this_thread::get_id();
    System::Provider<System::UiThread> provider_{*this};
};

// A text part run on the UI thread (an object's length fitted to its text) that never ends is stopped
// after the limit; on other threads the render's own watch applies, and quick parts give their text.
TEST(TextParts, AnEndlessPartOnTheUiThreadIsStoppedAfterTheLimit) {
    if (!dlopen("libluajit-5.1.so.2", RTLD_LAZY)) {
        GTEST_SKIP() << "libluajit-5.1.so.2 is not installed";
    }
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService service;
    ThisThreadIsUi ui;
    auto* host = System::findService<Effect::TextScriptHost>();
    for (const char* source :
         {"while true do end", "while true do pcall(function() while true do end end) end"}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THAT(thrownText([&] { host->evaluate(source, nullptr); }), HasSubstr("script stopped."))
            << source;
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, Plugin::ScriptWatchdog::UiRunLimit) << source;
        EXPECT_LT(took, Plugin::ScriptWatchdog::UiRunLimit + std::chrono::seconds(3)) << source;
        EXPECT_EQ(host->evaluate("mes('after')", nullptr), u"after") << source;
    }
}

TEST(TextParts, RunRestrictedWithTheClockAndGiveWhatTheyWrote) {
    if (!dlopen("libluajit-5.1.so.2", RTLD_LAZY)) {
        GTEST_SKIP() << "libluajit-5.1.so.2 is not installed";
    }
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService service;
    auto* host = System::findService<Effect::TextScriptHost>();
    ASSERT_NE(host, nullptr);
    const char* libraries =
        "for _, name in ipairs({'io', 'package', 'debug', 'string', 'os'}) do mes(type(_G[name])) "
        "end for _, name in ipairs({'clock', 'date', 'difftime', 'time', 'execute', 'exit', "
        "'getenv', 'remove'}) do mes(' ' .. type(os[name])) end";
    EXPECT_EQ(host->evaluate(libraries, nullptr),
              u"nilnilniltabletable function function function function nil nil nil nil");
    EXPECT_EQ(host->evaluate(Effect::scriptCode(u"=1+2"), nullptr), u"3");
    // Without an object there is nothing to seed random numbers with.
    EXPECT_THAT(thrownText([&] { host->evaluate("mes(rand(1, 6))", nullptr); }),
                HasSubstr("not effect script."));
    const Edit::ObjectFrame frame = TestObject{0, 10}.at(3);
    Render::RenderObject render;
    static_cast<Edit::ObjectFrame&>(render) = frame;
    EXPECT_EQ(host->evaluate("local v = rand(1, 6) mes(v >= 1 and v <= 6 and 'die' or 'no')", &render),
              u"die");
}

} // namespace
