// Exports whose scripts the frame lanes run side by side: runs that nest the other language on many
// lanes at once.
#include "../objects/ObjectSceneFixture.h"
#include "../plugin/LaneExportFixture.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"
#include "render/ScriptEffect.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;

constexpr uint32_t W = 64;
constexpr uint32_t H = 48;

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

} // namespace
