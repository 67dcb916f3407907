/*
 * Checks how layer objects keep valid frame ranges and section points when they are resized, moved
 * or laid out again. Objects go onto the fixture's scene, are changed through LayerObjectManager,
 * and are then read back through their handles or the scene's layers. Ends are inclusive, so 0 to
 * 99 is 100 frames, and section points are offsets from the object's start. The layer lists,
 * lastUsedLayer and lastFrame are brought up to date by updateLayerObjects, which is why the add
 * helper ends with it.
 */
#include "TimelineFixture.h"

#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectOf;

namespace {

class LayoutTest : public TestSupport::TimelineFixture {
protected:
    ObjectHandle add(int32_t layer, int32_t start, int32_t end, std::vector<int32_t> sections = {}) {
        ObjectHandle object = LayerObjectManager::addObject(scene(), layer, start, end);
        object->sections = std::move(sections);
        scene().updateLayerObjects();
        return object;
    }
};

// Halving 100 frames to 50 turns both 25-frame gaps into 12, dropping the half, so the second
// point lands on 24 and not on 25.
TEST_F(LayoutTest, ChangeObjectLengthRescalesSectionPoints) {
    auto object = add(0, 0, 99, {25, 50});
    LayerObjectManager::changeObjectLength(scene(), object, 50);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{12, 24}));
    EXPECT_EQ(object->end, 49);

    // A request for one frame still leaves two, 10 to 11.
    auto small = add(1, 10, 19);
    LayerObjectManager::changeObjectLength(scene(), small, 1);
    EXPECT_EQ(small->end, 11);
}

TEST_F(LayoutTest, LengthsStopAtTheNeighbour) {
    auto object = add(0, 0, 9);
    add(0, 20, 30);
    LayerObjectManager::changeObjectLength(scene(), object, 30);
    EXPECT_EQ(object->end, 19);

    auto grow = add(1, 0, 9);
    add(1, 15, 30);
    LayerObjectManager::setObjectLength(scene(), grow, 30, false);
    EXPECT_EQ(grow->end, 14);
    // With the last argument true the end stays and the start moves. Length 30 from end 59 would
    // start at 30, so it stops at 41, behind the neighbour; length 5 fits and gives 59 - 5 + 1 =
    // 55.
    auto back = add(2, 50, 59);
    add(2, 0, 40);
    LayerObjectManager::setObjectLength(scene(), back, 30, true);
    EXPECT_EQ(back->start, 41);
    LayerObjectManager::setObjectLength(scene(), back, 5, true);
    EXPECT_EQ(back->start, 55);

    // setObjectLength leaves an object with section points unchanged, even though nothing follows
    // it on this layer.
    auto withPoint = add(3, 0, 9, {5});
    LayerObjectManager::setObjectLength(scene(), withPoint, 30, false);
    EXPECT_EQ(withPoint->end, 9);
}

TEST_F(LayoutTest, ChangeSectionLengthShiftsWhatFollows) {
    auto object = add(0, 0, 40, {10, 20});
    LayerObjectManager::changeSectionLength(scene(), object, 0, 5);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{5, 15}));
    EXPECT_EQ(object->end, 35);

    // Section 1 is asked to grow from 10 to 30 frames, but only 4 are free between the end at 40
    // and the neighbour at 45. The second point and the end both move by 4; the first point, where
    // the section starts, stays.
    auto limited = add(1, 0, 40, {10, 20});
    add(1, 45, 50);
    LayerObjectManager::changeSectionLength(scene(), limited, 1, 30);
    EXPECT_EQ(limited->sections, (std::vector<int32_t>{10, 24}));
    EXPECT_EQ(limited->end, 44);
}

