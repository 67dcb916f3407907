/*
 * Checks pasting a list of copied objects into the current scene: measuring the list, finding a
 * free place, and creating new objects there. calcObjectListRange fills the list's extent and its
 * span per layer, and a paste moves the whole block by one common offset until it fits. The list
 * keeps its own objects, so it can be pasted again, with new groups and a separate undo step for
 * the second paste.
 */
#include "timeline/ObjectList.h"

#include "TimelineFixture.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {

class ObjectListTest : public TestSupport::TimelineFixture {
protected:
    // A list of copies of new objects made on a scratch scene.
    ObjectList listOf(std::initializer_list<std::tuple<int32_t, int32_t, int32_t>> ranges) {
        // The list receives clones, so it can be returned although this local scene and its
        // originals end here.
        Scene scratch(99, 0);
        ObjectList list;
        for (const auto& [layer, start, end] : ranges)
            Object::clone(list,
                          LayerObjectManager::createObject(scratch, u"画像ファイル", layer, start, end));
        scratch.clearLayers();
        return list;
    }
    std::vector<std::pair<int32_t, int32_t>> rangesOn(int32_t layer) {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (const auto& object : scene().getLayer(layer).objects)
            ranges.emplace_back(object->start, object->end);
        return ranges;
    }
};

TEST_F(ObjectListTest, ExtentOfAList) {
    ObjectList list = listOf({{2, 100, 120}, {3, 130, 150}, {2, 140, 145}});
    LayerObjectManager::calcObjectListRange(list);
    EXPECT_EQ(list.topLayer, 2);
    EXPECT_EQ(list.bottomLayer, 3);
    EXPECT_EQ(list.firstFrame, 100);
    EXPECT_EQ(list.lastFrame, 150);
    // A layer's span runs from its first start to its last end, gaps included: 100 to 120 and 140
    // to 145 give 100 to 145.
    EXPECT_EQ(list.spans.at(2).first, 100);
    EXPECT_EQ(list.spans.at(2).last, 145);
    ObjectList empty;
    LayerObjectManager::calcObjectListRange(empty);
    EXPECT_TRUE(empty.spans.empty());
}

TEST_F(ObjectListTest, PasteKeepsTheShapeOfTheBlock) {
    ObjectList list = listOf({{2, 100, 150}, {3, 110, 120}});
    // The block's corner, layer 2 at frame 100, lands on layer 0 at frame 10. Both copies
    // therefore shift by -2 layers and -90 frames, and 110 to 120 becomes 20 to 30.
    LayerObjectManager::pasteObjectList(list, 0, 10, false);
    EXPECT_EQ(rangesOn(0), (std::vector<std::pair<int32_t, int32_t>>{{10, 60}}));
    EXPECT_EQ(rangesOn(1), (std::vector<std::pair<int32_t, int32_t>>{{20, 30}}));
    EXPECT_EQ(list.objects.size(), 2u);
    EXPECT_NE(scene().getLayer(0).objects.front(), list.objects.front());
}

TEST_F(ObjectListTest, PasteMovesBehindTheObjectItMeets) {
    make(u"画像ファイル", 0, 0, 19);
    make(u"画像ファイル", 0, 40, 100);
    ObjectList list = listOf({{5, 0, 49}});
    // The 50-frame copy meets 0 to 19 and tries 20 to 69, which meets the object at 40, so it ends
    // up at 101 to 150. On layer 1 the next object starts at 90, and 20 to 69 is free.
    LayerObjectManager::pasteObjectList(list, 0, 10, false);
    EXPECT_EQ(rangesOn(0).back(), (std::pair<int32_t, int32_t>{101, 150}));

    make(u"画像ファイル", 1, 0, 19);
    make(u"画像ファイル", 1, 90, 100);
    ObjectList second = listOf({{5, 0, 49}});
    LayerObjectManager::pasteObjectList(second, 1, 10, false);
    EXPECT_EQ(rangesOn(1)[1], (std::pair<int32_t, int32_t>{20, 69}));
}

