#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "core/SettingValue.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "objects/InputPicture.h"
#include "script/LuaInstance.h"

#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace LuaTestSupport;

// One render thread's scripts: an effect whose text size comes from its own parameter and font setting,
// and a movement reading its own item.
class ThreadScripts {
public:
    ThreadScripts(std::shared_ptr<Plugin::ScriptPlugin> language, Plugin::ScriptService& service, double size)
        : language(std::move(language)), size(size), movement(u"move.tra2", "", service) {
        x.fromString(std::to_string(int(size)) + ",0,直線移動,0");
        parameters = {{"@local size", &sizeItem}};
        sizeItem.storeValue(size, 0);
    }

    // What the effect run gave: the text's picture size, what it wrote with mes and the prefix it ran
    // with, then the movement's value.
    std::string run() {
        // A pause between setting the font and using it, so that the other thread's runs fall into it.
        static constexpr const char* text =
            "obj.setfont('', size) for i = 1, 1000000 do end obj.load('text', 'AB') mes(tostring(size))";
        auto effectRun =
            language->createInstance(effect, render, Plugin::ScriptRecord{u"text.anm2", {}, parameters});
        effectRun->replaceBuffer(Effect::toRenderBuffer(MediaGpu::filled(1, 1, {0, 0, 1, 1})));
        effectRun->executeEffect(text);
        const Media::RenderBufferPtr image = effectRun->takeBuffer();
        std::string result =
            image ? std::to_string(image->width) + "x" + std::to_string(image->height) : "none";
        result += " " + System::toUtf8String(effectRun->messageText()) + " " +
                  Plugin::LuaInstance::parameterPrefix();
        effectRun.reset();
        const double value = language->createInstance(movement, x, object.section, object)
                                 ->executeMovement("return obj.getpoint(0)");
        return result + " " + std::to_string(value);
    }

private:
    std::shared_ptr<Plugin::ScriptPlugin> language;
    double size;
    LookAlike effect;
    ScriptMovement movement;
    ItemList items;
    EffectItemNumber x{items, u"X", 0, -100, 100, 1};
    EffectItemNumber sizeItem{items, u"サイズ", 0, 0, 100, 1};
    std::vector<Plugin::ScriptParameter> parameters;
    Edit::ObjectFrame object = TestObject{0, 10}.at(3);
    Render::RenderObject render;
};

// Two render threads run scripts at once, each expecting what it gets when it runs alone. With one
// language the lock takes turns; with two nothing does, and each run must still see only its own
// context, prefix and font settings.
TEST(ScriptThreads, TwoRenderThreadsRunScriptsSideBySide) {
    MediaGpu::shared();
    Setting::DefaultFamily = u"Zelto Test";
    TestSupport::LogCapture log;
    std::optional<Media::Direct2DService> direct2d;
    direct2d.emplace();
    const auto fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    Plugin::ScriptPluginService service;
    for (const char* file : {"liblua5.1.so.0", "libluajit-5.1.so.2"}) {
        void* present = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
        if (!present) {
            GTEST_SKIP() << file << " is not installed";
        }
        dlclose(present);
    }

    const struct {
        const char* first;
        const char* second;
    } rows[] = {{"lua", "luaJIT"}, {"luaJIT", "luaJIT"}};
    for (const auto& row : rows) {
        ThreadScripts small(service.findScriptPlugin(row.first), service, 10);
        ThreadScripts large(service.findScriptPlugin(row.second), service, 30);
        const std::string alone[] = {small.run(), large.run()};
        ASSERT_NE(alone[0], alone[1]);
        EXPECT_EQ(alone[0], "20x10 10 local size=10.000000;obj.setfont('', size) for i = 1, 1000000 do end "
                            "obj.load('text', 'AB') mes(tostring(size)) 10.000000");
        int mismatches[2] = {0, 0};
        auto loop = [&](ThreadScripts& scripts, int index) {
            for (int i = 0; i < 20; ++i) {
                if (scripts.run() != alone[index]) {
                    ++mismatches[index];
                }
            }
        };
        std::thread first(loop, std::ref(small), 0);
        std::thread second(loop, std::ref(large), 1);
        first.join();
        second.join();
        EXPECT_EQ(mismatches[0], 0) << row.first;
        EXPECT_EQ(mismatches[1], 0) << row.second;
    }
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
}

