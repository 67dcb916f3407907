/*
 * Pins the numeric results of the built-in movements and of the curve functions beneath them. Most
 * tests feed rows to expectCases, which parses a text into an item, places an object at a time and
 * compares the value the item computes. The others ask a movement directly for section indices,
 * times, anchor use or speed curves, or call the math functions alone. Changed results here mean
 * that existing item texts would play differently.
 */
#include "effect/Movements.h"

#include "TestObject.h"
#include "core/Math.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementLookup.h"
#include "effect/NameHash.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;

// Resolves the name through the current lookup, so the tests use the same path as item parsing
// rather than the built-in table itself.
const MovementBase& movement(std::u16string_view name) {
    return MovementLookup::current().findMovement(name);
}

// (values with movement and flags, object, time) -> value. The expected values were worked out from the
// movement formulas by hand and with a separate script.
struct Case {
    // Comma-separated values, then the movement name and its flags, with optional parameters after
    // a bar. A plain number alone means no movement.
    const char* text;
    TestObject object;
    double time;
    double expected;
    // Index and layer matter only to the random rows, so other rows leave them at zero.
    int32_t index = 0;
    int32_t layer = 0;
};

// All rows share one item, so fromString has to replace everything the previous row set. The row
// after a time curve would otherwise still be bent by it. The wide range keeps clamping out of the
// results, and values such as 46.875 show that getValue does not round to the 0.01 step.
void expectCases(const std::vector<Case>& cases) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100000, 100000, 0.01);
    for (const auto& c : cases) {
        item.fromString(c.text);
        auto render = c.object.at(c.time);
        render.index = c.index;
        render.layer = c.layer;
        EXPECT_NEAR(item.getValue(render), c.expected, 1e-9) << c.text << " at " << c.time;
    }
}

TEST(Movements, BuiltInTableInRegistrationOrder) {
    const auto& all = BuiltinMovements::instance().all();
    const std::u16string_view names[] = {u"移動無し",           u"再生範囲", u"直線移動",
                                         u"直線移動(時間制御)", u"補間移動", u"補間移動(時間制御)",
                                         u"ランダム移動",       u"瞬間移動", u"移動量指定"};
    // This must stop the test on a mismatch, because the loop indexes names by the size of the
    // table and would read past its end if a movement were added.
    ASSERT_EQ(all.size(), 9u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->name(), names[i]);
    EXPECT_EQ(movement(u"移動無し").valueCount(), 1);
    EXPECT_EQ(movement(u"再生範囲").valueCount(), 2);
    EXPECT_FALSE(movement(u"再生範囲").options().inMenu);
    EXPECT_TRUE(movement(u"直線移動(時間制御)").hasTimeControl());
    EXPECT_FALSE(movement(u"補間移動(時間制御)").options().anchorBetween);
    EXPECT_EQ(movement(u"補間移動").options().acceleration, 1);
    EXPECT_EQ(movement(u"ランダム移動").options().twoPoint, 2);
    EXPECT_EQ(movement(u"ランダム移動").options().defaultParams, std::vector<double>{15});
}

// Both ignore the time. At 7 of 10 a straight line from 3 to 9 would give 7.2, but the result
// stays at the first value.
TEST(Movements, FirstValueMovements) {
    expectCases({
        {"12.5", {0, 10}, 7, 12.5},
        {"3,9,再生範囲,0", {0, 10}, 7, 3},
    });
}

// Flag 1 accelerates and flag 2 decelerates. Half way, acceleration has covered 0.3125 of the
// distance and deceleration the mirrored 0.6875; with both flags the middle is 50 again. In the
// last row deceleration runs from 100 to 50, giving 100 - 34.375 = 65.625.
TEST(Movements, Linear) {
    expectCases({
        {"0,100,直線移動,0", {0, 10}, 5, 50},
        {"0,100,直線移動,1", {0, 10}, 5, 31.25},
        {"0,100,直線移動,2", {0, 10}, 5, 68.75},
        {"0,100,直線移動,3", {0, 10}, 5, 50},
        {"0,100,50,直線移動,0", {0, 20, {10}}, 15, 75},
        {"0,100,50,直線移動,0", {0, 20, {10}}, 10, 100},
        {"0,100,50,直線移動,0", {0, 20, {10}}, 20, 50},
        // Acceleration only in the first section, deceleration only in the last.
        {"0,100,50,直線移動,1", {0, 20, {10}}, 15, 75},
        {"0,100,50,直線移動,2", {0, 20, {10}}, 5, 50},
        {"0,100,50,直線移動,2", {0, 20, {10}}, 15, 100 - 50 * 0.6875},
    });
}

