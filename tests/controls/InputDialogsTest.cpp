/*
 * Runs the input dialogs and checks which values they write back to the caller. show() blocks in a
 * modal loop, so a test first queues zero-delay timers; they fire inside that loop, find the
 * dialog as the active modal widget, type into it and press a button or Enter. A refused or
 * abandoned dialog must leave the caller's variables as they were. The test of the linked frame
 * and second fields needs no loop: it lays the dialog out and sets the texts directly.
 */
#include "controls/InputDialogs.h"

#include "DialogFixture.h"
#include "core/Provider.h"
#include "timeline/FrameRate.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;

// Runs once the dialog's modal loop is up: types into its edits in row order, then presses a button.
void queueAnswer(std::vector<std::u16string> texts, const QString& button) {
    // Captured by value, because queueAnswer has returned long before the timer fires.
    QTimer::singleShot(0, [texts, button] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Direct children only, so the line edit inside a combo box is left out and the texts go
        // to the plain edit rows.
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(size_t(edits.size()), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            edits[qsizetype(i)]->setText(QString::fromStdU16String(texts[i]));
        for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
            if (push->text() == button)
                push->click();
        }
        // Still visible means that no button matched or the input was refused. Without the reject,
        // show() would wait forever; being queued, it runs after this handler has finished.
        if (dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
}

class SceneDialogTest : public DialogTest {};

TEST_F(SceneDialogTest, NewSceneIsStoredWithTheRateThatThirtyFramesLessATenthGive) {
    std::u16string name = u"Root";
    int32_t width = 640, height = 480, samplingRate = 44100;
    Edit::FrameRate rate;
    Dialog::SceneDialog dialog(u"シーンを作成");
    // The texts follow the row order: name, width, height, frame rate, sampling rate. Each differs
    // from the starting value, so a row that is not written back shows up.
    queueAnswer({u"Scene 2", u"1920", u"1080", u"29.97", u"48000"}, "OK");
    ASSERT_TRUE(dialog.show(&name, &width, &height, &rate, &samplingRate));
    // The typed 29.97 is compared with what setFps makes of the same number, so the test does not
    // fix the rate and scale pair itself.
    Edit::FrameRate expected;
    ASSERT_TRUE(expected.setFps(29.97));
    EXPECT_EQ(name, u"Scene 2");
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(rate.rate, expected.rate);
    EXPECT_EQ(rate.scale, expected.scale);
    EXPECT_EQ(samplingRate, 48000);
}

TEST_F(SceneDialogTest, SizesOutsideTheRangeAreRefusedAndNothingIsWritten) {
    for (const std::u16string bad : {u"16", u"20000"}) {
        int32_t width = 640, height = 480;
        Dialog::SceneDialog dialog(u"シーンの設定");
        queueAnswer({bad, u"480"}, {});
        // A single row shows no OK button; Enter decides.
        QTimer::singleShot(0, [] {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(QApplication::activeModalWidget(), &enter);
        });
        // Null pointers leave their rows out, so the two texts land in width and height. 16 lies
        // below the lower limit of 32 and 20000 above the upper limit of 16384.
        EXPECT_FALSE(dialog.show(nullptr, &width, &height, nullptr, nullptr));
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(tip(), u"値が不正です (32 - 16384)");
    }
}

TEST_F(DialogTest, FrameLengthFieldsFollowEachOther) {
    Dialog::FrameLengthDialog dialog(u"区間の長さを変更", 30, 1);
    // 60 frames at a rate of 30 to 1 give the 2 seconds expected below.
    dialog.build(60, 0, 2000000000);
    auto window = layOut(dialog);
    QObject* seconds = dialog.secondsItem->control;
    QObject* frames = dialog.framesItem->control;
    // The frames row filled the seconds when it got its text.
    EXPECT_EQ(Platform::Ui::controlText(seconds), u"2");
    EXPECT_FALSE(dialog.decideButton);
    EXPECT_FALSE(dialog.enterIgnored);

    struct Step {
        bool typeFrames; // else the seconds
        std::u16string typed;
        std::u16string frames;
        std::u16string seconds;
    };
    // All steps use the same dialog, so each starts from the texts of the one before. Seconds
    // times 30 are rounded to whole frames: 1.25 gives 37.5 and so 38. Going back, 7 frames are
    // 0.233333 seconds, cut to six decimals. Text that is no number, or none at all, empties the
    // other field, and " 2 " counts as 2 while its spaces stay in the edit.
    for (const Step& step : {Step{true, u"90", u"90", u"3"}, Step{false, u"1.5", u"45", u"1.5"},
                             Step{false, u"1.25", u"38", u"1.25"}, Step{false, u"", u"", u""},
                             Step{true, u"7", u"7", u"0.233333"}, Step{true, u"x", u"x", u""},
                             Step{false, u" 2 ", u"60", u" 2 "}}) {
        SCOPED_TRACE(std::string(step.typeFrames ? "frames " : "seconds ") +
                     System::toUtf8String(step.typed));
        Platform::Ui::setControlText(step.typeFrames ? frames : seconds, step.typed);
        EXPECT_EQ(Platform::Ui::controlText(frames), step.frames);
        EXPECT_EQ(Platform::Ui::controlText(seconds), step.seconds);
    }
}

TEST_F(DialogTest, FrameLengthQuestionAnswersTheFramesOrNothing) {
    // Made before the lookup below, which asks for the service by its interface.
    Dialog::CommandDialogService service;
    Edit::CommandDialogs& dialogs = System::service<Edit::CommandDialogs>();
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        dialog->findChildren<QLineEdit*>()[0]->setText("1.5");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
    });
    // The first edit holds the seconds: 1.5 typed there comes back as 45 frames, at 30 frames a
    // second.
    EXPECT_EQ(dialogs.askFrameLength(u"空のフレームを挿入", 0), std::optional<int32_t>(45));
    // With no texts and no button the dialog is only rejected, and that must give nullopt and not
    // the 5 it was asked with.
    queueAnswer({}, {});
    EXPECT_EQ(dialogs.askNumber(u"設定", u"設定値", 5), std::nullopt);
    // A fraction is kept as typed, and the value asked about shows as it is.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        QLineEdit* edit = dialog->findChildren<QLineEdit*>()[0];
        EXPECT_EQ(edit->text(), "1.25");
        edit->setText("2.5");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
    });
    EXPECT_EQ(dialogs.askNumber(u"設定", u"設定値", 1.25), std::optional<double>(2.5));
}

