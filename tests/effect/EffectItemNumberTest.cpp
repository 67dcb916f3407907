/*
 * Exercises a numeric item that keeps its values as int32_t counts of its step, together with the
 * movement that animates them over an object's sections. Numbers enter through storeValue,
 * addValue or fromString, are scaled, rounded and held to the range, and leave through valueAt or
 * toString. The text form is values, movement name and flags separated by commas, then optional
 * parts after a bar for parameters or a time curve. Movement and flag bits decide how many values
 * the list holds, so several tests set them first. Later tests use TestObject to turn a frame into
 * a section position.
 */
#include "effect/EffectItemNumber.h"

#include "TestObject.h"
#include "effect/EffectItems.h"
#include "effect/MovementLookup.h"
#include "effect/Movements.h"

#include <clocale>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace Effect;
using ::testing::HasSubstr;

// Returns a reference into the current lookup, not a copy, so tests can compare its address with
// item.movement.
const MovementBase& movement(std::u16string_view name) {
    return MovementLookup::current().findMovement(name);
}

TEST(EffectItemNumber, ConstructorStoresStepUnits) {
    ItemList list;
    // The scale is 1 / 0.001 = 1000 units per whole number, so the default 100 is held as 100000
    // and the upper limit 10000 as 10000000.
    EffectItemNumber item(list, u"拡大率", 100, 0, 10000, 0.001);
    EXPECT_EQ(item.scale, 1000);
    EXPECT_EQ(item.defaultValue, 100000);
    EXPECT_EQ(item.maximum, 10000000);
    EXPECT_EQ(item.values, std::vector<int32_t>{100000});
    EXPECT_EQ(item.movement, &MovementLookup::current().defaultMovement());
    EXPECT_EQ(item.flags, 0u);

    EffectItemNumber halves(list, u"h", -0.125, -1, 1, 0.01);
    EXPECT_EQ(halves.defaultValue, -13); // halves away from zero
}

// Steps and ranges from script headers may be nonsense; the item must still hold defined values.
TEST(EffectItemNumber, UnusableStepsAndReversedRanges) {
    ItemList list;
    for (const double step : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        EffectItemNumber item(list, u"v", 3, 0, 10, step);
        EXPECT_EQ(item.scale, 1) << step;
        EXPECT_EQ(item.defaultValue, 3) << step;
    }
    // The limits are swapped when given in the wrong order; a clamp with 10 as minimum and -10 as
    // maximum would have no valid result.
    EffectItemNumber reversed(list, u"v", 0, 10, -10, 1);
    EXPECT_EQ(reversed.minimum, -10);
    EXPECT_EQ(reversed.maximum, 10);
    reversed.storeValue(50, 0);
    EXPECT_EQ(reversed.values[0], 10);
    // Steps that are no whole fraction of 1 keep the range and default in the item's own units.
    EffectItemNumber coarse(list, u"v", 10, 0, 360, 5);
    EXPECT_EQ(coarse.scale, 1);
    EXPECT_EQ(coarse.valueAt(0), 10);
    EXPECT_EQ(coarse.maximum, 360);
    // 1 / 0.3 is 3.33 and becomes a scale of 3. The maximum 10 is then 30 units, 50 asks for 150
    // units and is cut to 30, and valueAt returns 30 / 3 = 10.
    EffectItemNumber thirds(list, u"v", 1, 0, 10, 0.3);
    EXPECT_EQ(thirds.scale, 3);
    thirds.storeValue(50, 0);
    EXPECT_EQ(thirds.valueAt(0), 10);
    // Both the scale, 1e12, and the lower limit exceed int32_t and are held at its ends instead of
    // wrapping.
    EffectItemNumber tiny(list, u"v", 0, -1e30, 1e30, 1e-12);
    EXPECT_EQ(tiny.scale, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(tiny.minimum, std::numeric_limits<int32_t>::min());
}

TEST(EffectItemNumber, TextsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The pointer from setlocale may refer to storage that the next call overwrites, so the name
    // is copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    ItemList list;
    EffectItemNumber item(list, u"v", 0, -100, 100, 0.01);
    item.fromString("1.5,2.25,ランダム移動,4|7.5");
    const std::string text = item.toString();
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(item.values, (std::vector<int32_t>{150, 225}));
    EXPECT_EQ(text, "1.50,2.25,ランダム移動,4|7.5");
}

TEST(EffectItemNumber, StoreValueRoundsAndClamps) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    item.movement = &movement(u"直線移動");
    // Gives the list two entries, so that index 2 below is the first one past the end. The
    // movement has to be set before this, because an unmoving item keeps a single value.
    item.resizeValues(2);
    // At a scale of 100 the range is -10000 to 10000 units. 1e300 and infinity have no int32_t
    // equivalent, so the clamp must come before the conversion. The last case leaves 1234 in place
    // for the NaN check that follows.
    struct Case {
        double value;
        int32_t units;
    } cases[] = {{123.456, 10000},   {0.125, 13},    {-0.125, -13},
                 {-100.004, -10000}, {1e300, 10000}, {-std::numeric_limits<double>::infinity(), -10000},
                 {12.344, 1234}};
    for (const auto& c : cases) {
        item.storeValue(c.value, 0);
        EXPECT_EQ(item.values[0], c.units) << c.value;
    }
    item.storeValue(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(item.values[0], 1234);
    item.storeValue(5, 2); // beyond the list: nothing
    item.storeValue(5, -1);
    EXPECT_EQ(item.values, (std::vector<int32_t>{1234, 0}));
}

TEST(EffectItemNumber, AddValueReportsChangesAndIgnoresBadIndices) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -1, 1, 0.01);
    // 0.505 is 50.5 units and rounds to 51. Adding 5 then asks for 551 units and stops at 100,
    // which still counts as a change because the stored value moved.
    EXPECT_TRUE(item.addValue(0.505, 0));
    EXPECT_EQ(item.values[0], 51);
    EXPECT_TRUE(item.addValue(5, 0));
    EXPECT_EQ(item.values[0], 100);
    EXPECT_FALSE(item.addValue(1, 0)); // already at the maximum
    EXPECT_FALSE(item.addValue(1, 1));
    EXPECT_FALSE(item.addValue(1, -1));
}

