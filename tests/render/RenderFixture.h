/*
 * Builds 4 by 1 pixel scenes out of small test effects, renders them through a video worker and
 * hands the pixels back. The effects append short strings to one recorder shared by the whole
 * process, and tests compare those strings to learn the order of preparation and drawing. A test
 * places objects first, then queues a frame and waits on its future. Setup clears the recorder and
 * old GPU messages before the worker exists; teardown destroys the worker before it turns the
 * remaining messages into failures.
 */
#pragma once

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "SolidInput.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectItems.h"
#include "render/ControlSources.h"
#include "render/RenderVideoWorker.h"
#include "support/LogCapture.h"
#include "timeline/LayerObjectManager.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Scenes of recording test effects, rendered through a real video render worker on the GPU.
namespace RenderTest {

// What the test effects did: `drawn` on the per-object thread in task order, `prepared` on the render
// thread. Any thread; the mutex guards both lists.
class Recorder {
public:
    void draw(std::string event) { add(drawn_, std::move(event)); }
    void prepare(std::string event) { add(prepared_, std::move(event)); }
    std::vector<std::string> drawn() const { return copy(drawn_); }
    std::vector<std::string> prepared() const { return copy(prepared_); }
    void clear() {
        std::lock_guard lock(mutex_);
        drawn_.clear();
        prepared_.clear();
    }

private:
    // The list comes in as a reference to one of the two members; touching its contents is what
    // needs the lock.
    void add(std::vector<std::string>& list, std::string event) {
        std::lock_guard lock(mutex_);
        list.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so a test can walk it while effects on other threads go
    // on recording.
    std::vector<std::string> copy(const std::vector<std::string>& list) const {
        std::lock_guard lock(mutex_);
        return list;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> drawn_;
    std::vector<std::string> prepared_;
};

// One instance serves every test in the process, so events would carry over from test to test if
// SetUp did not clear it.
inline Recorder& recorder() {
    static Recorder instance;
    return instance;
}

// "-" for none, else the layer counted from 0.
inline std::string layerOf(const std::shared_ptr<Edit::Object>& object) {
    return object ? std::to_string(object->layer) : "-";
}

// Draws the picture over the whole target, premultiplied over, and records where it went.
class OutputBase : public Effect::EffectBase {
public:
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& target,
                     Media::RenderBuffer* image) override {
        // With no camera, a group on layer 0 and no anchor list, layer 2 at frame 10 gives "draw 2
        // frame=10 cam=- grp=0".
        recorder().draw("draw " + std::to_string(render.layer) + " frame=" + std::to_string(render.frame) +
                        " cam=" + layerOf(render.view.camera) + " grp=" + layerOf(render.view.group) +
                        (render.anchors ? " anchors" : ""));
        auto& blend = *(*MediaGpu::shared().blends)[0].createResource();
        MediaGpu::shaders().copy.drawViewToRenderBuffer(target, image->createShaderResourceView(), &blend);
    }
    // Works on a copy, so the context's own view stays as it was. The defaults, z 0 and alpha 1,
    // pass the view through unchanged; a test sets z to move an object in depth.
    Effect::OutputView getOutputView(Render::RenderObject& render) override {
        recorder().prepare("view " + std::to_string(render.object->layer));
        Effect::OutputView view = render.view;
        view.z += z;
        view.alpha *= alpha;
        return view;
    }

    float z = 0.0f;
    float alpha = 1.0f;

protected:
    using EffectBase::EffectBase;
};

// Shares its type word and behaviour with BasicOutput; the two differ in class and name alone.
class StandardOutput : public Effect::BuiltinEffect<StandardOutput, OutputBase> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
};

class BasicOutput : public Effect::BuiltinEffect<BasicOutput, OutputBase> {
public:
    ZELTO_EFFECT_HEAD(u"基本出力", 0x0102, 1, u"テスト")
};

class AudioInput : public Effect::BuiltinEffect<AudioInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")
};