// A jump holds the value of the section's start, so the final 50 is not reached even at time 20.
// The other movement adds its second number per unit of time since the object's start: 10 + 2 * 10
// = 30. Starting at 5 and asking at 15 gives the same 30, and the section point has no effect.
TEST(Movements, TeleportAndSpeed) {
    expectCases({
        {"0,100,50,瞬間移動,0", {0, 20, {10}}, 5, 0},
        {"0,100,50,瞬間移動,0", {0, 20, {10}}, 15, 100},
        {"0,100,50,瞬間移動,0", {0, 20, {10}}, 20, 100},
        {"10,2,移動量指定,4", {0, 20}, 0, 10},
        {"10,2,移動量指定,4", {0, 20}, 10, 30},
        {"10,2,移動量指定,4", {5, 25, {3}}, 15, 30},
    });
}

// The curve meets its points exactly, as at time 10, but does not run evenly between them: 5 of 10
// gives about 52.3 and not 50. In the four-value row the middle of the second section is 75, half
// way between 100 and 50.
TEST(Movements, Interpolation) {
    expectCases({
        {"0,100,補間移動,0", {0, 10}, 5, 52.30769230769231},
        {"0,100,補間移動,0", {0, 10}, 2, 19.92934636307693},
        {"0,100,補間移動,1", {0, 10}, 2, 8.744304640000006},
        {"0,100,50,補間移動,0", {0, 30, {10}}, 5, 67.21843372691761},
        {"0,100,50,補間移動,0", {0, 30, {10}}, 20, 79.23851013183594},
        {"0,100,50,80,補間移動,0", {0, 30, {10, 20}}, 15, 75},
        {"0,100,50,80,補間移動,2", {0, 30, {10, 20}}, 25, 65},
        {"0,100,補間移動,0", {0, 10}, 10, 100},
    });
}

// Time control spreads the whole duration over the summed section lengths, so the object's section
// point at 5 plays no part. At time 5 the path is at 150 of 300, which is 50 into the second
// section. With acceleration the weights are 200 and 200: a quarter of 400 is 100, half of the
// first section, and easing turns that half into 31.25. The curve row gives 0.15625 * 300 =
// 46.875.
TEST(Movements, LinearWithTimeControl) {
    expectCases({
        // Lengths 100 and 200: a quarter of the way ends three quarters into the first section.
        {"0,100,300,直線移動(時間制御),0", {0, 10, {5}}, 2.5, 75},
        {"0,100,300,直線移動(時間制御),0", {0, 10, {5}}, 5, 150},
        {"0,100,300,直線移動(時間制御),0", {0, 10, {5}}, 10, 300},
        // Acceleration doubles the first length: section 0 at one half, eased.
        {"0,100,300,直線移動(時間制御),1", {0, 10, {5}}, 2.5, 31.25},
        // A time curve whose handles make u = x maps 0.25 to 3u^2 - 2u^3 = 0.15625.
        {"0,100,300,直線移動(時間制御),0|0.3333333333333333,0,0.3333333333333333,0",
         {0, 10, {5}},
         2.5,
         46.875},
        {"0,100,300,直線移動(時間制御),0|0.3333333333333333,0,0.3333333333333333,0", {0, 10, {5}}, 5, 150},
        // Six numbers are no curve.
        {"0,100,300,直線移動(時間制御),0|0.3,0,0.3,0,1,1", {0, 10, {5}}, 2.5, 75},
        {"0,100,直線移動(時間制御),0", {0, 10}, 4, 40},
    });
}

// Same points as the linear test, but the path is curved, so a quarter of the time gives about
// 78.6 instead of 75. Start and end still hit 0 and 300 exactly.
TEST(Movements, InterpolationWithTimeControl) {
    expectCases({
        {"0,100,300,補間移動(時間制御),0", {0, 10, {5}}, 0, 0},
        {"0,100,300,補間移動(時間制御),0", {0, 10, {5}}, 2.5, 78.607177734375},
        {"0,100,300,補間移動(時間制御),0", {0, 10, {5}}, 5, 150.35400390625003},
        {"0,100,300,補間移動(時間制御),0", {0, 10, {5}}, 8, 239.45487360000004},
        {"0,100,300,補間移動(時間制御),0", {0, 10, {5}}, 10, 300},
        {"0,100,補間移動(時間制御),0", {0, 10}, 3, 30.05905510297746},
    });
}