TEST(EffectItemNumber, ValueIndicesClampAndAnEmptyListFails) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 1);
    item.values = {1, 2, 3};
    EXPECT_EQ(item.clampValueIndex(-5), 0);
    EXPECT_EQ(item.clampValueIndex(7), 2);
    EXPECT_EQ(item.valueAt(9), 3.0);
    item.values.clear();
    EXPECT_THAT([&] { item.clampValueIndex(0); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("item value index out of range.")));
}

TEST(EffectItemNumber, ValueTextsAtEveryScale) {
    ItemList list;
    // The number of decimals follows the scale: 1000 gives three. For -5 units at 0.01 the whole
    // part is 0 and carries no sign, so the minus must be written on its own. The smallest int32_t
    // has no positive counterpart in that type, so its digits need a wider one.
    struct Case {
        double step;
        int32_t units;
        const char* text;
    } cases[] = {
        {1, 0, "0"},
        {1, -42, "-42"},
        {0.1, 5, "0.5"},
        {0.1, -123, "-12.3"},
        {0.01, 12345, "123.45"},
        {0.01, 5, "0.05"},
        {0.01, -5, "-0.05"},
        {0.001, 100000, "100.000"},
        {0.001, -1, "-0.001"},
        {0.01, std::numeric_limits<int32_t>::min(), "-21474836.48"},
    };
    for (const auto& c : cases) {
        EffectItemNumber item(list, u"v", 0, -1e9, 1e9, c.step);
        item.values = {c.units};
        EXPECT_EQ(item.toString(), c.text) << c.step << " " << c.units;
    }
}

TEST(EffectItemNumber, StepsThatAreNoPowerOfTenReadBackToTheSameUnits) {
    ItemList list;
    // A step of 0.05 gives 20 units per whole number: 3 units are 0.15 and 1999 are 99.95. One
    // decimal would not be enough, since 0.1 and 0.2 read back as 2 and 4 units.
    EffectItemNumber item(list, u"v", 0, -100, 100, 0.05);
    ASSERT_EQ(item.scale, 20);
    for (const int32_t units : {3, -7, 1999, 0}) {
        item.values = {units};
        const std::string text = item.toString();
        item.values = {0};
        item.fromString(text);
        EXPECT_EQ(item.values[0], units) << text;
    }
}

