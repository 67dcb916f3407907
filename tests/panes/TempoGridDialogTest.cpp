/*
 * Checks the tempo grid dialog without opening a window. A runner installed in place of the usual
 * one receives the dialog template, copies its title and rows, writes its answers into the items
 * and returns whether the dialog was decided. The tests then compare the copied rows, and the
 * caller's values after the call.
 */
#include "panes/TempoGridDialog.h"

#include "controls/DialogItems.h"
#include "core/Provider.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Component::TempoGridValues;

// Integer rows are widened to double so that both kinds of item fit one list.
struct Row {
    std::u16string label;
    double value;
    double min;
    double max;
};

// What a dialog showed, read by the runner that answers it.
std::vector<Row> rowsOf(Dialog::DialogTemplate& dialog) {
    std::vector<Row> rows;
    for (const auto& item : dialog.items) {
        if (auto* number = dynamic_cast<Dialog::DialogItemNumber*>(item.get()))
            rows.push_back({item->label, number->value, number->min, number->max});
        else if (auto* integer = dynamic_cast<Dialog::DialogItemInteger*>(item.get()))
            rows.push_back({item->label, double(integer->value), double(integer->min), double(integer->max)});
        else
            ADD_FAILURE() << "an item of another kind";
    }
    return rows;
}

// Swaps the dialog runner for the length of a test and puts the old one back at the end.
class TempoGridDialogTest : public testing::Test {
protected:
    TempoGridDialogTest() { TestSupport::ensureUiApplication(); }
    ~TempoGridDialogTest() override { Dialog::setDialogRunner(std::move(previous)); }

    // Answers the dialog with the texts' values, decided or not.
    void answer(bool decided, double tempo, int32_t beats, double offset) {
        // The runner replaced here is kept for restoring. A second call without a restore in
        // between would overwrite it with the test's own runner.
        previous = Dialog::setDialogRunner([=, this](Dialog::DialogTemplate& dialog) {
            title = dialog.title;
            shown = rowsOf(dialog);
            // The casts below rely on three items in a fixed order, so any other count cancels the
            // dialog.
            if (shown.size() != 3)
                return false;
            // Written even when the answer is to cancel, so a test can see that cancelled input
            // does not reach the caller.
            static_cast<Dialog::DialogItemNumber&>(*dialog.items[0]).value = tempo;
            static_cast<Dialog::DialogItemInteger&>(*dialog.items[1]).value = beats;
            static_cast<Dialog::DialogItemNumber&>(*dialog.items[2]).value = offset;
            return decided;
        });
    }

    Component::TempoGridDialogService service;
    Component::TempoGridDialog& dialogs = System::service<Component::TempoGridDialog>();
    Dialog::DialogRunner previous;
    std::u16string title;
    std::vector<Row> shown;
};

TEST_F(TempoGridDialogTest, ShowsTheThreeRowsWithTheirRangesAndTheFloatsAsTyped) {
    answer(false, 0, 0, 0);
    TempoGridValues values{120.1f, 4, 0.1f};
    EXPECT_FALSE(dialogs.editTempoGrid(values));
    EXPECT_EQ(title, u"グリッド(BPM)の設定");
    // Widening 120.1f directly would give about 120.0999985, so an exact 120.1 shows that the
    // float is converted by way of its short decimal form.
    const std::vector<std::pair<std::u16string, std::vector<double>>> expected = {
        {u"テンポ", {120.1, 1.0, 1000.0}},
        {u"拍子", {4.0, 0.0, 100.0}},
        {u"基準時間", {0.1, -3600.0, 3600.0}},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].label, expected[i].first);
        EXPECT_EQ((std::vector<double>{shown[i].value, shown[i].min, shown[i].max}), expected[i].second);
    }
}

TEST_F(TempoGridDialogTest, WritesTheValuesOnlyWhenDecided) {
    struct Case {
        bool decided;
        TempoGridValues after;
    };
    // 150.5 and -1.25 are exact as floats, so plain equality holds after the conversion from
    // double.
    for (const Case& c : {Case{false, {120.0f, 4, 0.0f}}, Case{true, {150.5f, 3, -1.25f}}}) {
        SCOPED_TRACE(c.decided);
        answer(c.decided, 150.5, 3, -1.25);
        TempoGridValues values{120.0f, 4, 0.0f};
        EXPECT_EQ(dialogs.editTempoGrid(values), c.decided);
        EXPECT_EQ(values.beatsPerMinute, c.after.beatsPerMinute);
        EXPECT_EQ(values.beatsPerBar, c.after.beatsPerBar);
        EXPECT_EQ(values.offsetSeconds, c.after.offsetSeconds);
        // Puts the earlier runner back before the next case saves it again.
        Dialog::setDialogRunner(std::move(previous));
    }
}

} // namespace
