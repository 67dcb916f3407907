// A small project with an object of every kind exported on four frame lanes and on one, byte for byte,
// several times over: the lanes share the devices, the caches and the script host, so an object that
// reads the frame before the layers below have drawn it, or shares state across frames, shows up here.
#include "../objects/ObjectSceneFixture.h"
#include "../plugin/LaneExportFixture.h"
#include "effect/MovementLookup.h"
#include "filters/MaskFilter.h"
#include "filters/PixelFilters.h"
#include "objects/CameraControl.h"
#include "objects/CameraEffects.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"
#include "objects/PartEffect.h"
#include "objects/ParticleOutput.h"
#include "objects/SceneChange.h"
#include "objects/SceneLoad.h"
#include "objects/TextInput.h"
#include "objects/WaveImageInput.h"
#include "render/CacheService.h"
#include "render/ScriptEdit.h"
#include "render/ScriptEffect.h"
#include "script/ScriptPluginService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;

constexpr uint32_t W = 96;
constexpr uint32_t H = 64;

std::shared_ptr<FigureLoad> figure(int32_t kind, double size, uint8_t red, uint8_t green, uint8_t blue) {
    auto made = std::make_shared<FigureLoad>();
    made->figure.value = kind;
    made->size.storeValue(size, 0);
    made->color.red = red;
    made->color.green = green;
    made->color.blue = blue;
    return made;
}

std::shared_ptr<VideoOutput> output(double x = 0, double angleY = 0) {
    auto made = std::make_shared<VideoOutput>();
    made->createCommonResource();
    made->x.storeValue(x, 0);
    made->angleY.storeValue(angleY, 0);
    return made;
}

// The item goes from `from` at the object's start to `to` at its end.
void moving(EffectItemNumber& item, double from, double to) {
    item.setMovement(MovementLookup::current().findMovement(u"直線移動"));
    item.resizeValues(2);
    item.storeValue(from, 0);
    item.storeValue(to, 1);
}

template <typename T> std::shared_ptr<T> prepared() {
    auto made = std::make_shared<T>();
    made->createCommonResource();
    return made;
}

class LaneStressTest : public LaneExportFixture<ObjectSceneFixture> {
protected:
    void SetUp() override {
        startServices();
        caches.emplace(settings);
        scene().width = W;
        scene().height = H;
        exported = {W, H, 30, 1, 48000, 11};
        buildProject();
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        caches.reset();
        stopServices();
    }

    Edit::ObjectHandle place(Edit::Scene& in, int32_t layer, int32_t start, Edit::EffectList effects,
                             bool control = false) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(in, layer, start, exported.lastFrame);
        object->effects = std::move(effects);
        object->isControl = control;
        in.updateLayerObjects();
        return object;
    }

    // Scene 1: a square that a script moves with the frame, shown by a scene object of scene 0.
    void buildNestedScene() {
        Edit::Scene& nested = *edit->project.findOrCreateScene(1);
        nested.width = W;
        nested.height = H;
        place(nested, 0, 0,
              {figure(1, 24, 0, 255, 0), output(), scriptFilter(u"Slide", "obj.ox = obj.frame * 3")});
    }

    std::shared_ptr<ScriptFilter> scriptFilter(const char16_t* name, const std::string& code) {
        auto made = std::make_shared<ScriptFilter>(std::u16string(name));
        made->createCommonResource();
        made->setScript({name, code}, u"", nullptr, nullptr);
        return made;
    }

    void buildProject() {
        buildNestedScene();
        Edit::Scene& s = scene();
        place(s, 0, 0, {figure(0, 200, 40, 60, 120), output()});
        auto text = prepared<TextInput>();
        text->text.text = u"Lane";
        text->size.storeValue(20, 0);
        auto mask = prepared<MaskFilter>();
        mask->mask.figure = 1;
        mask->size.storeValue(60, 0);
        place(s, 1, 0, {text, output(-20), mask});
        auto shown = prepared<SceneLoad>();
        shown->scene.value = 1;
        place(s, 2, 0, {shown, output()});
        place(s, 3, 0, {prepared<WaveImageInput>(), output()});
        // The camera governs every layer above it, the controls that read the frame included.
        place(s, 4, 0, {prepared<CameraControl>(), prepared<CameraLight>()}, true);
        place(s, 5, 0, {figure(2, 30, 255, 200, 0), output(10, 40)})->camera = true;
        auto particles = prepared<ParticleOutput>();
        particles->rate.storeValue(20, 0);
        particles->speed.storeValue(60, 0);
        place(s, 6, 0, {figure(1, 6, 255, 255, 255), particles});
        place(s, 7, 4, {prepared<SceneChange>()});
        auto part = prepared<PartEffect>();
        part->mask.figure = 1;
        part->size.storeValue(40, 0);
        moving(part->x, -20, 20);
        moving(part->angle, 0, 90);
        auto mosaic = prepared<MosaicFilter>();
        moving(mosaic->size, 3, 9);
        place(s, 8, 0, {part});
        place(s, 9, 0, {mosaic});
        // Reads the placement of the object below it, here the partial filter's.
        auto script = prepared<ScriptEdit>();
        script->script.text = u"obj.ox = obj.x + obj.y + obj.z + obj.frame";
        place(s, 10, 0, {script});
    }

    // What the log says went wrong, but for the settings' own notes and the text's default font, as the
    // test has no font list.
    std::vector<std::string> problems() const {
        std::vector<std::string> lines = log.of(System::Log::Type::Warn);
        const std::vector<std::string> errors = log.of(System::Log::Type::Error);
        lines.insert(lines.end(), errors.begin(), errors.end());
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("Setting::") ||
                   line.find("the default font is used") != std::string::npos;
        });
        return lines;
    }

    std::optional<Cache::CacheService> caches;
    Plugin::ScriptPluginService languages;
};

TEST_F(LaneStressTest, FourLanesExportWhatOneLaneExports) {
    const std::string alone = exportFile(1);
    ASSERT_GT(alone.size(), size_t(exported.lastFrame + 1) * W * H * 3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Two lanes a device, as the worker shares them out on a CPU rasterizer.
        EXPECT_TRUE(exportFile(4, 2) == alone);
    }
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
}

} // namespace
