/*
 * Checks a single object and what it is built from: section points, splitting, effects, groups and
 * the layer slot that holds it. The section and slot tests use bare objects without effects or a
 * scene; tests that need parameter values or object types create theirs through the fixture.
 * Section points and the values of a moving parameter depend on each other, so adding a point,
 * deleting one or splitting the object has to change both together. Splitting fills two objects
 * supplied by the caller and shares no effects with the source.
 */
#include "timeline/Object.h"

#include "TimelineFixture.h"

#include <gtest/gtest.h>

using Edit::Object;
using TestSupport::effectNames;
using TestSupport::effectOf;

namespace {

class ObjectTest : public TestSupport::TimelineFixture {};

// The object is not on a scene and has no effects; sections are offsets from start.
Edit::ObjectHandle plain(int32_t start, int32_t end, std::vector<int32_t> sections) {
    Edit::ObjectHandle object = Object::create(0, start, end);
    object->sections = std::move(sections);
    return object;
}

TEST(ObjectSections, PointsAndSectionIndexes) {
    const auto object = plain(10, 30, {5, 12});
    // Point 0 is the start, the last point is the end frame, and those between are start plus
    // offset: 10 + 5 = 15 and 10 + 12 = 22.
    EXPECT_EQ(object->point(0), 10);
    EXPECT_EQ(object->point(1), 15);
    EXPECT_EQ(object->point(2), 22);
    EXPECT_EQ(object->point(3), 30);
    // A point belongs to the section it opens, so 14 is still in section 0 and 15 is in section 1.
    EXPECT_EQ(object->getSectionIndex(14), 0);
    EXPECT_EQ(object->getSectionIndex(15), 1);
    EXPECT_EQ(object->getSectionIndex(30), 2);
    EXPECT_TRUE(object->canCreateSection(16));
    EXPECT_TRUE(object->canCreateSection(29));
    for (int32_t frame : {10, 15, 22, 30})
        EXPECT_FALSE(object->canCreateSection(frame)) << frame;
}

TEST(ObjectSections, PointGoesToTheNextSectionWithRoom) {
    const auto object = plain(10, 30, {1});
    // The first section runs from 10 to 11 and has no frame between its points. The new point
    // therefore goes into the next section, at frame 12, which is offset 2.
    object->createSection(10, nullptr);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{1, 2}));

    // Two frames leave nothing between start and end, and a single frame is left unchanged without
    // an error.
    const auto full = plain(10, 11, {});
    EXPECT_FALSE(full->hasSplittableSection(10));
    const auto single = plain(10, 10, {});
    single->createSection(10, nullptr);
    EXPECT_TRUE(single->sections.empty());
}

TEST(ObjectSections, DeleteIgnoresOutOfRangePoints) {
    const auto object = plain(0, 40, {10, 20});
    // Deletable points are numbered from 1 to the number of sections entries. With two entries, 0
    // is the start and 3 is the end, and neither can be removed.
    object->deleteSectionPoint(0);
    object->deleteSectionPoint(3);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{10, 20}));
    object->deleteSectionPoint(1);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{20}));
}

TEST_F(ObjectTest, SectionPointsInsertAndRemoveParameterValues) {
    auto object = make(u"画像ファイル", 0, 0, 100);
    auto& x = effectOf(*object, 0).x;
    // The movement is set before the resize, which then gives the parameter a value for the start
    // and one for the end.
    x.setMovement(registry->findMovement(u"直線移動"));
    Edit::EffectManager::resizeItemValues(*object);
    x.storeValue(10.0, 0);
    x.storeValue(20.0, 1);
    ASSERT_EQ(x.values.size(), 2u);
    object->createSection(50, nullptr);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{50}));
    // The new value goes in between, so the one at the end moves from index 1 to 2. Deleting the
    // point takes the middle value out again.
    ASSERT_EQ(x.values.size(), 3u);
    EXPECT_DOUBLE_EQ(x.valueAt(0), 10.0);
    EXPECT_DOUBLE_EQ(x.valueAt(2), 20.0);
    object->deleteSectionPoint(1);
    // Values are stored as integers in thousandths here, so 10.0 is held as 10000.
    EXPECT_EQ(x.values, (std::vector<int32_t>{10000, 20000}));
}

TEST_F(ObjectTest, SplitKeepsPointsOnTheirSides) {
    auto object = make(u"画像ファイル", 0, 10, 30);
    object->sections = {5, 10};
    Edit::EffectManager::resizeItemValues(*object);
    auto left = Object::create(0, 0, 0);
    auto right = Object::create(0, 0, 0);
    // The cut frame opens the right piece, giving 10 to 19 and 20 to 30. The point at frame 15
    // stays on the left; the one at frame 20 falls on the cut, becomes the right piece's start and
    // is no longer stored as a point.
    ASSERT_TRUE(object->splitAt(20, *left, *right, nullptr));
    EXPECT_EQ(left->start, 10);
    EXPECT_EQ(left->end, 19);
    EXPECT_EQ(left->sections, (std::vector<int32_t>{5}));
    EXPECT_EQ(right->start, 20);
    EXPECT_EQ(right->end, 30);
    EXPECT_TRUE(right->sections.empty());
    EXPECT_EQ(effectNames(*left), effectNames(*object));
    EXPECT_NE(left->effects.front(), object->effects.front());
    EXPECT_NE(left->serial, right->serial);
}

