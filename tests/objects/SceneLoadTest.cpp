#include "objects/SceneLoad.h"

#include "../render/SolidInput.h"
#include "ObjectSceneFixture.h"
#include "media/AudioBuffer.h"
#include "media/CacheBuffers.h"
#include "objects/OutputEffects.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/SceneAudioRenderer.h"
#include "timeline/LayerObjectManager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

const Pixel green{0, 1, 0, 1};
const Pixel transparent{0, 0, 0, 0};

// Renders no scene audio itself: the test hands out blocks whose sample k is k on the left, -k on the right.
class HeldSceneAudio : public Render::SceneAudioRenderer {
public:
    void createSceneAudioBlock(const Edit::Scene& scene, uint32_t block, BlockCallback done) override {
        std::lock_guard lock(mutex);
        asked.push_back({scene.id, int32_t(block)});
        pending[block] = std::move(done);
    }
    void deliver(uint32_t rate) {
        std::map<uint32_t, BlockCallback> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(pending);
        }
        for (auto& [block, done] : taken) {
            auto made = std::make_shared<Media::AudioBlockBuffer>();
            made->allocate(rate, 2);
            for (uint32_t i = 0; i < rate; ++i) {
                made->getChannel(0)[i] = float(block * rate + i);
                made->getChannel(1)[i] = -float(block * rate + i);
            }
            done(made);
        }
    }

    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> asked; // guarded by mutex: (scene, block)
    std::map<uint32_t, BlockCallback> pending;      // guarded by mutex

private:
    System::Provider<Render::SceneAudioRenderer> provider_{*this};
};

// Scenes of 64 × 48 that show each other through scene objects, rendered with the media caches.
class SceneLoadTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 48;
        caches.emplace(settings);
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        caches.reset();
        stopServices();
    }

    Edit::Scene& nested(int32_t id) {
        Edit::Scene& made = *edit->project.findOrCreateScene(id);
        made.width = 64;
        made.height = 48;
        return made;
    }

    void place(Edit::Scene& in, int32_t layer, int32_t end, std::shared_ptr<EffectBase> input) {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(in, layer, 0, end);
        object->effects = {std::move(input), std::move(output)};
        in.updateLayerObjects();
    }

    std::shared_ptr<SceneLoad> showScene(Edit::Scene& in, int32_t layer, int32_t id, int32_t end) {
        auto shown = std::make_shared<SceneLoad>();
        shown->scene.value = id;
        place(in, layer, end, shown);
        return shown;
    }

    // A green picture over frames 0 to `end` of the scene, which notes the frames it is asked for.
    void recordingSolid(Edit::Scene& in, int32_t end) {
        auto solid = std::make_shared<TestSupport::SolidInput>();
        solid->color = green;
        solid->onPreInput = [this](Render::RenderObject& render) { sceneFrames.push_back(render.frame); };
        place(in, 1, end, solid);
    }

    std::vector<std::string> warnings() const { return log.of(System::Log::Type::Warn); }

    std::optional<Cache::CacheService> caches;
    std::vector<int32_t> sceneFrames; // written on the render thread, read after the frame
};

// Frame k of a 90-frame scene at 30 fps plays at k / 30 s: the cache rounds rate × time / scale back to
// the scene's frame.
TEST_F(SceneLoadTest, TheObjectsFramesShowTheScenesFramesByTheirTime) {
    struct Case {
        const char* name;
        int32_t rootRate;
        int32_t objectEnd;
        bool loop;
        double speed;
        int32_t frame;
        int32_t sceneFrame;
    };
    const Case cases[] = {
        {"30 fps start", 30, 89, false, 100, 0, 0},      {"30 fps", 30, 89, false, 100, 45, 45},
        {"30 fps last", 30, 89, false, 100, 89, 89},     {"60 fps", 60, 179, false, 100, 90, 45},
        {"60 fps last", 60, 179, false, 100, 178, 89},   {"loop", 30, 199, true, 100, 95, 5},
        {"loop twice", 30, 199, true, 100, 185, 5},      {"reverse", 30, 89, false, -100, 1, 89},
        {"reverse middle", 30, 89, false, -100, 45, 45}, {"reverse last", 30, 89, false, -100, 89, 1},
    };
    Edit::Scene& shown = nested(2);
    recordingSolid(shown, 89);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Edit::ObjectHandle object : std::vector(scene().getLayer(0).objects))
            Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
        scene().videoRate = c.rootRate;
        auto load = showScene(scene(), 0, 2, c.objectEnd);
        load->loop.value = c.loop;
        load->speed.storeValue(c.speed, 0);
        caches->imageCache().clear();
        sceneFrames.clear();
        const std::vector<Pixel> frame = render(c.frame);
        EXPECT_EQ(sceneFrames, std::vector<int32_t>{c.sceneFrame});
        MediaGpu::expectPixel(frame[24 * 64 + 32], green);
    }
}

