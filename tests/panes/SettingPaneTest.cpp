#include "../controls/DialogFixture.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/SettingLayout.h"
#include "panes/SettingOptions.h"
#include "panes/SliderSettingDialog.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Component::findSectionPoints;
using Component::SectionPoints;

struct SectionCase {
    int32_t start;
    int32_t end;
    std::vector<int32_t> offsets;
    int32_t frame;
    int32_t mode;
    SectionPoints expected;
};

TEST(SettingSectionPoints, CurrentAndNearestFollowTheHalfOfTheSectionAndTheViewMode) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const SectionCase cases[] = {
        // First half of the first section: its own index in every mode.
        {0, 100, {40}, 10, 2, {2, 0, 0}},
        {0, 100, {40}, 20, 0, {2, 0, 0}}, // the middle itself is still the first half
        // Second half: the nearest point moves on, the current one only outside mode 2.
        {0, 100, {40}, 25, 0, {2, 1, 1}},
        {0, 100, {40}, 25, 1, {2, 1, 1}},
        {0, 100, {40}, 25, 2, {2, 0, 1}},
        // The last section runs to the end; a point's own frame starts the next section.
        {0, 100, {40}, 40, 1, {2, 1, 1}},
        {0, 100, {40}, 80, 1, {2, 2, 2}},
        {0, 100, {40}, 80, 2, {2, 1, 2}},
        // Offsets count from the object's start; a middle section.
        {50, 150, {20, 60}, 75, 0, {3, 1, 1}},
        {50, 150, {20, 60}, 95, 0, {3, 2, 2}},
        // Without section points the whole object is one section.
        {10, 20, {}, 15, 0, {1, 0, 0}},
        {10, 20, {}, 16, 0, {1, 1, 1}},
        // A section as long as the frame range does not overflow.
        {0, big, {}, big - 1, 1, {1, 1, 1}},
        {-big, big, {}, -2, 1, {1, 0, 0}},
    };
    for (const SectionCase& c : cases) {
        const SectionPoints got = findSectionPoints(c.start, c.end, c.offsets, c.frame, c.mode);
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " mode " << c.mode);
        EXPECT_EQ(got.sectionCount, c.expected.sectionCount);
        EXPECT_EQ(got.current, c.expected.current);
        EXPECT_EQ(got.nearest, c.expected.nearest);
    }
}

TEST(SettingBlockRule, InputSharesItsBlockWithTheOutputAndOutputsGetNone) {
    struct Case {
        std::vector<uint8_t> kinds;
        std::vector<std::pair<int32_t, int32_t>> blocks; // first effect, count
    };
    const Case cases[] = {
        {{1, 2}, {{0, 2}}},         {{1, 2, 3, 4, 3}, {{0, 2}, {2, 1}, {3, 1}, {4, 1}}},
        {{4, 3}, {{0, 1}, {1, 1}}}, {{1}, {{0, 1}}},
        {{1, 3}, {{0, 1}, {1, 1}}}, {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const Component::BlockPlan& block : Component::planBlocks(c.kinds))
            got.emplace_back(block.first, block.count);
        EXPECT_EQ(got, c.blocks) << "with " << c.kinds.size() << " effects";
    }
}