TEST_F(DialogTest, NameAndLabelAreWrittenBackOnlyWhenDecided) {
    struct Case {
        std::u16string typedName;
        const char* button;
        bool decided;
    };
    // The slash makes "a/b" unacceptable as a name, so OK leaves the dialog open until queueAnswer
    // rejects it, and the old name survives.
    for (const Case& c : {Case{u"preset", "OK", true}, Case{u"a/b", "OK", false}}) {
        std::u16string name = u"old", label = u"色";
        Dialog::AliasDialog dialog(u"円");
        EXPECT_EQ(dialog.title, u"エイリアスを作成 - 円");
        queueAnswer({c.typedName}, c.button);
        EXPECT_EQ(dialog.show(Dialog::AliasDialog::kNameLabel, name, label, {u"色", u"形"}), c.decided);
        EXPECT_EQ(name, c.decided ? c.typedName : u"old");
        EXPECT_EQ(label, u"色");
    }
}

TEST_F(DialogTest, EnterInTheLabelsEditDecidesWhenEnterSubmits) {
    settings->enableEnterSubmit = 1;
    std::u16string name = u"preset", label = u"色";
    Dialog::InputNameLabelDialog dialog(u"プリセットを保存");
    QTimer::singleShot(0, [] {
        auto* combo = QApplication::activeModalWidget()->findChild<QComboBox*>();
        // Enter goes to the line edit inside the combo box and not to the dialog, so the setting
        // has to work from there too.
        combo->setEditText("形");
        combo->lineEdit()->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(combo->lineEdit(), &enter);
    });
    // A way out if Enter did not decide: the dialog is rejected and the test fails at EXPECT_TRUE
    // instead of hanging. Once the dialog has closed there is no modal widget and nothing happens.
    QTimer::singleShot(0, [] {
        if (QWidget* open = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(open, "reject", Qt::QueuedConnection);
    });
    EXPECT_TRUE(dialog.show(u"名前", name, label, {u"色"}));
    EXPECT_EQ(label, u"形");
}

} // namespace