class AudioOutput : public Effect::BuiltinEffect<AudioOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x0202, 2, u"テスト")
};

// Overrides no render method, so it leaves no event in the recorder.
class PassFilter : public Effect::BuiltinEffect<PassFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ぼかし", 0x0103, 1, u"テスト")
};

// A control effect that records its two slots; the hook runs in its pre-input.
class ControlBase : public Effect::EffectBase {
public:
    void preInputVideo(Render::RenderObject& render) override {
        recorder().prepare("pre " + std::to_string(render.object->layer));
        // The event is recorded before the hook runs, so it is already visible to a test while the
        // hook blocks.
        if (onPreInput)
            onPreInput(render);
    }
    void controlVideo(Render::RenderObject& render) override {
        recorder().draw("control " + std::to_string(render.object->layer) +
                        " cam=" + layerOf(render.view.camera) + " grp=" + layerOf(render.view.group) +
                        (render.firstCamera ? " first" : ""));
    }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }

    // Registers itself with the effect's item list, which exists by now because base classes are
    // built before members.
    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
    std::function<void(Render::RenderObject&)> onPreInput;

protected:
    using EffectBase::EffectBase;
};

class GroupControl : public Effect::BuiltinEffect<GroupControl, ControlBase>, public Render::GroupSource {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御", 0x0304, 3, u"テスト")
    Effect::Matrix worldMatrix() const override { return Effect::Matrix::identity(); }
    Effect::Matrix viewProjection() const override { return Effect::Matrix::identity(); }
    int32_t enclosingGroupLayer() const override { return enclosing; }
    void setEnclosingGroupLayer(int32_t layer) override { enclosing = layer; }

    // Stays at -2 until setEnclosingGroupLayer is called or a test writes it, so any other value
    // shows that a layer was assigned.
    int32_t enclosing = -2;
};

// Looks along +z without perspective: an object's depth key is its z.
class CameraControl : public Effect::BuiltinEffect<CameraControl, ControlBase>, public Render::CameraSource {
public:
    ZELTO_EFFECT_HEAD(u"カメラ制御", 0x0404, 4, u"テスト")
    Effect::Matrix viewProjection(const Effect::OutputView&) const override {
        return Effect::Matrix::identity();
    }
    std::array<float, 3> targetPoint(const Effect::OutputView&) const override { return {}; }
    std::array<float, 3> lookDirection(const Effect::OutputView&) const override { return {0, 0, 1}; }
    void setFocusPoint(const Effect::OutputView&, const std::array<float, 3>&) override {}
    void settle(Render::RenderObject& render) override {
        recorder().draw("settle " + std::to_string(render.object->layer));
    }
};

// Moves the layers it governs to a fixed frame.
class TimeControl : public Effect::BuiltinEffect<TimeControl, ControlBase> {
public:
    ZELTO_EFFECT_HEAD(u"時間制御(オブジェクト)", 0x0304, 5, u"テスト")
    void preInputVideo(Render::RenderObject& render) override {
        // The base goes first, so a frame changed by the hook is overwritten by the target below.
        ControlBase::preInputVideo(render);
        // Frame and time are set together; changing one alone would leave the context pointing at
        // two different moments.
        render.frame = target;
        render.time = target;
    }

    int32_t target = 0;
};

class PlainControl : public Effect::BuiltinEffect<PlainControl, ControlBase> {
public:
    ZELTO_EFFECT_HEAD(u"部分フィルタ", 0x0104, 1, u"テスト")
};

// The result of one request, read back in its callback.
struct RenderedFrame {
    int32_t frame = -1;
    bool failed = false;
    std::vector<MediaGpu::Pixel> pixels;
    // The address of the list handed to the callback, which this struct neither copies nor owns.
    const Anchor::AnchorList* anchors = nullptr;
};