TEST_F(ObjectTest, SplitEdgesAndValuesAtTheCut) {
    auto object = make(u"画像ファイル", 0, 0, 100);
    auto& x = effectOf(*object, 0).x;
    x.setMovement(registry->findMovement(u"直線移動"));
    Edit::EffectManager::resizeItemValues(*object);
    x.storeValue(0.0, 0);
    x.storeValue(100.0, 1);
    auto left = Object::create(0, 0, 0);
    auto right = Object::create(0, 0, 0);
    // A cut at the start would leave the left piece empty, and 101 lies behind the end; both
    // return false.
    EXPECT_FALSE(object->splitAt(0, *left, *right, nullptr));
    EXPECT_FALSE(object->splitAt(101, *left, *right, nullptr));
    // The value runs from 0 to 100 over frames 0 to 100, so it equals the frame number. The left
    // piece ends on frame 50 with 50, and the right one begins on frame 51 with 51, so the motion
    // continues across the cut.
    ASSERT_TRUE(object->splitAt(51, *left, *right, nullptr));
    EXPECT_DOUBLE_EQ(effectOf(*left, 0).x.valueAt(1), 50.0);
    EXPECT_DOUBLE_EQ(effectOf(*right, 0).x.valueAt(0), 51.0);
    EXPECT_DOUBLE_EQ(effectOf(*right, 0).x.valueAt(1), 100.0);

    auto endLeft = Object::create(0, 0, 0);
    auto endRight = Object::create(0, 0, 0);
    ASSERT_TRUE(object->splitAt(100, *endLeft, *endRight, nullptr));
    EXPECT_EQ(endRight->start, 100);
    EXPECT_EQ(endRight->end, 100);
}

// name becomes part of the generated test name, so it has to be unique and made of letters, digits
// and underscores.
struct FixedValueCase {
    const char* name;
    const char16_t* movement;
    uint32_t flags;
    std::vector<int32_t> sections;
};

class SplitFixedValues : public ObjectTest, public ::testing::WithParamInterface<FixedValueCase> {};

// A play range or an item that ignores section points keeps its two values in both pieces, whether or
// not the object has section points.
TEST_P(SplitFixedValues, KeepTheirValuesInBothPieces) {
    const FixedValueCase& row = GetParam();
    auto object = make(u"画像ファイル", 0, 0, 100);
    object->sections = row.sections;
    auto& x = effectOf(*object, 0).x;
    x.setMovement(registry->findMovement(row.movement));
    x.flags = row.flags;
    // There are two values even in the rows with a section point. If they were interpolated at the
    // cut, the left piece would end with 50 instead of 90.
    x.resizeValues(2);
    x.storeValue(10.0, 0);
    x.storeValue(90.0, 1);
    auto left = Object::create(0, 0, 0);
    auto right = Object::create(0, 0, 0);
    ASSERT_TRUE(object->splitAt(51, *left, *right, nullptr));
    EXPECT_EQ(effectOf(*left, 0).x.values, x.values);
    EXPECT_EQ(effectOf(*right, 0).x.values, x.values);
}