// Runs `work` on a thread of its own, so that a wait that never ends fails a test instead of hanging it;
// the thread is left behind then, with what `work` holds.
template <class Work> std::future<std::invoke_result_t<Work>> onOwnThread(Work work) {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    std::future<std::invoke_result_t<Work>> result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}

bool bothLanguagesInstalled() {
    for (const char* file : {"liblua5.1.so.0", "libluajit-5.1.so.2"}) {
        void* present = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
        if (!present) {
            return false;
        }
        dlclose(present);
    }
    return true;
}

// A lane whose outer effect run is of one language and reads its parameter, which a script movement of
// the other language gives, while the run goes on: each read nests a run of the other language.
class NestingLane {
public:
    NestingLane(Plugin::ScriptService& service, const char* outer, const char* inner, int value)
        : language(service.findScriptPlugin(outer)),
          movement(u"inner.tra2", "return " + std::to_string(value), service,
                   service.findScriptPlugin(inner)) {
        track.movement = &movement;
        parameters = {{"track0", &track}};
    }

    // What the outer run gave: the parameter as set before the run and as read during it.
    std::string run() {
        return thrownText([&] {
            language->createInstance(effect, render, Plugin::ScriptRecord{u"outer.anm2", {}, parameters})
                ->executeEffect("for i = 1, 20000 do end error(obj.track0 .. ' ' .. obj.getvalue(0), 0)");
        });
    }

private:
    std::shared_ptr<Plugin::ScriptPlugin> language;
    ScriptMovement movement;
    LookAlike effect;
    ItemList items;
    EffectItemNumber track{items, u"track0", 0, -100, 100, 1};
    std::vector<Plugin::ScriptParameter> parameters;
    Render::RenderObject render;
};

// Two lanes nest the two languages in opposite orders, many times over. Both finish: a lane that kept
// its language's lock while it waited for the other's would wait for the other lane for ever.
TEST(ScriptThreads, RunsNestingTheOtherLanguageOnTwoThreadsFinish) {
    if (!bothLanguagesInstalled()) {
        GTEST_SKIP() << "a Lua library is not installed";
    }
    struct Lanes {
        TestSupport::LogCapture log;
        Plugin::ScriptPluginService service;
        NestingLane luaOuter{service, "lua", "luaJIT", 3};
        NestingLane jitOuter{service, "luaJIT", "lua", 5};
    };
    const auto lanes = std::make_shared<Lanes>();
    const auto rounds = [lanes](NestingLane Lanes::*lane, std::string expected) {
        return onOwnThread([lanes, lane, expected] {
            int mismatches = 0;
            for (int round = 0; round < 100; ++round) {
                mismatches += ((*lanes).*lane).run() != expected ? 1 : 0;
            }
            return mismatches;
        });
    };
    std::future<int> results[] = {rounds(&Lanes::luaOuter, "3 3"), rounds(&Lanes::jitOuter, "5 5")};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::future<int>& mismatches : results) {
        ASSERT_EQ(mismatches.wait_until(deadline), std::future_status::ready)
            << "the lanes wait for each other";
        EXPECT_EQ(mismatches.get(), 0);
    }
    EXPECT_TRUE(lanes->log.of(System::Log::Type::Warn).empty());
}

