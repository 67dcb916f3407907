/*
 * Exports a tiny video whose input effect evaluates an endless Lua movement, sends the abort key,
 * and checks that the evaluation returned and that the log tells of a stopped script and a
 * cancelled export. The frame's hook runs where the frame is rendered, while the test's own thread
 * plays the user and drains the UI queue. A promise joins the two: the key is sent only once the
 * hook has been reached.
 */
#include "../plugin/OutputFakes.h"
#include "../render/RenderFixture.h"
#include "effect/ScriptMovement.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/OutputService.h"
#include "plugin/RenderVideoExport.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class ExportAbortTest : public RenderTest::RenderFixture {};

// The user aborts an export whose frame runs an endless movement script on the render thread: the abort
// stops the run, and the export ends as cancelled.
TEST_F(ExportAbortTest, AbortingAnExportStopsItsFramesEndlessScript) {
    scene().width = 8;
    scene().height = 4;
    Plugin::ScriptPluginService languages;
    Effect::ItemList items;
    Effect::EffectItemNumber x{items, u"X", 0, -100, 100, 1};
    auto input = std::make_shared<TestSupport::SolidInput>();
    place(0, {input, std::make_shared<RenderTest::StandardOutput>()});

    for (const char* name : {"lua", "luaJIT"}) {
        SCOPED_TRACE(name);
        const auto language = std::dynamic_pointer_cast<Plugin::LuaBase>(languages.findScriptPlugin(name));
        // The library is opened only to see whether it is there; a language whose library cannot
        // be loaded is skipped.
        if (void* present = dlopen(System::toUtf8String(language->libraryFile()).c_str(), RTLD_LAZY)) {
            dlclose(present);
        } else {
            continue;
        }
        const Effect::ScriptMovement endless(u"endless.tra2", "while true do end", languages, language);
        x.movement = &endless;
        // The first frame asked for runs the script; the rest render plainly.
        std::atomic<bool> looped{false}, ended{false};
        std::promise<void> started;
        input->onPreInput = [&](Render::RenderObject& render) {
            // The exchange lets a single caller through even if frames are rendered at once; a
            // second set_value on the promise would throw.
            if (looped.exchange(true))
                return;
            started.set_value();
            x.getValue(render);
            ended = true;
        };

        TestSupport::QueuedUiThread ui;
        Event::EventService events{ui};
        TestSupport::ManualWaitableTimers timers;
        TestSupport::FakeOutputHost host;
        TestSupport::ScriptedMessageBoxes boxes;
        TestSupport::TempFolder folder;
        const Plugin::ExportScene exported{8, 4, 30, 1, 48000, 9};
        Plugin::RenderVideoExport video(*worker);
        Plugin::ExportReadAhead source(video, [&] { return exported; });
        Plugin::OutputService service(source, [&] { return exported; });
        host.paths.push_back(folder.wide("out.avi"));
        service.outputFile(0);
        ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

        boxes.answers.push_back(Platform::Ui::MessageAnswer::Ok);
        host.hook(Plugin::OutputHost::Input::Escape);
        // An EXPECT, not an ASSERT: the test must go on to the loop below, since the hook holds
        // this round's locals by reference and may not outlive them.
        EXPECT_TRUE(ended) << "the abort returned with the script still running";
        // Without the stop the export would wait on its frame for ever.
        while (!ended) {
            languages.stopScripts(worker->renderThread().threadId());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The export finishes through work posted to the UI queue, which nobody but this thread
        // runs; a false result fails the test instead of spinning.
        while (service.isOutputting())
            ASSERT_TRUE(ui.runPosted());
        EXPECT_THAT(log.of(System::Log::Type::Warn), Contains(HasSubstr("script stopped.")));
        EXPECT_THAT(log.of(System::Log::Type::Info), Contains("Plugin::OutputService: export file cancel"));
        // Lines left from "lua" would otherwise satisfy the checks for "luaJIT".
        log.clear();
        // The input outlives the round, the locals its hook refers to do not.
        input->onPreInput = {};
    }
}

} // namespace