INSTANTIATE_TEST_SUITE_P(
    ByMovementAndFlag, SplitFixedValues,
    ::testing::Values(FixedValueCase{"play_range", u"再生範囲", 0, {}},
                      FixedValueCase{"play_range_with_a_point", u"再生範囲", 0, {30}},
                      FixedValueCase{"one_section", u"直線移動", Effect::kFlagIgnoreSections, {}},
                      FixedValueCase{
                          "one_section_with_a_point", u"直線移動", Effect::kFlagIgnoreSections, {30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerSlotLookups, BoundsNearestAndEmptyHandle) {
    Edit::LayerSlot slot(0);
    slot.objects = {plain(0, 9, {}), plain(15, 20, {})};
    // Nearest requires an overlap: frame 12 lies in the gap and finds nothing. Where two objects
    // overlap the range, the expected one shares more frames: 5 to 18 has five in the first and
    // four in the second, while 8 to 30 has two and six.
    EXPECT_FALSE(slot.findNearestObject(12, 12));
    EXPECT_EQ(slot.findNearestObject(9, 9), slot.objects[0]);
    EXPECT_EQ(slot.findNearestObject(5, 18), slot.objects[0]);
    EXPECT_EQ(slot.findNearestObject(8, 30), slot.objects[1]);
    EXPECT_EQ(slot.findObject(15), slot.objects[1]);
    EXPECT_FALSE(slot.findObject(12));
    EXPECT_FALSE(slot.findObject(21));
    // The slot's objects are in start order. The upper bound of 15 is past the object starting at
    // 15, while the lower bound of 10 is that object.
    EXPECT_EQ(slot.upperBoundObject(15) - slot.objects.begin(), 2);
    EXPECT_EQ(slot.lowerBoundObject(10) - slot.objects.begin(), 1);
}

TEST(LayerSlotLookups, DetachGivesAFreshRecord) {
    Edit::LayerSlot slot(4);
    const auto old = slot.layer;
    old->name = u"背景";
    old->lock = true;
    // The old record is kept alive by the handle above and gets index -1, while the slot takes a
    // new one with its own index and default settings.
    const auto fresh = slot.detachLayer();
    EXPECT_EQ(old->index, -1);
    EXPECT_EQ(fresh->index, 4);
    EXPECT_TRUE(fresh->name.empty());
    EXPECT_FALSE(fresh->lock);
    EXPECT_EQ(slot.layer, fresh);
}

TEST(ObjectGroups, MembersLeaveTheirGroupWhenDestroyed) {
    auto group = std::make_shared<Edit::Group>();
    {
        auto a = plain(0, 1, {});
        auto b = plain(2, 3, {});
        a->setGroup(group);
        b->setGroup(group);
        EXPECT_EQ(group->members.size(), 2u);
        b->setGroup(nullptr);
        EXPECT_EQ(group->members.size(), 1u);
    }
    // Leaving the block destroys a, which removes itself from the group. This also shows that the
    // group does not own its members, or they would still be alive.
    EXPECT_TRUE(group->members.empty());
}

TEST_F(ObjectTest, GroupFindsItsMembersInTheScene) {
    auto group = std::make_shared<Edit::Group>();
    auto a = make(u"画像ファイル", 0, 0, 9);
    auto b = make(u"画像ファイル", 2, 5, 9);
    a->setGroup(group);
    b->setGroup(group);
    EXPECT_EQ(group->getObjects(scene()).size(), 2u);
    // An object whose layer is -1 counts as not being on the scene and is left out, although it
    // has not left the group.
    b->layer = -1;
    EXPECT_EQ(group->getObjects(scene()).size(), 1u);
}

TEST_F(ObjectTest, ObjectTypes) {
    EXPECT_EQ(Edit::EffectManager::getObjectType(*make(u"画像ファイル", 0, 0, 9)), Edit::ObjectType::Video);
    EXPECT_EQ(Edit::EffectManager::getObjectType(*make(u"音声ファイル", 1, 0, 9)), Edit::ObjectType::Audio);
    EXPECT_EQ(Edit::EffectManager::getObjectType(*make(u"動画ファイル", 2, 0, 9)),
              Edit::ObjectType::VideoAudio);
    EXPECT_EQ(Edit::EffectManager::getObjectType(*make(u"ぼかし", 3, 0, 9)), Edit::ObjectType::VideoFilter);
    EXPECT_EQ(Edit::EffectManager::getObjectType(*make(u"カメラ制御", 4, 0, 9)), Edit::ObjectType::Control);

    auto empty = Object::create(0, 0, 0);
    EXPECT_THROW(Edit::EffectManager::getObjectType(*empty), std::runtime_error);
    auto outputOnTop = Object::create(0, 0, 0);
    outputOnTop->effects.push_back(registry->createEffect(u"標準描画"));
    // The message is checked as well, since an object with no effects throws the same exception
    // type.
    try {
        Edit::EffectManager::getObjectType(*outputOnTop);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("illegal top effect."), std::string::npos);
    }
}

TEST_F(ObjectTest, RemovingTheTopEffectKeepsAFilterOnTop) {
    auto filter = make(u"ぼかし", 0, 0, 9);
    for (int i = 0; i < 2; ++i)
        Edit::EffectManager::setFilterEffect(*filter, registry->findEffect(u"ぼかし"));
    const auto a = filter->effects[0];
    const auto b = filter->effects[1];
    // The object now has three effects, so the next filter can move up to the top.
    filter->removeEffect(a);
    ASSERT_EQ(filter->effects.size(), 2u);
    EXPECT_EQ(filter->effects[0], b);

    auto input = make(u"画像ファイル", 1, 0, 9);
    const auto top = input->effects[0];
    // An input on top cannot be removed while another effect sits below it: the call changes
    // nothing and both effects stay. Removing the lower one works.
    input->removeEffect(top);
    EXPECT_EQ(input->effects.size(), 2u);
    input->removeEffect(input->effects[1]);
    EXPECT_EQ(effectNames(*input), std::vector<std::u16string>{u"画像ファイル"});
}

} // namespace
