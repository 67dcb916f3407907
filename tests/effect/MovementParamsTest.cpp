/*
 * Checks how movement presets travel from text files into the manager's list, and from there into
 * the menu or onto an item. Most tests write files into the fixture's folder first and then call
 * reload, because presets are read only at that point or when an EffectService is built. Refused
 * lines show up as captured log warnings, while duplicate names show up in the fixture's error
 * list.
 */
#include "effect/MovementParams.h"

#include "RegistryFixture.h"
#include "effect/EffectService.h"
#include "support/LogCapture.h"

namespace {

using Effect::MovementParamsDefine;
using Effect::MovementParamsManager;

using MovementParamsTest = TestSupport::RegistryFixture;

std::vector<double> valuesOf(const MovementParamsManager& manager, std::u16string_view name) {
    const MovementParamsDefine* define = manager.find(name);
    return define ? define->values : std::vector<double>{-999};
}

TEST_F(MovementParamsTest, ReadsProgramAndUserPresets) {
    folder.writeFile("install/preset.params", "a=1\r\nb=2,3\r\n");
    folder.writeFile(dataPath("Default/curve.params"), "params=0,0.5,1\r\n");
    // With several lines in a user file each key becomes key@file, so "a" here is "a@set" and does
    // not collide with the program's "a". The comment and the blank line are skipped silently;
    // only "bad=1=2", with its second equals sign, is logged.
    folder.writeFile(dataPath("Default/set.params"), "; comment\n\na=1\nb=2\nbad=1=2\nlast=4");
    TestSupport::LogCapture log;
    MovementParamsManager manager;
    manager.reload();
    EXPECT_EQ(valuesOf(manager, u"a"), (std::vector<double>{1}));
    EXPECT_EQ(valuesOf(manager, u"b"), (std::vector<double>{2, 3}));
    EXPECT_EQ(valuesOf(manager, u"curve"), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(valuesOf(manager, u"a@set"), (std::vector<double>{1}));
    EXPECT_EQ(valuesOf(manager, u"b@set"), (std::vector<double>{2}));
    EXPECT_EQ(valuesOf(manager, u"last@set"), (std::vector<double>{4}));
    EXPECT_EQ(manager.find(u"bad@set"), nullptr);
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
    EXPECT_TRUE(errors.empty());
    // Program presets first, then the user files in name order.
    std::vector<std::u16string> order;
    for (const auto* define : manager.getMenuList()) {
        order.push_back(define->name);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"b", u"curve", u"a@set", u"b@set", u"last@set"}));
}

// With a single line the key is dropped in favour of the file name, so "x" in preset.params is
// found as "preset".
TEST_F(MovementParamsTest, SingleLineProgramFileIsNamedAfterTheFile) {
    folder.writeFile("install/preset.params", "x=0.25\n");
    MovementParamsManager manager;
    manager.reload();
    EXPECT_EQ(valuesOf(manager, u"preset"), (std::vector<double>{0.25}));
}

TEST_F(MovementParamsTest, BadNumberCostsOnlyItsLine) {
    // Four lines fail: an empty number in the middle (a and the last line), text that is no number
    // (c) and a trailing comma (d). That makes the four warnings below.
    folder.writeFile("install/preset.params", "a=1,,2\nb=5\nc=x\nd=1,\n=7\n壊れた値=1,,2\n");
    TestSupport::LogCapture log;
    MovementParamsManager manager;
    manager.reload();
    EXPECT_EQ(manager.find(u"a"), nullptr);
    EXPECT_EQ(manager.find(u"c"), nullptr);
    EXPECT_EQ(manager.find(u"d"), nullptr);
    EXPECT_EQ(valuesOf(manager, u"b"), (std::vector<double>{5}));
    EXPECT_EQ(valuesOf(manager, u""), (std::vector<double>{7})); // an empty key is a name too
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 4u);
    // A preset that was never made stores no menu options.
    EXPECT_TRUE(settings.findSection("Params.壊れた値").section->empty());
}

