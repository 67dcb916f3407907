/*
 * Covers the side of time control that needs no window: which items of an object can be targets,
 * how they are named, and the loop that saves a curve as a preset. The object gets a filter with a
 * group of three items and a single one, all under time control. The preset tests replace the
 * dialogs by scripted answers, write into the test's folder, and then ask the preset manager what
 * it holds.
 */
#include "panes/TimeSetting.h"

#include "../timeline/TimelineFixture.h"
#include "PointEffect.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/MovementParams.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::EffectItemTarget;
using namespace TestSupport;

class TimeSettingTest : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        object = make(u"画像ファイル", 0, 0, 100);
        filter = std::make_shared<PointEffect>();
        object->effects.push_back(filter);
        for (Effect::EffectItemNumber* item : {&filter->x, &filter->y, &filter->z, &filter->size})
            item->movement = &registry->timeControlMovement();
    }

    Edit::ObjectHandle object;
    std::shared_ptr<PointEffect> filter;
};

// A group is listed once, through its first item. Its name starts at the item given and wraps
// round, so y gives Y,Z,X. Once ungrouped, the four items are listed one by one.
TEST_F(TimeSettingTest, TargetsListAGroupOnceAndNameEveryMember) {
    ASSERT_GE(object->effects.size(), 2u);
    const std::vector<EffectItemTarget> targets = Component::collectTimeControlTargets(object);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].item, &filter->x);
    EXPECT_EQ(targets[1].item, &filter->size);
    EXPECT_EQ(Component::getTargetName(targets[0]), u"位置 [X,Y,Z]");
    EXPECT_EQ(Component::getTargetName({object, filter, &filter->y}), u"位置 [Y,Z,X]");
    EXPECT_EQ(Component::getTargetName(targets[1]), u"位置 [大きさ]");
    filter->point.grouped = false;
    EXPECT_EQ(Component::collectTimeControlTargets(object).size(), 4u);
    EXPECT_EQ(Component::getTargetName({object, filter, &filter->y}), u"位置 [Y]");
}

TEST_F(TimeSettingTest, FocusLooksOnlyAtTheOutputOfAnInput) {
    // The filter's items do not count for the focus, only for the menu.
    EXPECT_FALSE(Component::focusTimeControlTarget(object).has_value());
    auto& output = effectOf(*object, 1);
    // Index 1 is the object's output; the filter is left as it was, so this change alone makes the
    // focus find a target.
    output.x.movement = &registry->timeControlMovement();
    const std::optional<EffectItemTarget> found = Component::focusTimeControlTarget(object);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->item, &output.x);
    EXPECT_EQ(found->effect, object->effects[1]);
    // An output is named after the object's first effect.
    EXPECT_EQ(Component::getTargetName(*found), u"画像ファイル [X]");
}

// Answers the name dialog from a list and records every question.
struct ScriptedDialogs {
    struct Answer {
        std::u16string name;
        std::u16string label;
    };
    std::vector<Answer> answers; // past the end: cancel
    // One answer per question; past the end the answer is no.
    std::vector<bool> overwrite;
    std::vector<std::u16string> shownNames, questions, errors;

    // The lambdas capture this, so the ScriptedDialogs must outlive the seams it returns.
    Component::PresetSaveDialogs seams() {
        return {[this](std::u16string& name, std::u16string& label, const std::vector<std::u16string>&) {
                    // Recorded before the answer replaces it, so shownNames holds what each dialog
                    // opened with. The entry just added counts this call: with three answers the
                    // fourth call is the first to cancel.
                    shownNames.push_back(name);
                    if (shownNames.size() > answers.size())
                        return false;
                    name = answers[shownNames.size() - 1].name;
                    label = answers[shownNames.size() - 1].label;
                    return true;
                },
                [this](const std::u16string& question) {
                    questions.push_back(question);
                    const bool yes = questions.size() <= overwrite.size() && overwrite[questions.size() - 1];
                    return yes;
                },
                [this](const std::u16string& message) { errors.push_back(message); }};
    }
};

// A refused name is shown again in the next dialog: after three unsafe names the fourth dialog
// opens with the last of them and is cancelled. Declining the overwrite of "taken" also asks again
// with that name; the second time it is confirmed, and the label "l" is written.
TEST_F(TimeSettingTest, SavingAPresetAsksUntilTheNameIsUsable) {
    Effect::MovementParamsManager& presets = registry->movementParams();
    const std::vector<double> curve = {0.25, 0.5, 0.125, 1};
    folder.writeFile("install/data/Default/taken.params", "params=1,2,3,4\n");
    struct Case {
        const char* what;
        std::vector<ScriptedDialogs::Answer> answers;
        std::vector<bool> overwrite;
        bool saved;
        size_t asked, questions;
        const char16_t* lastShown; // the name the dialog showed last
        bool written;
    };
    const Case cases[] = {
        {"a free name", {{u"new", u"mine"}}, {}, true, 1, 0, u"", true},
        {"unsafe names go back to the dialog",
         {{u"a/b", u""}, {u"a\\b", u""}, {u"..", u""}},
         {},
         false,
         4,
         0,
         u"..",
         false},
        {"declining the overwrite asks again",
         {{u"taken", u""}, {u"taken", u"l"}},
         {false, true},
         true,
         2,
         2,
         u"taken",
         true},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.answers = c.answers;
        dialogs.overwrite = c.overwrite;
        EXPECT_EQ(Component::saveTimeControlPreset(curve, presets, dialogs.seams()), c.saved) << c.what;
        EXPECT_EQ(dialogs.shownNames.size(), c.asked) << c.what;
        EXPECT_EQ(dialogs.questions.size(), c.questions) << c.what;
        EXPECT_TRUE(dialogs.errors.empty()) << c.what;
        EXPECT_EQ(dialogs.shownNames.back(), c.lastShown) << c.what;
        // With nothing saved there is no preset to look up under the last name.
        if (!c.written)
            continue;
        Effect::MovementParamsDefine* preset = presets.find(c.answers.back().name);
        ASSERT_NE(preset, nullptr) << c.what;
        EXPECT_EQ(preset->values, curve) << c.what;
        EXPECT_EQ(preset->label, c.answers.back().label) << c.what;
    }
    // A name with a separator must not be cut to its first part and stored as "a".
    EXPECT_EQ(presets.find(u"a"), nullptr);
}

TEST_F(TimeSettingTest, AFailedWriteIsReportedAndThePresetsListedAnew) {
    Effect::MovementParamsManager& presets = registry->movementParams();
    folder.makeFolder("install/data/Default/blocked.params"); // a folder cannot be written as a file
    folder.writeFile("install/data/Default/other.params", "params=0.5,0.5,0.5,0.5\n");
    ASSERT_EQ(presets.find(u"other"), nullptr);
    ScriptedDialogs dialogs;
    dialogs.answers = {{u"blocked", u""}};
    // Agrees should the folder make the name count as taken; whether the question comes is not
    // checked here.
    dialogs.overwrite = {true};
    // True does not mean that the file was written; the failure shows in errors alone.
    EXPECT_TRUE(Component::saveTimeControlPreset({0.1, 0.2, 0.3, 0.4}, presets, dialogs.seams()));
    EXPECT_EQ(dialogs.errors, (std::vector<std::u16string>{u"プリセットの保存に失敗しました"}));
    // The file was on disk but not in the list, so finding it now shows that the list is read
    // again even after a failed write.
    EXPECT_NE(presets.find(u"other"), nullptr);
}

} // namespace
