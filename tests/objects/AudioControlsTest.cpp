#include "../timeline/TimelineFixture.h"
#include "effect/BuiltinEffect.h"
#include "effect/MovementLookup.h"
#include "objects/GroupControl.h"
#include "objects/OutputEffects.h"
#include "objects/TimeControl.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "timeline/LayerObjectManager.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The built-in group audio and time controls as the audio render worker runs them.
namespace {

using namespace Effect;

// Counts the object's samples, so a mixed sample tells which sample of the object it came from.
class RampInput : public BuiltinEffect<RampInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, 1);
        for (uint32_t i = 0; i < render.sampleCount; ++i)
            sound->getChannel(0)[i] = static_cast<float>(render.samplePosition + i);
        return sound;
    }
};

class AudioControlsTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        scene().videoRate = 30;
        scene().audioRate = 48000;
        worker = std::make_unique<Render::RenderAudioWorker>(*edit);
    }
    void TearDown() override {
        worker.reset();
        TimelineFixture::TearDown();
    }

    void place(int32_t layer, Edit::EffectList effects, bool control) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 100);
        object->effects = std::move(effects);
        object->isControl = control;
        scene().updateLayerObjects();
    }
    std::shared_ptr<AudioOutput> ramp(int32_t layer) {
        auto output = std::make_shared<AudioOutput>();
        place(layer, {std::make_shared<RampInput>(), output}, false);
        return output;
    }

    // Left and right of the frame's block.
    std::pair<std::vector<float>, std::vector<float>> render(int32_t frame) {
        std::promise<std::pair<std::vector<float>, std::vector<float>>> promise;
        worker->requestRenderingAudio(
            Render::RenderTaskType::Export, frame, [&promise](int32_t, Media::AudioBuffer& block) {
                const float* left = block.getChannel(0);
                const float* right = block.getChannel(1);
                promise.set_value({{left, left + block.samples()}, {right, right + block.samples()}});
            });
        return promise.get_future().get();
    }

    std::unique_ptr<Render::RenderAudioWorker> worker;
};

TEST_F(AudioControlsTest, NestedGroupsAndATimeControlShapeTheMix) {
    // Layer 0 doubles everything below; layer 1, inside it, halves and pans half right: left 0.5, right 1.
    auto outer = std::make_shared<GroupAudioControl>();
    outer->volume.storeValue(200, 0);
    place(0, {outer}, true);
    auto inner = std::make_shared<GroupAudioControl>();
    inner->volume.storeValue(50, 0);
    inner->pan.storeValue(50, 0);
    place(1, {inner}, true);
    ramp(2);
    // Layer 3 holds layer 4 at its middle, frame 50, at any frame of the scene; layer 4 plays left only.
    auto time = std::make_shared<TimeControl>();
    time->layers.value = 1;
    time->position.setMovement(MovementLookup::current().defaultMovement());
    time->position.values.resize(1);
    time->position.storeValue(50, 0);
    place(3, {time}, true);
    ramp(4)->pan.storeValue(-100, 0);

    const auto [left, right] = render(10);

    EXPECT_EQ(outer->enclosingGroupLayer(), -1);
    EXPECT_EQ(inner->enclosingGroupLayer(), 0);
    ASSERT_EQ(left.size(), 1600u);
    for (uint32_t i = 0; i < 1600; ++i) {
        SCOPED_TRACE(i);
        const auto now = static_cast<float>(16000 + i);  // frame 10
        const auto held = static_cast<float>(80000 + i); // frame 50
        // Layer 4 is inside both groups too: its left gain 1 becomes 0.5.
        ASSERT_EQ(left[i], 0.5f * now + 0.5f * held);
        ASSERT_EQ(right[i], 1.0f * now);
    }
}

} // namespace