TEST(EffectItemNumber, TextWithMovementFlagsParametersAndCurve) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    item.setMovement(movement(u"移動無し"));
    item.values = {0, 10000};
    item.movement = &movement(u"直線移動");
    EXPECT_EQ(item.toString(), "0.00,100.00,直線移動,0");

    item.movement = &movement(u"ランダム移動");
    item.movementParams = {15};
    EXPECT_EQ(item.toString(), "0.00,100.00,ランダム移動,0|15");

    item.movement = &movement(u"補間移動(時間制御)");
    item.movementParams.clear();
    item.timeCurve = {0.25, 0.5, 0.125, 1};
    EXPECT_EQ(item.toString(), "0.00,100.00,補間移動(時間制御),0|0.25,0.5,0.125,1");
}

// Curve points may lie 1e-7 apart (the curve editor places them so) or closer in a file made by hand;
// the text keeps every number as it was, and a text in the short form stays as it was.
TEST(EffectItemNumber, TimeCurvesReadBackExactly) {
    // Six decimals would turn 0.30000005 into 0.300000 and merge it with the point at 0.3. The
    // third list holds numbers that need many digits, such as 1.0 / 3.
    const std::vector<std::vector<double>> curves = {
        {0, 0, 0.1, 0, 0.3, 0.2, 0.1, 0, 0.30000005, 0.4, 0.1, 0, 1, 1, 0.1, 0},
        {0, 0, 0.25, 0.25, 0.5, 0.5, 1e-7, -2e-8, 0.5000001, 0.6, 0.1, 0, 1, 1, 0.25, 0.25},
        {0.1234564999, 0.12345650001, 1.0 / 3, 123456789.125},
    };
    for (const std::vector<double>& curve : curves) {
        ItemList list;
        EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
        item.fromString("0,100,補間移動(時間制御),0|0");
        item.timeCurve = curve;
        EffectItemNumber back(list, u"X", 0, -100, 100, 0.01);
        back.fromString(item.toString());
        EXPECT_EQ(back.timeCurve, curve) << item.toString();
    }
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    const std::string shortForm =
        "0.00,100.00,補間移動(時間制御),0|0,0,0.25,0.25,0.5,0.3,0.125,-0.5,1,1,0.25,0.25";
    item.fromString(shortForm);
    EXPECT_EQ(item.toString(), shortForm);
}

TEST(EffectItemNumber, ReadingAPlainNumber) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    // Fills movement, curve and flags first, so that the plain number after it shows that reading
    // replaces the whole state and does not merge into it.
    item.fromString("0,100,直線移動(時間制御),3|0.5,0,0.5,1");
    item.fromString("12.5");
    EXPECT_EQ(item.movement, &MovementLookup::current().defaultMovement());
    EXPECT_EQ(item.values, std::vector<int32_t>{1250});
    EXPECT_TRUE(item.timeCurve.empty());
    EXPECT_EQ(item.flags, 0u);
    EXPECT_EQ(item.toString(), "12.50");
}

TEST(EffectItemNumber, ReadingValuesMovementAndFlags) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    item.fromString("0,100,直線移動,3");
    EXPECT_EQ(item.movement, &movement(u"直線移動"));
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 10000}));
    EXPECT_EQ(item.flags, 3u);
    EXPECT_EQ(item.toString(), "0.00,100.00,直線移動,3");

    // Flag bit 2 makes the whole object one section: two values, the fields stored by position.
    item.fromString("1,2,3,直線移動,4");
    // Reading takes the first two numbers by position, 1 and 2, and drops the 3. resizeValues
    // works differently: it keeps the end value when a list shrinks.
    EXPECT_EQ(item.values, (std::vector<int32_t>{100, 200}));
    // A movement that fixes the count wins over the text.
    item.fromString("5,6,7,再生範囲,0");
    EXPECT_EQ(item.values, (std::vector<int32_t>{500, 600}));
}