TEST_F(MovementParamsTest, DuplicateNameKeepsTheFirst) {
    folder.writeFile("install/preset.params", "a=1\nb=2\n");
    folder.writeFile(dataPath("Default/a.params"), "params=9\n");
    folder.writeFile(dataPath("Default/z.params"), "params=8\n");
    // The file name is added even when the key already contains an @, so both lines become
    // "b@z2@z2" and the second is refused with the value 1 kept.
    folder.writeFile(dataPath("Default/z2.params"), "b@z2=1\nb@z2=2\n");
    MovementParamsManager manager;
    manager.reload();
    EXPECT_EQ(valuesOf(manager, u"a"), (std::vector<double>{1}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              u"Failed to register movement params. [a]\n\nDuplicate params with the same key exist.");
    EXPECT_EQ(errors[1],
              u"Failed to register movement params. [b@z2@z2]\n\nDuplicate params with the same key exist.");
    EXPECT_EQ(valuesOf(manager, u"b@z2@z2"), (std::vector<double>{1}));
}

TEST_F(MovementParamsTest, SavesOneLineAndReloadsIt) {
    TestSupport::LogCapture log;
    const std::u16string path = MovementParamsDefine::getUserPresetPath(u"mine");
    MovementParamsDefine::saveMovementParamsFile(path, {0.125, 3, 0.25, 2, 0});
    EXPECT_EQ(folder.readFile(dataPath("Default/mine.params")), "params=0.125,3,0.25,2,0\r\n");
    // An empty list still writes its key, and reading "params=" back gives a preset without values
    // rather than a refused line.
    MovementParamsDefine::saveMovementParamsFile(u"%Default%/empty.params", {});
    EXPECT_EQ(folder.readFile(dataPath("Default/empty.params")), "params=\r\n");
    MovementParamsManager manager;
    manager.reload();
    EXPECT_EQ(valuesOf(manager, u"mine"), (std::vector<double>{0.125, 3, 0.25, 2, 0}));
    EXPECT_EQ(valuesOf(manager, u"empty"), (std::vector<double>{}));
}

TEST_F(MovementParamsTest, AppliedPresetIsTheTimeCurveOfTheItem) {
    // The file must exist before the service is built, since the constructor loads the presets and
    // no reload follows.
    folder.writeFile(dataPath("Default/ease.params"), "params=0.25,0,0.25,1\n");
    Effect::EffectService service;
    Effect::ItemList items;
    Effect::EffectItemNumber item(items, u"X", 0, 0, 100, 0.01);
    item.fromString("0.00,100.00,直線移動(時間制御),0");
    service.movementParams().find(u"ease")->applyTo(item);
    // Applying a preset leaves values, movement and flags alone and adds its numbers after the
    // bar.
    EXPECT_EQ(item.toString(), "0.00,100.00,直線移動(時間制御),0|0.25,0,0.25,1");
}

// The name becomes part of a file path, so separators, a parent folder and an empty name must
// throw before any path is returned.
TEST_F(MovementParamsTest, UnsafePresetNamesAreRefused) {
    for (const char16_t* name : {u"../evil", u"a/b", u"a\\b", u"..", u""}) {
        EXPECT_THROW(MovementParamsDefine::getUserPresetPath(name), std::runtime_error);
    }
}

TEST_F(MovementParamsTest, LabelsAndOrderSurviveAReload) {
    folder.writeFile("install/preset.params", "a=1\nb=2\n");
    MovementParamsManager manager;
    manager.reload();
    manager.find(u"b")->label = u"曲線";
    manager.find(u"b")->order = -1;
    // The reload replaces the list, and the options of the old presets are stored as it goes.
    // Presets are therefore looked up again afterwards instead of being kept as pointers.
    manager.reload();
    EXPECT_EQ(manager.find(u"b")->label, u"曲線");
    EXPECT_EQ(manager.getMenuList().front()->name, u"b");
    // The counter goes on, so a preset without stored options gets a larger order.
    EXPECT_EQ(manager.find(u"a")->order, 0); // stored when the first list went
    // Only b has a label; a, whose label is empty, adds nothing to the list.
    ASSERT_EQ(manager.getLabelList().size(), 1u);
    EXPECT_EQ(*manager.getLabelList()[0], u"曲線");
}

TEST_F(MovementParamsTest, RegistryLoadsThePresets) {
    folder.writeFile(dataPath("Default/curve.params"), "params=1,2\n");
    Effect::EffectService service;
    EXPECT_EQ(valuesOf(service.movementParams(), u"curve"), (std::vector<double>{1, 2}));
}

} // namespace