// Choosing a scene of 90 frames at 30 fps makes the object as long as the scene plays at the root's rate.
TEST_F(SceneLoadTest, ChoosingASceneFitsTheObjectToIt) {
    recordingSolid(nested(2), 89);
    struct Case {
        const char* name;
        int32_t rootRate;
        int32_t id;
        bool fitted;
        int32_t length;
    };
    const Case cases[] = {
        {"30 fps", 30, 2, true, 90},
        {"60 fps", 60, 2, true, 180},
        {"no such scene", 30, 7, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().getLayer(0).objects.clear();
        scene().videoRate = c.rootRate;
        auto load = std::make_shared<SceneLoad>();
        place(scene(), 0, 9, load);
        const Edit::ObjectHandle object = scene().getLayer(0).objects.front();
        load->scene.value = c.id;
        Edit::UpdateSection scope = edit->beginUpdate();
        EffectEventRecord record;
        record.kind = EffectEventRecord::kItemChanged;
        record.scope = &scope;
        record.object = object;
        record.firstEffect = load;
        record.item = &load->scene;
        EXPECT_EQ(load->handleEvent(record), c.fitted);
        scope.end();
        EXPECT_EQ(object->end - object->start + 1, c.length);
    }
}

// The sound of a 3-second scene at 100 samples a second: the object's second k plays the scene's second
// k, and past the scene's end there is none.
TEST_F(SceneLoadTest, TheSceneIsHeardAtThePlayPosition) {
    HeldSceneAudio renderer;
    Edit::Scene& shown = nested(2);
    shown.audioRate = 100;
    recordingSolid(shown, 89);
    auto load = showScene(scene(), 0, 2, 149);
    const Edit::ObjectHandle object = scene().getLayer(0).objects.front();
    struct Case {
        double seconds;
        std::vector<std::pair<int32_t, int32_t>> asked;
        std::vector<float> left;
    };
    const Case cases[] = {{1, {{2, 1}}, {100, 101, 102}}, {2.5, {{2, 2}}, {250, 251, 252}}, {3.5, {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Render::RenderObject render;
        render.scene = &scene();
        render.object = object;
        render.frame = int32_t(std::lround(c.seconds * 30));
        render.time = render.frame;
        render.objectFrames = object->frames();
        render.sampleRate = 100;
        render.samplePosition = std::llround(c.seconds * 100);
        render.sampleCount = 3;
        load->preInputAudio(render);
        EXPECT_EQ(renderer.asked, c.asked);
        renderer.asked.clear();
        renderer.deliver(100);
        const Media::AudioBufferPtr sound = load->inputAudio(render);
        if (c.left.empty()) {
            EXPECT_FALSE(sound);
            continue;
        }
        ASSERT_TRUE(sound);
        for (size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(sound->getChannel(0)[i], c.left[i]);
            EXPECT_EQ(sound->getChannel(1)[i], -c.left[i]);
        }
    }
}

TEST_F(SceneLoadTest, SceneNamesAndSound) {
    Edit::Scene& shown = nested(2);
    shown.name = u"Opening";
    SceneLoad load;
    EXPECT_EQ(load.getDisplayName(), u"シーン");
    load.scene.value = 2;
    EXPECT_EQ(load.getDisplayName(), u"Opening");
    load.scene.value = 3; // no such scene
    EXPECT_EQ(load.getDisplayName(), u"シーン");
    EXPECT_EQ(load.getProperty(0), 1);
    EXPECT_EQ(load.getProperty(1), 0);
    // The information tooltip tells of the scene, and of nothing without one.
    EffectEventRecord tip;
    tip.kind = EffectEventRecord::kToolTip;
    EXPECT_FALSE(load.handleEvent(tip));
    load.scene.value = 2;
    EXPECT_TRUE(load.handleEvent(tip));
    EXPECT_EQ(load.informationText(), shown.getInformationText());
}

// Scenes that show themselves, directly or through another, and a chain of distinct scenes deeper than
// the render thread goes: each frame finishes, and what cannot be rendered shows nothing. The root
// shows scene 1; scene i shows chain[i + 1], the last one chain[0] when the chain is closed.
TEST_F(SceneLoadTest, RecursiveAndTooDeepScenesShowNothingAndFinish) {
    ASSERT_EQ(scene().id, 0);
    struct Case {
        const char* name;
        std::vector<int32_t> chain;
        bool closed;
        int32_t greenIn; // the scene with a green picture above its scene object
        Pixel centre;
        std::string warning;
    };
    std::vector<int32_t> deep;
    for (int32_t id = 1; id <= 20; ++id)
        deep.push_back(id);
    const Case cases[] = {
        {"a scene in itself", {1}, true, 1, green, "recursive scene. index=1 num=2"},
        {"through another", {1, 2}, true, 1, green, "recursive scene. index=1 num=3"},
        // The root and scenes 1 to 15 are in progress when scene 15 asks for scene 16.
        {"twenty deep", deep, false, 20, transparent, "recursive scene. index=16 num=16"},
    };
    showScene(scene(), 0, 1, 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t id = 1; id <= 20; ++id)
            edit->project.deleteScene(id);
        for (size_t i = 0; i < c.chain.size(); ++i) {
            if (i + 1 < c.chain.size())
                showScene(nested(c.chain[i]), 0, c.chain[i + 1], 99);
            else if (c.closed)
                showScene(nested(c.chain[i]), 0, c.chain[0], 99);
        }
        recordingSolid(nested(c.greenIn), 99);
        caches->imageCache().clear();
        log.clear();
        const std::vector<Pixel> frame = render(10);
        MediaGpu::expectPixel(frame[24 * 64 + 32], c.centre);
        EXPECT_EQ(warnings(),
                  std::vector<std::string>{"Render::RenderWorkerBase::RenderSection: " + c.warning});
    }
}

// A scene frame dropped from the cache before the object reads it gives an empty picture at once.
TEST_F(SceneLoadTest, AnEvictedSceneFrameGivesNothingWithoutWaiting) {
    recordingSolid(nested(2), 89);
    showScene(scene(), 0, 2, 89);
    caches->imageCache().setCacheSize(0);
    for (int32_t frame : {10, 10, 11}) {
        SCOPED_TRACE(frame);
        MediaGpu::expectPixel(render(frame)[24 * 64 + 32], transparent);
    }
    caches->imageCache().setCacheSize(16);
    MediaGpu::expectPixel(render(12)[24 * 64 + 32], green);
}

} // namespace