TEST(Movements, SectionIndexAndTimesOfTimeControl) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -1000, 1000, 1);
    item.fromString("0,100,300,直線移動(時間制御),0");
    TestObject object{0, 10, {5}};
    const auto& linear = movement(u"直線移動(時間制御)");
    EXPECT_EQ(linear.getSectionIndex(item, object.at(2.5).section), 0);
    // Half the time is 150 of 300, past the first length of 100, hence section 1.
    EXPECT_EQ(linear.getSectionIndex(item, object.at(5).section), 1);
    const auto times = linear.getSectionTimes(item, object.frames());
    ASSERT_EQ(times.size(), 1u);
    // The boundary comes from the value distances, 100 / (100 + 200), and not from the object's
    // point, which would give 0.5.
    EXPECT_DOUBLE_EQ(times[0], 1.0 / 3.0);

    item.fromString("0,100,直線移動(時間制御),0");
    // Two values make one section, so there is no inner boundary, although the object still has a
    // section point.
    EXPECT_TRUE(linear.getSectionTimes(item, object.frames()).empty());
    // Movements without time control: -1 and the section points as fractions.
    EXPECT_EQ(movement(u"直線移動").getSectionIndex(item, object.at(5).section), -1);
    EXPECT_EQ(movement(u"直線移動").getSectionTimes(item, TestObject{0, 20, {5, 15}}.frames()),
              (std::vector<double>{0.25, 0.75}));
}

// An anchor makes sense only for a value the object actually visits. The jump never arrives at its
// last value, and the second number of 移動量指定 is a rate rather than a position. A random path
// cannot be drawn ahead.
TEST(Movements, ValuesThatAnchorsShow) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -1000, 1000, 1);
    item.fromString("0,1,2,瞬間移動,0");
    const auto& teleport = movement(u"瞬間移動");
    EXPECT_TRUE(teleport.isValueUsed(item, 1));
    EXPECT_FALSE(teleport.isValueUsed(item, 2));
    EXPECT_TRUE(movement(u"移動量指定").isValueUsed(item, 0));
    EXPECT_FALSE(movement(u"移動量指定").isValueUsed(item, 1));
    EXPECT_TRUE(movement(u"直線移動").isValueUsed(item, 2));
    EXPECT_FALSE(movement(u"ランダム移動").canDrawPath(item));
    EXPECT_TRUE(movement(u"補間移動").canDrawPath(item));
}

// Saved projects depend on these exact numbers: a different hash or generator would move every
// random item. The floats are compared for equality because the sequence must match bit by bit.
TEST(RandomMove, GeneratorAndSeedArePinned) {
    EXPECT_EQ(hashName(u"X"), 0x095d9807b5e98605ull);
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100000, 100000, 0.01);
    const uint32_t seed = RandomMove::hashSeed(item);
    EXPECT_EQ(seed, 0xdb21f782u);
    const float expected[] = {0.7907422780990601f, 0.4835183918476105f, 0.43409180641174316f,
                              0.5124465823173523f};
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(RandomMove::random(static_cast<int32_t>(seed), m), expected[m]) << m;
}

// With start, index and layer all zero the item's own seed applies: random number 0 is 0.7907, so
// time 0 gives 79.07 in the range 0 to 100. The default parameter 15 is the step, so time 15 gives
// number 1, or 48.35, and times in between are interpolated. In the last row "|10" replaces the
// 15.
TEST(RandomMove, Values) {
    expectCases({
        {"0,100,ランダム移動,4", {0, 100}, 0, 79.074227809906},
        {"0,100,ランダム移動,4", {0, 100}, 5, 74.81580289012425},
        {"0,100,ランダム移動,4", {0, 100}, 15, 48.35183918476105},
        {"0,100,ランダム移動,4", {0, 100}, 22.5, 42.4959652661942},
        // Another copy of the object, another start frame: other sequences.
        {"0,100,ランダム移動,4", {0, 100}, 5, 46.455499053538, 1},
        {"0,100,ランダム移動,4", {3, 100}, 8, 40.47045860989488},
        {"-50,50,ランダム移動,4|10", {3, 100}, 43, 45.787858963012695, 1, 2},
    });
}

TEST(RandomMove, SameObjectGivesTheSameValues) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100000, 100000, 0.01);
    item.fromString("0,100,ランダム移動,4");
    TestObject object{0, 100};
    // Two separate evaluations must agree exactly, so a value may depend on object and time but
    // not on earlier calls.
    EXPECT_EQ(item.getValue(object.at(33)), item.getValue(object.at(33)));
}

TEST(CurveMath, CubicBezierEase) {
    // Equal end points leave no span to divide by, so the answer is fixed at 0.5.
    EXPECT_EQ(System::Math::cubicBezierEase(2, 0, 0, 2, 1, 1e-6), 0.5);
    // With handles at one and two thirds the position grows evenly with the parameter, so each
    // input comes back unchanged.
    for (const double x : {0.0, 0.2, 0.7, 1.0})
        EXPECT_DOUBLE_EQ(System::Math::cubicBezierEase(0, 1.0 / 3, 2.0 / 3, 1, x, 1e-6), x);
    // Handles on the ends: t with 3t^2 - 2t^3 = 0.25.
    const double t = System::Math::cubicBezierEase(0, 0, 1, 1, 0.25, 1e-9);
    EXPECT_NEAR(3 * t * t - 2 * t * t * t, 0.25, 1e-9);
    // Positions outside the span are clamped first.
    EXPECT_DOUBLE_EQ(System::Math::cubicBezierEase(10, 10 + 10.0 / 3, 10 + 20.0 / 3, 20, 30, 1e-6), 1.0);
}

