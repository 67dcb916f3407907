/*
 * Checks the point that a layer-number item aims at. The tests put objects with known positions on
 * timeline layers, store a layer number per section boundary in the item, and ask for the target
 * point at a frame of a camera object. The item counts layers from 1, whereas make and getLayer
 * count from 0.
 */
#include "../timeline/TimelineFixture.h"
#include "render/EffectItemLayerObject.h"
#include "render/RenderObject.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Edit;
using TestSupport::effectOf;

namespace {

// A timeline effect that places its object at (X, -X, 2X).
class PlacedEffect : public TestSupport::TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<PlacedEffect>(name(), typeWord(), usage());
    }
    // One stored x gives three different coordinates, so swapped axes would show: 100 gives (100,
    // -100, 200).
    Effect::OutputView getOutputView(Render::RenderObject& render) override {
        Effect::OutputView view;
        view.x = static_cast<float>(x.getValue(render));
        view.y = -view.x;
        view.z = 2 * view.x;
        return view;
    }
};

class TargetLayerTest : public TestSupport::TimelineFixture {
protected:
    TargetLayerTest()
        : TimelineFixture([](const TestSupport::EffectRow& row) {
              return std::make_shared<PlacedEffect>(row.name, row.type, row.usage);
          }) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        camera = make(u"カメラ制御", 0, 0, 100);
        target.setMovement(registry->findMovement(u"直線移動"));
    }

    // An object on a layer counted from 1, placed at x.
    ObjectHandle placeAt(const char16_t* effect, int32_t layer, float x) {
        ObjectHandle object = make(effect, layer - 1, 0, 100);
        effectOf(*object, 1).x.storeValue(x, 0);
        return object;
    }

    std::array<float, 3> pointAt(int32_t frame) {
        Render::RenderObject render;
        render.scene = &scene();
        render.object = camera;
        render.frame = frame;
        render.time = frame;
        // getSectionPosition is given these frames, so they are filled in first.
        render.objectFrames = camera->frames();
        Effect::getSectionPosition(render.section, render.objectFrames, frame, frame);
        return target.getTargetPoint(render);
    }

    ObjectHandle camera;
    // Declared before the target, which is constructed with it.
    Effect::ItemList items;
    Effect::EffectItemLayerObject target{items, 0.0, 0.0, 1000.0, 1.0};
};

TEST_F(TargetLayerTest, GlidesBetweenTheObjectsNamedPerBoundary) {
    placeAt(u"画像ファイル", 2, 100.0f);
    placeAt(u"画像ファイル", 5, 300.0f);
    target.values = {2, 5};
    EXPECT_EQ(pointAt(0), (std::array<float, 3>{100.0f, -100.0f, 200.0f}));
    EXPECT_EQ(pointAt(100), (std::array<float, 3>{300.0f, -300.0f, 600.0f}));
    // Positions are blended, not layer numbers: halfway, x is 100 + (300 - 100) × 0.5 = 200.
    EXPECT_EQ(pointAt(50), (std::array<float, 3>{200.0f, -200.0f, 400.0f}));
}

TEST_F(TargetLayerTest, PositionsAreKeptInHundredths) {
    placeAt(u"画像ファイル", 2, 12.345f);
    target.values = {2, 2};
    EXPECT_FLOAT_EQ(pointAt(10)[0], 12.35f);
}

TEST_F(TargetLayerTest, MissingTargetsAimAtTheOrigin) {
    placeAt(u"画像ファイル", 2, 50.0f);
    auto hidden = placeAt(u"画像ファイル", 3, 50.0f);
    scene().getLayer(2).layer->hide = true;
    auto disabled = placeAt(u"画像ファイル", 4, 50.0f);
    disabled->effects.front()->disabled = true;
    placeAt(u"音声ファイル", 5, 50.0f);
    make(u"グループ制御", 5, 0, 100);
    const std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
    // Layer 0 names none, 3 is hidden, 4 has its first effect disabled, 5 holds sound, 6 a group
    // control, and 7 and 40 hold nothing.
    for (int32_t layer : {0, 3, 4, 5, 6, 7, 40}) {
        target.values = {layer, layer};
        EXPECT_EQ(pointAt(10), origin) << layer;
    }
    // The plain object on layer 2 is found, so the origins above come from the state of each
    // target and not from the setup.
    target.values = {2, 2};
    EXPECT_NE(pointAt(10), origin);
}

TEST_F(TargetLayerTest, CloneIsAPlainNumberItem) {
    target.values = {3, 4};
    const auto copy = target.clone();
    EXPECT_EQ(typeid(*copy), typeid(Effect::EffectItemNumber));
    EXPECT_TRUE(copy->equals(target));
    EXPECT_EQ(target.name(), u"目標レイヤー");
    // The target is the one entry; its copy did not join the list.
    EXPECT_EQ(items.size(), 1u);
}

} // namespace