TEST(SettingScroll, MarginIsAnEighthOfThePaneWithinOneToFourRows) {
    struct Case {
        int32_t rowHeight, paneHeight, margin;
    };
    const Case cases[] = {
        {20, 400, 50},  // the eighth
        {20, 1000, 80}, // four rows
        {20, 640, 80},  // the eighth equals four rows
        {20, 100, 20},  // one row
        {20, 0, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Component::scrollMargin(c.rowHeight, c.paneHeight), c.margin) << "pane " << c.paneHeight;
}

TEST(SettingScroll, MaximumLetsTheContentEndAMarginAboveTheBottom) {
    struct Case {
        int32_t content, pane, header, row, maximum;
    };
    const Case cases[] = {
        {500, 400, 30, 20, 180},
        {0, 400, 30, 20, 0},
        {300, 400, 30, 20, 0},
        {320, 400, 30, 20, 0},
        {321, 400, 30, 20, 1},
        {std::numeric_limits<int32_t>::max(), 0, 0, 20, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        const int32_t got = Component::maximumScroll(c.content, c.pane, c.header, c.row);
        EXPECT_EQ(got, c.maximum) << "content " << c.content;
    }
}

TEST(SettingRowLayout, RowsEndingBeforeTheRightEdgeShareTheLineWithTheNext) {
    // A plain row, two buttons side by side, a plain row and a tall text row.
    const std::vector<Component::RowExtent> rows = {{20, 1.0}, {20, 0.5}, {20, 1.0}, {20, 1.0}, {80, 1.0}};
    EXPECT_EQ(Component::stackRows(24, rows), (std::vector<int32_t>{24, 44, 44, 64, 84, 164}));
    EXPECT_EQ(Component::stackRows(24, {}), (std::vector<int32_t>{24}));
    // Three thirds: only the last one ends the line.
    const std::vector<Component::RowExtent> thirds = {{20, 1.0 / 3}, {20, 2.0 / 3}, {20, 1.0}};
    EXPECT_EQ(Component::stackRows(0, thirds), (std::vector<int32_t>{0, 0, 0, 20}));
}

TEST(SettingRowLayout, FractionsCutTheRowTowardZero) {
    struct Case {
        int32_t left, right;
        double start, end;
        int32_t cutLeft, cutRight;
    };
    const Case cases[] = {
        {0, 10, 0.5, 1.0, 5, 10},         {7, 17, 0.5, 1.0, 12, 17}, {0, 10, 0.0, 1.0 / 3, 0, 3},
        {0, 11, 0.0, 0.5, 0, 5},          {-10, 1, 0.5, 1.0, -5, 1}, {10, 5, 0.0, 1.0, 10, 10}, // no width
        {0, 300, 2.0 / 3, 1.0, 200, 300},
    };
    for (const Case& c : cases) {
        const Component::RowSpan span = Component::cutRowSpan(c.left, c.right, c.start, c.end);
        EXPECT_EQ(span.left, c.cutLeft) << c.left << ".." << c.right << " from " << c.start;
        EXPECT_EQ(span.right, c.cutRight) << c.left << ".." << c.right << " to " << c.end;
    }
}

using namespace DialogTestSupport;

class SettingOptionsTest : public DialogTest {
protected:
    int32_t stored(const char* key) {
        const std::string& text = settings->system.settings->findSection("Setting").findValue(key).text;
        return text.empty() ? -1 : std::stoi(text);
    }
};

TEST_F(SettingOptionsTest, GroupLoadsItsKeysAndStoresThemAtOnce) {
    System::IniFile& document = *settings->system.settings;
    document.loadMemory("[Setting]\nSectionViewMode=1\nSliderMoveRatio=250\n");
    {
        Component::SettingOptions options;
        EXPECT_EQ(options.sectionViewMode, 1);
        EXPECT_EQ(options.sliderMoveRatio, 250);
        EXPECT_EQ(options.sliderMoveMode, 1); // missing: the default
        options.sliderDirectMove = 1;
        options.store();
        EXPECT_EQ(stored("SliderDirectMove"), 1);
        options.sliderButtonHidden = 1;
    }
    EXPECT_EQ(stored("SliderButtonHidden"), 1); // written back when the options go
}

// Runs once the dialog's modal loop is up: picks a basis, types the sensitivity and presses a button.
void answerSliderDialog(int32_t basis, const QString& ratio, const QString& button) {
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(combos.size(), 1);
        ASSERT_EQ(edits.size(), 1);
        combos[0]->setCurrentIndex(basis);
        edits[0]->setText(ratio);
        for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
            if (push->text() == button)
                push->click();
        }
        // A refused value leaves the dialog open: cancel it.
        if (dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
}

TEST_F(SettingOptionsTest, SliderDialogStoresBothValuesOnlyWhenDecidedWithinOneToAThousand) {
    struct Case {
        int32_t basis;
        const char* ratio;
        const char* button;
        bool decided;
        int32_t moveMode, moveRatio;
    };
    const Case cases[] = {
        {0, "1", "OK", true, 0, 1},      {2, "1000", "OK", true, 2, 1000},
        {2, "0", "OK", false, 1, 100},   {0, "1001", "OK", false, 1, 100},
        {0, "abc", "OK", false, 1, 100}, {2, "500", "(closed)", false, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Component::SettingOptions options;
        options.sliderMoveMode = 1;
        options.sliderMoveRatio = 100;
        options.store();
        Component::SliderSettingDialog dialog(options);
        answerSliderDialog(c.basis, c.ratio, c.button);
        EXPECT_EQ(dialog.show(), c.decided);
        EXPECT_EQ(options.sliderMoveMode, c.moveMode);
        EXPECT_EQ(options.sliderMoveRatio, c.moveRatio);
        EXPECT_EQ(stored("SliderMoveMode"), c.moveMode);
        EXPECT_EQ(stored("SliderMoveRatio"), c.moveRatio);
    }
}

} // namespace