TEST(CurveMath, Parabola) {
    EXPECT_EQ(System::Math::parabola(0, 0.5, 0.6), 0.5);
    // s = 25 + 25 = 50, q = 100 + 50 = 150: 5 + 50 * 10 / 150 / 2
    EXPECT_DOUBLE_EQ(System::Math::parabola(0, 5, 10), 5 + 50.0 * 10 / 150 / 2);
}

TEST(CurveMath, SplineSegment) {
    using P = System::Math::Point3;
    const P p0{0, 0, 0}, p1{10, 0, 0}, p2{20, 0, 0}, p3{30, 0, 0};
    // When the two inner points coincide the segment has no length, and the result is that point
    // itself.
    EXPECT_EQ(System::Math::splineSegment(0.3, p0, p1, p1, p3), p1);
    const P middle = System::Math::splineSegment(0.5, p0, p1, p2, p3);
    EXPECT_DOUBLE_EQ(middle[0], 15);
    EXPECT_DOUBLE_EQ(System::Math::splineSegment(1.0, p0, p1, p2, p3)[0], 20);
}

TEST(SpeedCurve, MultiPointCurve) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -1000, 1000, 1);
    item.movement = &movement(u"直線移動(時間制御)");
    const double third = 1.0 / 3;
    // Each group of four is a point followed by its handle offset. Horizontal handles of a third
    // make the position even, so 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    item.timeCurve = {0, 0, third, 0, 1, 1, third, 0};
    EXPECT_DOUBLE_EQ(item.movement->applySpeedCurve(item, 0.25), 0.15625);
    item.timeCurve = {0, 0, 1.0 / 6, 0, 0.5, 0.5, 1.0 / 6, 0, 1, 1, 1.0 / 6, 0};
    // 0.75 lies half way through the second segment, from (0.5, 0.5) to (1, 1), and a symmetric
    // segment is at its middle there.
    EXPECT_DOUBLE_EQ(item.movement->applySpeedCurve(item, 0.75), 0.75);
    item.timeCurve = {0, 0, 0.1, 0, 0.5, 0.8, 0.1, 0};
    EXPECT_DOUBLE_EQ(item.movement->applySpeedCurve(item, 0.9), 0.8); // beyond the last point
    item.movement = &movement(u"直線移動");
    EXPECT_DOUBLE_EQ(item.movement->applySpeedCurve(item, 0.9), 0.9); // no time control
}

} // namespace

namespace {

// Grouped X/Y/Z items share one path: section lengths are distances between points, not per axis.
TEST(Movements, GroupedItemsMeasureDistancesInSpace) {
    ItemList list;
    EffectItemNumber x(list, u"X", 0, -1000, 1000, 1), y(list, u"Y", 0, -1000, 1000, 1),
        z(list, u"Z", 0, -1000, 1000, 1);
    // The group refers to the three items, so it is declared after them and destroyed before them.
    EffectItemNumberGroup group(list, u"Group", {&x, &y, &z});
    x.fromString("0,30,30,直線移動(時間制御),0");
    y.fromString("0,0,40,直線移動(時間制御),0");
    z.fromString("0,0,0,直線移動(時間制御),0");
    TestObject object{0, 10, {5}};
    const auto half = object.at(5);

    // Alone, X moves only in its first section: half way is 15.
    group.grouped = false;
    EXPECT_DOUBLE_EQ(x.getValue(half), 15);
    // Grouped, the path is 30 then 40 long: half way (35) lies 5 into the second section.
    group.grouped = true;
    EXPECT_DOUBLE_EQ(x.getValue(half), 30);
    EXPECT_DOUBLE_EQ(y.getValue(half), 5);
    // A member that moves otherwise is replaced by the item itself: for Y the point becomes (Y, Y, X),
    // with lengths hypot(0, 0, 30) = 30 and hypot(40, 40, 0); half way lies in the second section.
    z.flags = kFlagDeceleration;
    const double second = std::hypot(40.0, 40.0);
    // In numbers: the lengths are 30 and about 56.57, half of the sum is about 43.28, and the
    // 13.28 beyond the first section are 0.2348 of the second, so Y is about 9.39.
    EXPECT_DOUBLE_EQ(y.getValue(half), 40 * ((30 + second) / 2 - 30) / second);
}

} // namespace