class RenderFixture : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MediaGpu::shared();
        // Throws away messages left by earlier work, so that TearDown blames this test only for
        // its own.
        GpuTest::takeMessages();
        recorder().clear();
        scene().width = 4;
        scene().height = 1;
        systemConf.loadMemory("[Config]\nTemporaryImageCacheSize=1000000\n");
        styleConf.loadMemory("[Color]\nClippingObjectMask=0000FF80\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), settings, systemConf,
                                                             styleConf);
    }
    void TearDown() override {
        // The worker was built on *edit, so it must go before the base fixture tears down.
        // Messages from its last work are then in place for the check below.
        worker.reset();
        TimelineFixture::TearDown();
        for (const auto& message : GpuTest::takeMessages())
            ADD_FAILURE() << "validation: " << message;
    }

    // An object over frames 0 to 100 with the given effects, in the current scene unless one is given.
    Edit::ObjectHandle place(int32_t layer, Edit::EffectList effects, bool control = false,
                             Edit::Scene* in = nullptr) {
        Edit::Scene& target = in ? *in : scene();
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(target, layer, 0, 100);
        object->effects = std::move(effects);
        object->isControl = control;
        // Runs after the effects and the control flag are set, so the refresh sees the finished
        // object.
        target.updateLayerObjects();
        return object;
    }

    // A solid picture in the columns [first, last) through the standard output.
    Edit::ObjectHandle solid(int32_t layer, MediaGpu::Pixel color = {1, 1, 1, 1}, uint32_t first = 0,
                             uint32_t last = 0xFFFFFFFF, Edit::Scene* in = nullptr) {
        auto input = std::make_shared<TestSupport::SolidInput>();
        input->color = color;
        // The range is half open: first 1 and last 3 fill columns 1 and 2. The default last covers
        // any width.
        input->first = first;
        input->last = last;
        // inputOf and outputOf rely on this order, input at 0 and output at 1.
        return place(layer, {input, std::make_shared<StandardOutput>()}, false, in);
    }

    // The cast is unchecked, so this fits only objects whose first effect is a SolidInput, as
    // solid() makes them.
    static TestSupport::SolidInput& inputOf(const Edit::ObjectHandle& object) {
        return static_cast<TestSupport::SolidInput&>(*object->effects.at(0));
    }
    static OutputBase& outputOf(const Edit::ObjectHandle& object) {
        return static_cast<OutputBase&>(*object->effects.at(1));
    }

    // The returned pointer and the placed object share one effect, so a test can still change the
    // control after placing it.
    template <typename Control> std::shared_ptr<Control> control(int32_t layer, int32_t range) {
        auto effect = std::make_shared<Control>();
        effect->range.value = range;
        place(layer, {effect}, true);
        return effect;
    }

    // Queues a request whose callback reads the frame back; the future is ready after the callback.
    std::future<RenderedFrame> request(Render::RenderTaskType kind, int32_t frame) {
        // The shared pointer keeps the promise alive after this method returns and lets the
        // callback be copied, which a bare promise would prevent.
        auto promise = std::make_shared<std::promise<RenderedFrame>>();
        auto future = promise->get_future();
        worker->requestRenderingFrame(
            kind, frame,
            [promise](int32_t f, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors, bool failed) {
                // The pixels are read inside the callback, since the buffer is only lent to it by
                // reference.
                promise->set_value({f, failed, MediaGpu::read(buffer), &anchors});
            });
        return future;
    }

    // Blocks until the callback has run. The default frame 10 lies within the frames 0 to 100 that
    // place() gives its objects.
    RenderedFrame render(Render::RenderTaskType kind = Render::RenderTaskType::Export, int32_t frame = 10) {
        return request(kind, frame).get();
    }

    // Outlives the worker's threads, which log after their callbacks.
    TestSupport::LogCapture log;
    System::IniFile settings;
    System::IniFile systemConf;
    System::IniFile styleConf;
    // Declared after the log and the settings, so it is also destroyed before them if TearDown has
    // not reset it.
    std::unique_ptr<Render::RenderVideoWorker> worker;
};

} // namespace RenderTest