TEST(EffectItemNumber, FlagsSurviveASaveAndALoad) {
    // Flags travel through the text as a signed number, 0xFFFFFFF8 as -8, so words with the top
    // bit set must come back unchanged.
    const uint32_t words[] = {0, 3, 7, 8, 0xFFFFFFF8u /* -8 */, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (const uint32_t word : words) {
        ItemList list;
        EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
        item.fromString("1,2,直線移動,0");
        item.flags = word;
        item.resizeValues(2);
        EffectItemNumber back(list, u"X", 0, -100, 100, 0.01);
        back.fromString(item.toString());
        EXPECT_TRUE(back.equals(item)) << word << ": " << item.toString();
        EXPECT_EQ(back.toString(), item.toString());
    }
    // A text written signed reads as the same word.
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    item.fromString("0,100,直線移動,-8");
    EXPECT_EQ(item.flags, 0xFFFFFFF8u);
    EXPECT_EQ(item.toString(), "0.00,100.00,直線移動,-8");
}

TEST(EffectItemNumber, ReadingParametersAndTimeCurveByMovement) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    // The movement decides what the part after the bar means: 30 is a parameter here, while the
    // time-controlled movement below takes its part as the curve.
    item.fromString("0,100,ランダム移動,4|30");
    EXPECT_EQ(item.movementParams, std::vector<double>{30});
    EXPECT_TRUE(item.timeCurve.empty());

    item.fromString("0,50,100,直線移動(時間制御),0|0.1,0.2,0.3,0.4");
    EXPECT_TRUE(item.movementParams.empty());
    EXPECT_EQ(item.timeCurve, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(item.toString(), "0.00,50.00,100.00,直線移動(時間制御),0|0.1,0.2,0.3,0.4");

    // Neither parameters nor time control: further parts are ignored.
    item.fromString("0,100,直線移動,0|1,2|3");
    EXPECT_TRUE(item.movementParams.empty());
    EXPECT_TRUE(item.timeCurve.empty());
}

TEST(EffectItemNumber, ReadingFailures) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    // Parsing needs at least one number before the movement name, and a name the lookup knows. Bad
    // digits surface as std::invalid_argument instead of the runtime_error of these two cases.
    EXPECT_THAT([&] { item.fromString("直線移動,0"); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("invalid effect parameter.")));
    EXPECT_THAT([&] { item.fromString("0,1,円運動,0"); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("not found movement.")));
    EXPECT_THROW(item.fromString("abc"), std::invalid_argument);
    EXPECT_THROW(item.fromString("0,x,直線移動,0"), std::invalid_argument);
    EXPECT_THROW(item.fromString("0,1,直線移動,z"), std::invalid_argument);
}

// Empty pieces at the ends of the text are pieces like any other: read where a number must stand.
TEST(EffectItemNumber, EmptyPiecesAreReadWhereTheyStand) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    for (const char* refused :
         {"0,100,直線移動,", "0,100,ランダム移動,4|", "0,100,ランダム移動,4|1,",
          "0,100,直線移動(時間制御),0|", "0,100,直線移動(時間制御),0|,1", ",100,直線移動,0"})
        EXPECT_THROW(item.fromString(refused), std::invalid_argument) << refused;
    // Accepted because this movement reads nothing after the flags, so the empty piece is not
    // converted. In the next text the 30 is read and the empty third part is passed over, as that
    // movement has no time control.
    item.fromString("0,100,直線移動,0|");
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 10000}));
    item.fromString("1,2,ランダム移動,4|30|");
    EXPECT_EQ(item.movementParams, std::vector<double>{30});
    EXPECT_TRUE(item.timeCurve.empty());
}