// While a run waits for a run of the other language nested in it, another thread runs the first language
// in a state of its own: the waiting run's globals stay as it left them.
TEST(ScriptThreads, ARunWaitingForANestedRunOfTheOtherLanguageKeepsItsState) {
    if (!bothLanguagesInstalled()) {
        GTEST_SKIP() << "a Lua library is not installed";
    }
    struct Runs {
        Plugin::ScriptPluginService service;
        std::shared_ptr<Plugin::LuaBase> lua =
            std::dynamic_pointer_cast<Plugin::LuaBase>(service.findScriptPlugin("lua"));
        std::shared_ptr<Plugin::ScriptPlugin> jit = service.findScriptPlugin("luaJIT");
        ScriptMovement movement{u"move.tra2", "", service};
        ItemList items;
        EffectItemNumber item{items, u"X", 0, -100, 100, 1};
        Edit::ObjectFrame object = TestObject{0, 10}.at(3);

        std::unique_ptr<Plugin::ScriptPluginInstance> run(Plugin::ScriptPlugin& language) {
            return language.createInstance(movement, item, object.section, object);
        }
    };
    const auto runs = std::make_shared<Runs>();
    const auto outer = runs->run(*runs->lua);
    ASSERT_EQ(outer->executeMovement("x = 1 return x"), 1);
    {
        const auto nested = runs->run(*runs->jit);
        std::future<double> other = onOwnThread(
            [runs] { return runs->run(*runs->lua)->executeMovement("x = (x or 0) + 2 return x"); });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the waiting run kept its lock";
        EXPECT_EQ(other.get(), 2);
        EXPECT_EQ(runs->lua->level(), 1u);
        EXPECT_EQ(nested->executeMovement("return 3"), 3);
    }
    EXPECT_EQ(outer->executeMovement("return x"), 1);
}

// Four threads each hold a run of one language whose nested run of the other language waits for that
// language's lock, held here: their four levels stay taken. A fifth thread's runs of the first language
// do not fail for levels other threads hold; only its own nesting counts, and it still nests four deep.
TEST(ScriptThreads, LevelsHeldOnOtherThreadsLeaveAThreadItsOwnFour) {
    if (!bothLanguagesInstalled()) {
        GTEST_SKIP() << "a Lua library is not installed";
    }
    struct Runs {
        Plugin::ScriptPluginService service;
        ScriptMovement movement{u"move.tra2", "", service};
        ItemList items;
        EffectItemNumber item{items, u"X", 0, -100, 100, 1};
        Edit::ObjectFrame object = TestObject{0, 10}.at(3);

        std::unique_ptr<Plugin::ScriptPluginInstance> run(const char* language) {
            return service.findScriptPlugin(language)->createInstance(movement, item, object.section, object);
        }
    };
    const struct {
        const char* first;
        const char* other;
    } rows[] = {{"lua", "luaJIT"}, {"luaJIT", "lua"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const auto runs = std::make_shared<Runs>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto holder = runs->run(row.other);
        std::vector<std::future<std::string>> paused;
        for (int thread = 0; thread < 4; ++thread) {
            auto taken = std::make_shared<std::promise<void>>();
            paused.push_back(onOwnThread([runs, row, taken] {
                const auto outer = runs->run(row.first);
                outer->executeMovement("x = 2");
                taken->set_value();
                runs->run(row.other)->executeMovement("return 1");
                return std::to_string(int(outer->executeMovement("return x")));
            }));
            ASSERT_EQ(taken->get_future().wait_until(deadline), std::future_status::ready);
        }
        std::future<std::string> fifth = onOwnThread([runs, row] {
            std::vector<std::unique_ptr<Plugin::ScriptPluginInstance>> nested;
            std::string values;
            for (int depth = 0; depth < 5; ++depth) {
                try {
                    nested.push_back(runs->run(row.first));
                    values += std::to_string(int(nested.back()->executeMovement("return x or 3"))) + " ";
                } catch (const std::exception& e) {
                    values += e.what();
                }
            }
            return values;
        });
        ASSERT_EQ(fifth.wait_until(deadline), std::future_status::ready) << "the fifth thread waits";
        EXPECT_THAT(fifth.get(), testing::StartsWith("3 3 3 3 lua recursive call limit exceeded."));
        holder.reset();
        for (std::future<std::string>& run : paused) {
            ASSERT_EQ(run.wait_until(deadline), std::future_status::ready) << "a paused run never ends";
            EXPECT_EQ(run.get(), "2");
        }
    }
}

} // namespace
