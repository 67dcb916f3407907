// Exports whose scripts the frame lanes run side by side: runs that nest the other language on many
// lanes at once, and scripts that never end in a frame's picture or sound.
#include "../objects/ObjectSceneFixture.h"
#include "../plugin/LaneExportFixture.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "media/AudioBuffer.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"
#include "plugin/RenderAudioExport.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "render/ScriptEffect.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr uint32_t W = 64;
constexpr uint32_t H = 48;

// A steady tone; from frame 10 on, its input first asks an item, whose movement may run a script.
class StallingTone : public BuiltinEffect<StallingTone> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        if (render.frame >= 10)
            stalling->getValue(render);
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, 2);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill_n(sound->getChannel(c), render.sampleCount, 0.25f);
        return sound;
    }

    const EffectItemNumber* stalling = nullptr;
};

class LaneScriptsTest : public LaneExportFixture<ObjectSceneFixture> {
protected:
    void SetUp() override {
        startServices();
        scene().width = W;
        scene().height = H;
        exported = {W, H, 30, 1, 48000, 23};
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    static bool bothLanguagesInstalled() {
        for (const char* file : {"liblua5.1.so.0", "libluajit-5.1.so.2"}) {
            void* present = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
            if (!present)
                return false;
            dlclose(present);
        }
        return true;
    }

    // A square of that colour, moved by a script of `language` that reads track0 (the movement's value,
    // when one is given) and the frame.
    std::shared_ptr<ScriptFilter> placeSquare(int32_t layer, uint8_t red, uint8_t blue, const char* language,
                                              const std::string& code,
                                              const ScriptMovement* movement = nullptr) {
        auto square = std::make_shared<FigureLoad>();
        square->figure.value = 1;
        square->size.storeValue(16, 0);
        square->color.red = red;
        square->color.blue = blue;
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        auto script = std::make_shared<ScriptFilter>(std::u16string(u"Mover"));
        script->createCommonResource();
        script->setScript({u"Mover", "--track0:Step,-100,100,0\n" + code}, u"", nullptr, language);
        if (movement)
            script->getTrackItem(0)->movement = movement;
        Edit::ObjectHandle object =
            Edit::LayerObjectManager::addObject(scene(), layer, 0, exported.lastFrame);
        object->effects = {square, output, script};
        scene().updateLayerObjects();
        return script;
    }

    // Runs `work` on a thread of its own; past the deadline `rescue` runs until it ends, to stop the
    // script runs it waits for, so that a wait that never ends fails the test instead of hanging it.
    template <class Work, class Rescue> static auto withinDeadline(Work work, Rescue rescue, bool& inTime) {
        auto done = std::async(std::launch::async, std::move(work));
        inTime = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            rescue();
        return done.get();
    }

    // The warnings but for the settings' own notes, as the test has no layout settings.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines = log.of(System::Log::Type::Warn);
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Setting::"); });
        return lines;
    }

    Plugin::ScriptPluginService languages;
};

// Two objects whose scripts each read a movement of the other language: on six lanes the runs of one
// language paused in nested runs of the other hold many levels at once, across threads. None fails, and
// the file is the one a single lane writes.
TEST_F(LaneScriptsTest, RunsNestingTheOtherLanguageOnSixLanesExportWhatOneLaneExports) {
    if (!bothLanguagesInstalled())
        GTEST_SKIP() << "a Lua library is not installed";
    // The inner runs of luaJIT take long, so that the lanes' outer runs of lua pile up waiting for them.
    const auto busy = [](int rounds) {
        return "local s = 0 for i = 1, " + std::to_string(rounds) + " do s = s + i end ";
    };
    const ScriptMovement jitStep(u"jit.tra2", busy(400000) + "return 2", languages,
                                 languages.findScriptPlugin("luaJIT"));
    const ScriptMovement luaStep(u"lua.tra2", busy(2000) + "return 3", languages,
                                 languages.findScriptPlugin("lua"));
    const std::string code = "obj.ox = obj.frame * obj.track0 % 40 - 20 obj.oy = obj.track0 * 4 - 10\n";
    placeSquare(0, 255, 0, "lua", code, &jitStep);
    placeSquare(1, 0, 255, "luaJIT", code, &luaStep);

    const std::string alone = exportFile(1);
    ASSERT_GT(alone.size(), size_t(exported.lastFrame + 1) * W * H * 3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(exportFile(6, 2) == alone);
    }
    EXPECT_TRUE(warnings().empty()) << testing::PrintToString(warnings());
}

// A script that never ends from frame 10 on: the export's wait on each such frame stops it as the
// editor's waits do, the frame comes without the object, as with a script that fails there, and the
// export goes on.
TEST_F(LaneScriptsTest, AnExportStopsAnEndlessScriptOnTheFrameItWaitsFor) {
    if (!bothLanguagesInstalled())
        GTEST_SKIP() << "a Lua library is not installed";
    exported.lastFrame = 11;
    const auto code = [](const std::string& ending) {
        return "if obj.frame >= 10 then " + ending + " end obj.ox = obj.frame * 2";
    };
    const auto square = placeSquare(0, 255, 0, nullptr, code("error('failed', 0)"));
    const std::string failing = exportFile(1);
    ASSERT_GT(failing.size(), size_t(exported.lastFrame + 1) * W * H * 3);

    square->reloadScript({u"Mover", "--track0:Step,-100,100,0\n" + code("while true do end")});
    for (const int32_t lanes : {1, 6}) {
        SCOPED_TRACE(lanes);
        log.clear();
        bool inTime = false;
        const std::string endless = withinDeadline([&] { return exportFile(lanes, 2); },
                                                   [&] { worker->stopRunningScripts(); }, inTime);
        EXPECT_TRUE(inTime) << "the export waited on its frame for good";
        EXPECT_TRUE(endless == failing);
        EXPECT_THAT(warnings(), Contains(HasSubstr("script stopped.")));
    }
}

// The sound of frames 10 and 11 asks a script movement that never ends: the export's wait on their
// sound stops it, and the file is the one a movement failing there gives.
TEST_F(LaneScriptsTest, AnExportStopsAnEndlessScriptInAFramesSound) {
    if (!bothLanguagesInstalled())
        GTEST_SKIP() << "a Lua library is not installed";
    exported.lastFrame = 11;
    scene().audioRate = 48000;
    ItemList items;
    EffectItemNumber level{items, u"Level", 0, 0, 100, 1};
    auto tone = std::make_shared<StallingTone>();
    tone->stalling = &level;
    Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), 0, 0, exported.lastFrame);
    object->effects = {tone, std::make_shared<AudioOutput>()};
    scene().updateLayerObjects();
    Render::RenderAudioWorker audioWorker(*edit);
    Plugin::RenderAudioExport audio(audioWorker);

    const ScriptMovement failing(u"failing.tra2", "error('failed', 0)", languages);
    level.movement = &failing;
    const std::string failed = exportFile(1, 1, &audio);
    ASSERT_GT(failed.size(), size_t(exported.lastFrame + 1) * 1600 * 4);

    log.clear();
    const ScriptMovement endless(u"endless.tra2", "while true do end", languages);
    level.movement = &endless;
    bool inTime = false;
    const std::string stalled = withinDeadline([&] { return exportFile(1, 1, &audio); },
                                               [&] { audioWorker.stopRunningScripts(); }, inTime);
    EXPECT_TRUE(inTime) << "the export waited on its frame's sound for good";
    EXPECT_TRUE(stalled == failed);
    EXPECT_THAT(warnings(), Contains(HasSubstr("script stopped.")));
}

} // namespace
