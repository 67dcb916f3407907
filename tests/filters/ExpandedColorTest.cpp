/*
 * Checks how colour-setting filters placed behind an effect replace the colours of that effect's
 * items. The fixture gives each item its own colour, walk() puts an effect list on the object and
 * asks overrideColor for one item, and the table goes through the lists. The last test takes the
 * way through an item's getValue instead, which uses the walk only after a filter has created its
 * common resource and only for reads marked true.
 */
#include "../effect/RegistryFixture.h"
#include "filters/ColorFilters.h"
#include "filters/StandardTransforms.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>

namespace FilterTest {

using namespace Effect;
using Rgb = std::array<uint8_t, 3>;

std::shared_ptr<ExpandedColorFilter> expandedColor(uint8_t r, uint8_t g, uint8_t b) {
    auto filter = std::make_shared<ExpandedColorFilter>();
    filter->red.storeValue(r, 0);
    filter->green.storeValue(g, 0);
    filter->blue.storeValue(b, 0);
    return filter;
}

void setColor(EffectItemColor& item, uint8_t r, uint8_t g, uint8_t b) {
    item.red = r;
    item.green = g;
    item.blue = b;
}

class ColorOverrideWalk : public ::testing::Test {
protected:
    ColorOverrideWalk() {
        setColor(mono->color, 10, 20, 30);
        setColor(gradation->startColor, 40, 50, 60);
        setColor(gradation->endColor, 70, 80, 90);
        setColor(input->color, 100, 110, 120);
        frame.object = object;
    }

    // The frame already points at this object, so each call just swaps the list on it.
    Rgb walk(const Edit::EffectList& effects, const EffectItemColor& item) {
        object->effects = effects;
        return ExpandedColorFilter::overrideColor(frame, item);
    }

    Edit::ObjectHandle object = Edit::Object::create(0, 0, 100);
    Edit::ObjectFrame frame;
    std::shared_ptr<MonochromeFilter> mono = std::make_shared<MonochromeFilter>();
    std::shared_ptr<GradationFilter> gradation = std::make_shared<GradationFilter>();
    std::shared_ptr<BasicAlpha> other = std::make_shared<BasicAlpha>();
    std::shared_ptr<TestSupport::FakeEffect> input =
        std::make_shared<TestSupport::FakeEffect>(u"入力", 0x101, 1, u"");
    std::shared_ptr<TestSupport::FakeEffect> output =
        std::make_shared<TestSupport::FakeEffect>(u"出力", 0x102, 1, u"");
    std::shared_ptr<ExpandedColorFilter> first = expandedColor(1, 2, 3);
    std::shared_ptr<ExpandedColorFilter> second = expandedColor(4, 5, 6);
};

TEST_F(ColorOverrideWalk, TheNthColourItemTakesTheNthFilterOfAnUnbrokenRun) {
    // A marker rather than a colour: no item or filter in this fixture is black, so it cannot be
    // confused with a real result.
    const Rgb own{0, 0, 0};
    // An item's place among its effect's colour items picks the filter: endColor is second, so
    // behind {gradation, first, second} it gets {4, 5, 6}. A filter of another kind ends the run,
    // and endColor then keeps {70, 80, 90}.
    struct Case {
        const char* name;
        Edit::EffectList effects;
        const EffectItemColor* item;
        Rgb expected; // `own` for the item's own colour
    } cases[] = {
        {"right after the filter", {mono, first}, &mono->color, {1, 2, 3}},
        {"another filter in between", {mono, other, first}, &mono->color, own},
        {"first item, first of the run", {gradation, first, second}, &gradation->startColor, {1, 2, 3}},
        {"second item, second of the run", {gradation, first, second}, &gradation->endColor, {4, 5, 6}},
        {"a run broken before the second", {gradation, first, other, second}, &gradation->endColor, own},
        {"a run too short", {gradation, first}, &gradation->endColor, own},
        {"the output after an input is skipped", {input, output, first}, &input->color, {1, 2, 3}},
        {"an input with nothing after its output", {input, output}, &input->color, own},
        {"a setting before the item's effect", {first, mono}, &mono->color, own},
        {"an item of no effect in the list", {first, second}, &mono->color, own},
    };
    for (const Case& c : cases) {
        const Rgb expected = c.expected == own ? Rgb{c.item->red, c.item->green, c.item->blue} : c.expected;
        EXPECT_EQ(walk(c.effects, *c.item), expected) << c.name;
    }
}

TEST_F(ColorOverrideWalk, DisabledSettingsStillCount) {
    // Being disabled does not take a filter out of the run or stop its colour from applying.
    first->disabled = true;
    EXPECT_EQ(walk({mono, first}, mono->color), (Rgb{1, 2, 3}));
}

TEST_F(ColorOverrideWalk, ColourItemsAskTheWalkOnlyWhileMarkedAndRegistered) {
    object->effects = {mono, first};
    const std::array<float, 4> own{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f};
    const std::array<float, 4> overridden{1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1.0f};
    // Has to come before createCommonResource below: until then even a marked read returns the
    // item's own colour.
    EXPECT_EQ(mono->color.getValue(frame, true), own);
    // The class's prototype provides the walk from its registration on.
    ExpandedColorFilter prototype;
    prototype.createCommonResource();
    EXPECT_EQ(mono->color.getValue(frame, false), own);
    EXPECT_EQ(mono->color.getValue(frame, true), overridden);
}

} // namespace FilterTest