TEST_F(ObjectListTest, PasteBehindAnObjectAtTheEndOfTheFrameRangeEnds) {
    make(u"画像ファイル", 0, 2000000000, INT32_MAX);
    ObjectList list = listOf({{0, 0, 99}});
    // No frame is left behind an object that ends at INT32_MAX. The search has to stop anyway, and
    // no range may wrap round to an end before its start.
    LayerObjectManager::pasteObjectList(list, 0, 2000000000, false);
    ASSERT_EQ(scene().getLayer(0).objects.size(), 2u);
    for (const auto& object : scene().getLayer(0).objects)
        EXPECT_LE(object->start, object->end);
}

TEST_F(ObjectListTest, GapsBetweenCopiesCountAsOccupied) {
    make(u"画像ファイル", 0, 115, 120);
    ObjectList list = listOf({{0, 0, 9}, {0, 30, 39}});
    // At frame 100 the copies would take 100 to 109 and 130 to 139, missing the object at 115.
    // Their span of 100 to 139 does meet it, so the block starts at 121 and keeps its gap.
    LayerObjectManager::pasteObjectList(list, 0, 100, false);
    EXPECT_EQ(rangesOn(0), (std::vector<std::pair<int32_t, int32_t>>{{115, 120}, {121, 130}, {151, 160}}));
}

TEST_F(ObjectListTest, FittingByLayers) {
    make(u"画像ファイル", 0, 0, 9);
    make(u"画像ファイル", 1, 0, 9);
    ObjectList list = listOf({{0, 0, 9}});
    // canPlaceObjectList works on the measured extent, so the range is calculated first. dl
    // carries the layer offset between calls: layers 0 and 1 are occupied, and after two refusals
    // the offset of 2 fits.
    LayerObjectManager::calcObjectListRange(list);
    int32_t dl = 0;
    EXPECT_FALSE(LayerObjectManager::canPlaceObjectList(list, 0, dl));
    EXPECT_FALSE(LayerObjectManager::canPlaceObjectList(list, 0, dl));
    EXPECT_TRUE(LayerObjectManager::canPlaceObjectList(list, 0, dl));
    EXPECT_EQ(dl, 2);
}

TEST_F(ObjectListTest, EveryPasteMakesNewGroupsAndOneUndoStep) {
    Scene scratch(99, 0);
    auto a = LayerObjectManager::createObject(scratch, u"画像ファイル", 0, 0, 9);
    auto b = LayerObjectManager::createObject(scratch, u"画像ファイル", 1, 0, 9);
    auto group = std::make_shared<Group>();
    a->setGroup(group);
    b->setGroup(group);
    ObjectList list;
    Object::clone(list, a);
    Object::clone(list, b);
    // Cloning a grouped object does not add the clone to the original's group.
    EXPECT_EQ(group->members.size(), 2u);
    LayerObjectManager::pasteObjectList(list, 0, 0, false);
    LayerObjectManager::pasteObjectList(list, 0, 0, false);
    const auto& first = scene().getLayer(0).objects;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->getGroup(), scene().getLayer(1).objects[0]->getGroup());
    EXPECT_NE(first[0]->getGroup(), first[1]->getGroup());
    EXPECT_NE(first[0]->getGroup(), group);
    EXPECT_EQ(scene().undoHistory.steps.size(), 2u);
    undo->undo();
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
}

TEST_F(ObjectListTest, FocusFirstTakesTheFirstObjectOfTheList) {
    ObjectHandle focused;
    events->focusObjectListeners.add(this, [&](const ObjectHandle& object) { focused = object; });
    // First means list order, not position: the object on layer 3 takes the focus although the
    // other one lies higher and starts earlier.
    ObjectList list = listOf({{3, 50, 60}, {0, 0, 9}});
    LayerObjectManager::pasteObjectList(list, 0, 0, true);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->layer, 3);
    EXPECT_EQ(scene().focusObject, focused);
}

} // namespace