TEST_F(LayoutTest, LengthsStopAtTheEndOfTheFrameRange) {
    constexpr int32_t kLast = INT32_MAX;
    // Start plus length does not fit in int32_t here, so the end is held at INT32_MAX. The point
    // still scales up but has to stay before the end, and the check adds in int64_t so that it
    // cannot overflow itself.
    auto object = add(0, 2000000000, 2000000009, {5});
    LayerObjectManager::changeObjectLength(scene(), object, 2000000000);
    EXPECT_EQ(object->end, kLast);
    EXPECT_EQ(object->sections.size(), 1u);
    EXPECT_GT(object->sections[0], 5);
    EXPECT_LT(object->start + int64_t(object->sections[0]), int64_t(kLast));

    auto plain = add(1, 2000000000, 2000000009);
    LayerObjectManager::setObjectLength(scene(), plain, 2000000000, false);
    EXPECT_EQ(plain->end, kLast);
    LayerObjectManager::setObjectLength(scene(), plain, 2000000000, true);
    EXPECT_EQ(plain->start, kLast - 1999999999);

    auto sectioned = add(2, 2000000000, 2000000040, {10, 20});
    LayerObjectManager::changeSectionLength(scene(), sectioned, 1, 2000000000);
    EXPECT_EQ(sectioned->end, kLast);
    EXPECT_EQ(sectioned->sections[0], 10);
}

TEST_F(LayoutTest, MovedObjectLeavesItsOldSlotAtTheRelayout) {
    auto a = add(2, 0, 9);
    add(5, 50, 60);
    LayerObjectManager::moveObjectToLayer(scene(), a, 5);
    // Until the relayout the object is listed on both layers: the move adds it to layer 5 without
    // taking it out of layer 2.
    EXPECT_EQ(scene().getLayer(2).objects.size(), 1u);
    EXPECT_EQ(scene().getLayer(5).objects.size(), 2u);
    scene().updateLayerObjects();
    EXPECT_TRUE(scene().getLayer(2).objects.empty());
    ASSERT_EQ(scene().getLayer(5).objects.size(), 2u);
    EXPECT_EQ(scene().getLayer(5).objects.front(), a);
    EXPECT_EQ(scene().lastUsedLayer, 5);
    EXPECT_EQ(scene().lastFrame, 60);
    EXPECT_THROW(LayerObjectManager::moveObjectToLayer(scene(), a, -1), std::runtime_error);
}

TEST_F(LayoutTest, RelayoutOfAnEmptySceneAndIdempotence) {
    scene().updateLayerObjects();
    EXPECT_EQ(scene().lastUsedLayer, 0);
    EXPECT_EQ(scene().lastFrame, 0);
    add(3, 10, 20);
    scene().updateLayerObjects();
    scene().updateLayerObjects();
    EXPECT_EQ(scene().lastUsedLayer, 3);
    EXPECT_EQ(scene().lastFrame, 20);
}

TEST_F(LayoutTest, ControlRanges) {
    auto group = make(u"グループ制御", 1, 10, 20);
    auto limited = make(u"グループ制御", 2, 30, 40);
    effectOf(*limited, 0).range.value = 2;
    scene().getLayer(2).needControlList = true;
    scene().updateLayerObjects();
    ASSERT_EQ(scene().getLayer(1).controls.size(), 1u);
    EXPECT_EQ(scene().getLayer(1).controls[0].layerCount, 1000000);

    std::vector<std::tuple<int32_t, int32_t, bool>> seen;
    const auto collect = [&](int32_t s, int32_t e, bool last) { seen.emplace_back(s, e, last); };
    scene().forEachControlRange(4, 0, 100, collect);
    EXPECT_EQ(seen, (std::vector<std::tuple<int32_t, int32_t, bool>>{{10, 20, false}, {30, 40, true}}));
    seen.clear();
    scene().forEachControlRange(50, 21, 29, collect);
    EXPECT_TRUE(seen.empty());
    // A control does not act on its own layer, so layer 1 sees neither its own control nor the one
    // on layer 2.
    scene().forEachControlRange(1, 0, 100, collect);
    EXPECT_TRUE(seen.empty());
}

TEST_F(LayoutTest, CreateObjectFailureTakesTheObjectBack) {
    EXPECT_THROW(LayerObjectManager::createObject(scene(), u"存在しない", 3, 0, 9), std::runtime_error);
    EXPECT_TRUE(scene().getLayer(3).objects.empty());
    auto object = make(u"画像ファイル", 0, 0, 9);
    EXPECT_EQ(object->effects.size(), 2u);
    EXPECT_FALSE(object->isControl);
}

} // namespace