// Numbers that no item can hold are refused with the conversion errors and change nothing.
TEST(EffectItemNumber, ReadingRefusesNumbersThatDoNotFit) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 0.01);
    item.fromString("0,100,直線移動,0");
    // The bool picks the expected exception. Finite numbers whose scaled value exceeds int32_t are
    // out of range: 21474836.48 * 100 is 2147483648, one too many. Non-finite texts are invalid,
    // and so is 1e400, which no double can hold.
    const std::pair<const char*, bool> cases[] = {
        {"nan", false},
        {"inf", false},
        {"-infinity", false},
        {"1e300", true},
        {"21474836.48", true},
        {"0,nan,直線移動,0", false},
        {"0,1e12,直線移動,0", true},
        {"1e400", false},
        {"0,1,ランダム移動,4|nan", false},
    };
    for (const auto& [text, outOfRange] : cases) {
        if (outOfRange)
            EXPECT_THROW(item.fromString(text), std::out_of_range) << text;
        else
            EXPECT_THROW(item.fromString(text), std::invalid_argument) << text;
    }
    // Still the state from before the loop, so a text must be parsed completely before anything is
    // stored, even when its first number is good, as in "0,nan".
    EXPECT_EQ(item.toString(), "0.00,100.00,直線移動,0");
    // The largest scaled value that fits is clamped as usual.
    item.fromString("21474836.47");
    EXPECT_EQ(item.values, std::vector<int32_t>{10000});
}

TEST(EffectItemNumber, ResizeKeepsTheEndValue) {
    ItemList list;
    EffectItemNumber item(list, u"X", 7, -100, 100, 1);
    item.movement = &movement(u"直線移動");
    item.values = {0, 50, 100};
    // Shrinking drops the middle 50 and keeps the last value, 100; growing repeats that last
    // value.
    item.resizeValues(2);
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 100}));
    item.resizeValues(4);
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 100, 100, 100}));
    item.resizeValues(1);
    EXPECT_EQ(item.values, std::vector<int32_t>{100});
    item.flags = kFlagIgnoreSections;
    item.resizeValues(5);
    EXPECT_EQ(item.values, (std::vector<int32_t>{100, 100}));
    item.setMovement(movement(u"移動無し"));
    EXPECT_EQ(item.values, std::vector<int32_t>{100});
    // This movement fills its second place with the default 7 instead of repeating the 100.
    item.setMovement(movement(u"再生範囲"));
    EXPECT_EQ(item.values, (std::vector<int32_t>{100, 7}));
}

TEST(EffectItemNumber, InsertAndResetWithAndWithoutOverrides) {
    ItemList list;
    EffectItemNumber item(list, u"X", 7, -100, 100, 0.1);
    item.movement = &movement(u"直線移動");
    item.values = {0, 1000};
    // The new value goes in after the given index. Without an override it is the default, 7 * 10 =
    // 70 units.
    item.insertValue(0, nullptr);
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 70, 1000}));

    ValueOverrides overrides{{&item, {2.5, ValueOverride::kNoIndex}}};
    item.insertValue(5, &overrides); // clamped to the end
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 70, 1000, 25}));
    overrides[&item] = {-3, 0};
    item.insertValue(3, &overrides); // the override's index wins
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, -30, 70, 1000, 25}));

    item.resetValue(2, nullptr);
    EXPECT_EQ(item.values[2], 70);
    // The override gives the value, -3 as -30 units, but not the place: index 9 is clamped to the
    // last entry, although the override names index 0.
    item.resetValue(9, &overrides);
    EXPECT_EQ(item.values.back(), -30);

    item.flags = kFlagIgnoreSections;
    item.insertValue(0, nullptr);
    EXPECT_EQ(item.values.size(), 5u);
}

TEST(EffectItemNumber, UpdateMovementFlagsTakesTheMovementDefaults) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 1);
    item.movement = &movement(u"補間移動");
    item.values = {1, 2};
    // Takes the flags from the movement and then fits the list to them: the argument 2 leads to
    // four values here, with the last one repeated, and to two values once kFlagIgnoreSections is
    // set below.
    item.updateMovementFlags(2);
    EXPECT_EQ(item.flags, kFlagAcceleration | kFlagDeceleration);
    EXPECT_EQ(item.values, (std::vector<int32_t>{1, 2, 2, 2}));

    item.movement = &movement(u"ランダム移動");
    item.updateMovementFlags(2);
    EXPECT_EQ(item.flags, kFlagIgnoreSections);
    EXPECT_EQ(item.values.size(), 2u);
    EXPECT_EQ(item.movementParams, std::vector<double>{15});

    // This movement has one parameter. A list of two does not fit, so the default 15 is returned;
    // the single 9 fits and is kept.
    item.movementParams = {3, 4};
    EXPECT_EQ(item.copyMovementParams(), std::vector<double>{15});
    item.movementParams = {9};
    EXPECT_EQ(item.copyMovementParams(), std::vector<double>{9});
}

