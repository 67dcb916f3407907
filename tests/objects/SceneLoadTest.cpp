#include "objects/SceneLoad.h"

#include "../render/SolidInput.h"
#include "ObjectSceneFixture.h"
#include "filters/DeformationFilters.h"
#include "filters/MaskFilter.h"
#include "media/AudioBuffer.h"
#include "media/CacheBuffers.h"
#include "objects/OutputEffects.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/SceneAudioRenderer.h"
#include "timeline/LayerObjectManager.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

const Pixel green{0, 1, 0, 1};
const Pixel red{1, 0, 0, 1};
const Pixel blue{0, 0, 1, 1};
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

// Scenes that show or mask each other, rendered on one lane or on several at once, where two lanes may
// each render one scene of the cycle and wait for the other's.
class SceneCycleTest : public SceneLoadTest {
protected:
    static constexpr int32_t Frames = 16;
    static constexpr auto Deadline = std::chrono::seconds(20);

    // A worker of that many frame lanes, with settings of its own that it writes back to when it goes.
    void useLanes(int32_t lanes) {
        stopWorker();
        laneSettings = std::make_unique<System::IniFile>();
        laneSettings->loadMemory("[Render.video]\nFrameThreads=" + std::to_string(lanes) + "\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), *laneSettings,
                                                             systemConf, styleConf);
        ASSERT_EQ(worker->frameThreads(), uint32_t(lanes));
    }

    // An object of columns [first, first + 4) in that colour, through the filters.
    std::shared_ptr<TestSupport::SolidInput> solidAt(Edit::Scene& in, int32_t layer, Pixel color,
                                                     uint32_t first,
                                                     std::vector<std::shared_ptr<EffectBase>> filters = {}) {
        auto solid = std::make_shared<TestSupport::SolidInput>();
        solid->color = color;
        solid->first = first;
        solid->last = first + 4;
        filters.insert(filters.begin(), solid);
        objectAt(in, layer, 0, std::move(filters));
        return solid;
    }
    // The root shows its scenes at half speed, so that two frames in a row ask for one frame of each;
    // the scenes show each other at full speed, so that a cycle comes back to the very frame it left.
    void showAt(Edit::Scene& in, int32_t layer, int32_t id, double x) {
        auto shown = std::make_shared<SceneLoad>();
        shown->scene.value = id;
        shown->speed.storeValue(in.id == scene().id ? 50 : 100, 0);
        objectAt(in, layer, x, {shown});
    }
    // A mask or displacement filter whose mask or map is the frame of scene `id`.
    template <typename Filter> std::shared_ptr<Filter> maskedBy(int32_t id) {
        auto filter = std::make_shared<Filter>();
        filter->createCommonResource();
        auto& item = [&]() -> EffectItemMaskSelect& {
            if constexpr (std::is_same_v<Filter, MaskFilter>)
                return filter->mask;
            else
                return filter->map;
        }();
        item.figure = -1;
        item.scene = id;
        return filter;
    }

    // Frames 0 to Frames - 1 requested at once; nothing when they did not all finish by the deadline, and
    // then the cache's waits are released so that the worker can stop.
    std::optional<std::vector<std::vector<Pixel>>> renderAll() {
        std::vector<std::future<std::vector<Pixel>>> futures;
        for (int32_t frame = 0; frame < Frames; ++frame) {
            auto done = std::make_shared<std::promise<std::vector<Pixel>>>();
            futures.push_back(done->get_future());
            worker->requestRenderingFrame(
                Render::RenderTaskType::Export, frame,
                [done](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                    EXPECT_FALSE(failed);
                    done->set_value(MediaGpu::read(buffer));
                });
        }
        const auto deadline = std::chrono::steady_clock::now() + Deadline;
        bool finished = true;
        for (auto& future : futures)
            finished = finished && future.wait_until(deadline) == std::future_status::ready;
        if (!finished)
            caches->imageCache().cache().stop();
        std::vector<std::vector<Pixel>> frames;
        for (auto& future : futures)
            frames.push_back(future.get());
        if (!finished)
            return std::nullopt;
        return frames;
    }

    std::unique_ptr<System::IniFile> laneSettings; // outlives the worker: the tear-down stops it first

private:
    void objectAt(Edit::Scene& in, int32_t layer, double x,
                  std::vector<std::shared_ptr<EffectBase>> effects) {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        output->x.storeValue(x, 0);
        effects.push_back(output);
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(in, layer, 0, 99);
        object->effects = std::move(effects);
        in.updateLayerObjects();
    }
};

// Every frame finishes, each cycle is cut once with a recursion warning, and where it is cut the picture
// is the guard's transparent one: no lane waits for a frame that waits for it.
TEST_F(SceneCycleTest, ScenesThatShowOrMaskEachOtherFinishOnAnyLanes) {
    using Probes = std::vector<std::pair<int32_t, Pixel>>; // column of row 24, colour
    struct Case {
        const char* name;
        std::function<void()> build;
        Probes probes;
    };
    const Case cases[] = {
        // The root shows scene 1 at 0 and scene 2 at 32; 1 shows 2 at 8 and 2 shows 1 at 16. Scene 1
        // within 2 within 1 (column 24) and 2 within 1 within 2 (column 56) are cut wherever the cycle is.
        {"scene objects",
         [&] {
             showAt(scene(), 0, 1, 0);
             showAt(scene(), 1, 2, 32);
             // Slow, so that another lane takes scene 2 before this one reaches it.
             solidAt(nested(1), 0, green, 0)->onPreInput = [](Render::RenderObject&) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             };
             showAt(nested(1), 1, 2, 8);
             solidAt(nested(2), 0, blue, 0);
             showAt(nested(2), 1, 1, 16);
         },
         {{1, green}, {25, transparent}, {33, blue}, {57, transparent}}},
        // Scene 1 masks its red columns with scene 2, which masks its own with scene 1: 2 gets the guard's
        // transparent mask, so its frame and with it 1's red are transparent.
        {"masks",
         [&] {
             showAt(scene(), 0, 1, 0);
             solidAt(nested(1), 0, green, 0);
             solidAt(nested(1), 1, red, 16, {maskedBy<MaskFilter>(2)});
             solidAt(nested(2), 0, red, 16, {maskedBy<MaskFilter>(1)});
         },
         {{1, green}, {17, transparent}}},
        // As above, scene 1 through a displacement map of scene 2.
        {"displacement map",
         [&] {
             showAt(scene(), 0, 1, 0);
             solidAt(nested(1), 0, green, 0);
             solidAt(nested(1), 1, red, 16, {maskedBy<DisplacementFilter>(2)});
             solidAt(nested(2), 0, red, 16, {maskedBy<MaskFilter>(1)});
         },
         {{1, green}}},
    };
    for (const int32_t lanes : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", lanes " + std::to_string(lanes));
            useLanes(lanes);
            scene().clearLayers();
            edit->project.deleteScene(1);
            edit->project.deleteScene(2);
            c.build();
            caches->imageCache().clear();
            log.clear();
            const auto frames = renderAll();
            ASSERT_TRUE(frames) << "frames still rendering after the deadline";
            for (int32_t frame = 0; frame < Frames; ++frame)
                for (const auto& [column, expected] : c.probes) {
                    SCOPED_TRACE("frame " + std::to_string(frame) + " column " + std::to_string(column));
                    MediaGpu::expectPixel((*frames)[size_t(frame)][24 * 64 + size_t(column)], expected);
                }
            // One cut per frame of the shown scene: root frames 2m - 1 and 2m share frame m.
            const std::vector<std::string> warned = warnings();
            EXPECT_EQ(warned.size(), size_t(Frames / 2 + 1)) << ::testing::PrintToString(warned);
            for (const std::string& warning : warned)
                EXPECT_EQ(
                    warning.rfind("Render::RenderWorkerBase::RenderSection: recursive scene. index=", 0), 0u)
                    << warning;
        }
    }
}

} // namespace