TEST(EffectItemNumber, AssignAndEqualsCoverValuesMovementListsAndFlags) {
    ItemList list;
    EffectItemNumber a(list, u"X", 0, -100, 100, 0.01), b(list, u"Y", 0, -100, 100, 0.01);
    a.fromString("0,100,直線移動(時間制御),1|0.5,0,0.5,1");
    EXPECT_FALSE(b.equals(a));
    b.assign(a);
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ(b.name(), u"Y");
    // NaN is unequal to itself, so the items differ even though both curves hold the same value in
    // that place.
    b.timeCurve[0] = std::numeric_limits<double>::quiet_NaN();
    a.timeCurve[0] = b.timeCurve[0];
    EXPECT_FALSE(b.equals(a));
}

TEST(SectionPosition, FramesToSections) {
    // Runs from frame 100 to 130 with inner points 10 and 20 counted from the start. An inner
    // boundary belongs to the section that begins there, so 110 is section 1 at 0, while the end
    // frame stays in the last section at 10. Progress spans the whole object: 125 gives 25 / 30.
    TestObject object{100, 130, {10, 20}};
    struct Case {
        double time;
        int32_t index;
        double local;
        int32_t length;
        double progress;
    } cases[] = {
        {100, 0, 0, 10, 0.0},       {105.5, 0, 5.5, 10, 5.5 / 30}, {110, 1, 0, 10, 10.0 / 30},
        {125, 2, 5, 10, 25.0 / 30}, {130, 2, 10, 10, 1.0},
    };
    for (const auto& c : cases) {
        const auto render = object.at(c.time);
        EXPECT_EQ(render.section.index, c.index) << c.time;
        EXPECT_EQ(render.section.count, 3);
        EXPECT_DOUBLE_EQ(render.section.localTime, c.local) << c.time;
        EXPECT_EQ(render.section.length, c.length);
        EXPECT_DOUBLE_EQ(render.section.progress, c.progress);
    }
    TestObject tiny{0, 1, {}};
    EXPECT_EQ(tiny.at(0).section.length, 1);
    TestObject empty{5, 5, {}};
    EXPECT_EQ(empty.at(5).section.length, 1);
    EXPECT_DOUBLE_EQ(empty.at(5).section.progress, 0.0);
}

TEST(EffectItemNumber, ValueAtOtherFramesAndIgnoringSections) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -1000, 1000, 1);
    TestObject object{0, 20, {10}};
    // Rises to 100 over the first ten frames and falls back over the next ten: 12.5 is a quarter
    // into the second section, so 75. Section progress adds index and fraction, 1 + 5 / 10 = 1.5.
    item.fromString("0,100,0,直線移動,0");
    const auto render = object.at(5);
    EXPECT_DOUBLE_EQ(item.getValue(render), 50);
    EXPECT_DOUBLE_EQ(item.getValueAtFrame(render, 15), 50);
    EXPECT_DOUBLE_EQ(item.getValueAtTime(render, 12.5), 75);
    EXPECT_DOUBLE_EQ(item.getSectionProgress(render, 15), 1.5);
    // Times from scripts that no frame can count: no time is the start, the rest is held to frames.
    EXPECT_DOUBLE_EQ(item.getValueAtTime(render, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_DOUBLE_EQ(item.getSectionProgress(render, -1e300), -std::pow(2.0, 31) / 10);
    item.fromString("0,100,ランダム移動,4");
    EXPECT_TRUE(std::isfinite(item.getValueAtTime(render, 1e300)));

    // The flag treats the 20 frames as one section, so frame 5 is 5 / 20 of the way.
    item.fromString("0,100,直線移動,4");
    EXPECT_DOUBLE_EQ(item.getValue(render), 25);
    EXPECT_DOUBLE_EQ(item.getValueAtFrame(render, 15), 75);
    EXPECT_DOUBLE_EQ(item.getSectionProgress(render, 15), 0.75);
}

TEST(EffectItemNumber, GroupPartnersOnlyWhenGroupedAndMovingAlike) {
    ItemList list;
    EffectItemNumber x(list, u"X", 0, -100, 100, 1), y(list, u"Y", 0, -100, 100, 1),
        z(list, u"Z", 0, -100, 100, 1);
    EffectItemNumberGroup group(list, u"Group", {&x, &y, &z});
    for (auto* item : {&x, &y, &z})
        item->fromString("0,1,直線移動,0");
    group.grouped = false;
    EXPECT_EQ(&x.getGroupPartner(1), &x);
    group.grouped = true;
    EXPECT_EQ(&x.getGroupPartner(1), &y);
    EXPECT_EQ(&z.getGroupPartner(1), &x);
    // Position 1 minus 2 is -1 and wraps to the last member; the C++ remainder alone would stay at
    // -1.
    EXPECT_EQ(&y.getGroupPartner(-2), &z);
    // Partners must share movement and flags; when they differ, the item answers with itself.
    z.flags = 1;
    EXPECT_EQ(&x.getGroupPartner(2), &x);
    y.movement = &movement(u"瞬間移動");
    EXPECT_EQ(&x.getGroupPartner(1), &x);
}

TEST(EffectItemNumber, SectionEditableAtBoundaries) {
    ItemList list;
    EffectItemNumber perBoundary(list, u"a", 0, -100, 100, 1), single(list, u"b", 0, -100, 100, 1),
        two(list, u"c", 0, -100, 100, 1);
    perBoundary.fromString("0,1,2,3,直線移動,0");
    two.fromString("0,1,直線移動,4");
    TestObject object{0, 30, {10, 20}};
    struct Case {
        double frame;
        bool perBoundary, single, two;
    } cases[] = {
        {0, true, true, true}, {10, true, true, false}, {5, false, true, false}, {30, true, true, true}};
    for (const auto& c : cases) {
        const auto render = object.at(c.frame);
        EXPECT_EQ(perBoundary.isSectionEditable(render), c.perBoundary) << c.frame;
        EXPECT_EQ(single.isSectionEditable(render), c.single) << c.frame;
        EXPECT_EQ(two.isSectionEditable(render), c.two) << c.frame;
    }
    EffectItemNumberGroup group(list, u"Group", {&single, &two});
    // At frame 10 single is editable by itself, yet its group with two is not. perBoundary, which
    // has a value at that boundary, opens the group below.
    EXPECT_FALSE(group.isSectionEditable(object.at(10)));
    EffectItemNumberGroup wide(list, u"Group", {&perBoundary, &two});
    EXPECT_TRUE(wide.isSectionEditable(object.at(10)));
}

TEST(EffectItemNumber, AnchorDragsPickTheSectionValue) {
    ItemList list;
    EffectItemNumber item(list, u"X", 0, -100, 100, 1);
    item.fromString("0,10,20,30,瞬間移動,0");
    EXPECT_TRUE(item.setSectionValue(1, 3, 50));
    EXPECT_EQ(item.values, (std::vector<int32_t>{0, 50, 20, 30}));
    // The last boundary is not used by a teleport.
    EXPECT_FALSE(item.setSectionValue(3, 3, 99));
    // setCurrentValue adds its last argument to the stored values. The first three grow by 1 and
    // the 30 at the end is left alone. A section of -1 is then taken as section 0.
    EXPECT_TRUE(item.setCurrentValue(kAllSections, 3, 1));
    EXPECT_EQ(item.values, (std::vector<int32_t>{1, 51, 21, 30}));
    EXPECT_TRUE(item.setCurrentValue(-1, 3, 1));
    EXPECT_EQ(item.values[0], 2);

    item.fromString("5,9,直線移動,4"); // two values on three sections
    // Boundary 1 lies inside the object and has no value of its own here; boundary 3 is the end
    // and maps to the second value.
    EXPECT_FALSE(item.setSectionValue(1, 3, 0));
    EXPECT_TRUE(item.setSectionValue(3, 3, 0));
    EXPECT_EQ(item.values, (std::vector<int32_t>{5, 0}));
}

} // namespace
