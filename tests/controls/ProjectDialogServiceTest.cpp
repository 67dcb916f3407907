/*
 * Checks the dialogs a project asks its user for, without opening one. Each test swaps in a runner
 * for the dialog, message box or file dialog, calls the service through the Edit::ProjectDialogs
 * interface, and compares both the request the runner saw and the answer that came back. The
 * runners are global, so each one is put back after use: by ScriptedDialogs in its destructor, by
 * the other tests with an explicit call.
 */
#include "controls/ProjectDialogService.h"

#include "DialogFixture.h"
#include "controls/InputDialogs.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "timeline/FrameRate.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;

// Answers every dialog by writing its items' values; what it saw stays for the checks.
class ScriptedDialogs {
public:
    // Installing the runner and remembering the old one happen in one step. The lambda captures
    // this, so the object must stay where it was made while the runner is installed.
    explicit ScriptedDialogs(std::function<bool(DialogTemplate&)> answer)
        : previous(Dialog::setDialogRunner([this, answer](DialogTemplate& dialog) {
              titles.push_back(dialog.title);
              // Titles pile up over several dialogs, while labels are started afresh and describe
              // the latest dialog.
              labels.clear();
              for (const auto& item : dialog.items)
                  labels.push_back(item->label);
              // Has to be read here, inside the runner, because it asks about the state during the
              // dialog and not after it.
              modal = Platform::Ui::modalOpen();
              return answer(dialog);
          })) {}
    ~ScriptedDialogs() { Dialog::setDialogRunner(std::move(previous)); }

    std::vector<std::u16string> titles;
    std::vector<std::u16string> labels;
    bool modal = false;

private:
    // Declared last, so its initialiser installs the runner after the vectors it writes to have
    // been constructed.
    Dialog::DialogRunner previous;
};

// Looks a row up by position; a position past the last row throws from at().
template <class Item> Item& itemAt(DialogTemplate& dialog, size_t index) {
    auto* item = dynamic_cast<Item*>(dialog.items.at(index).get());
    EXPECT_NE(item, nullptr);
    return *item;
}

class ProjectDialogServiceTest : public DialogTest {
protected:
    Dialog::ProjectDialogService service;
    // Declared after service, so the lookup runs once that object exists. The tests go through the
    // interface, as the callers of the service do.
    Edit::ProjectDialogs& dialogs = System::service<Edit::ProjectDialogs>();
};

TEST_F(ProjectDialogServiceTest, SceneDialogShowsTheRowsAskedForAndReturnsWhatWasDecided) {
    struct Case {
        bool withName;
        std::vector<std::u16string> labels;
    };
    for (const Case& c : {Case{true, {u"名前", u"解像度", u"フレームレート", u"サンプリングレート"}},
                          Case{false, {u"解像度", u"フレームレート", u"サンプリングレート"}}}) {
        SCOPED_TRACE(c.withName);
        ScriptedDialogs user([&c](DialogTemplate& dialog) {
            // The name row shifts the others by one: with it the size is row 1, the frame rate 2
            // and the sample rate 3; without it they are 0, 1 and 2.
            const size_t first = c.withName ? 1 : 0;
            if (c.withName)
                itemAt<Dialog::DialogItemText>(dialog, 0).value = u"Scene 2";
            auto& size = itemAt<Dialog::DialogItemImageSize>(dialog, first);
            size.imageWidth = 1280;
            size.imageHeight = 720;
            itemAt<Dialog::DialogItemNumber>(dialog, first + 1).value = 29.97;
            itemAt<Dialog::DialogItemInteger>(dialog, first + 2).value = 48000;
            return true;
        });
        // Every value the user edits differs from the start, so a field handed back unedited fails
        // its check. The name is the exception without its row: it must stay "Root".
        const Edit::SceneSettings start{u"Root", 1920, 1080, 30, 1, 44100};
        const std::optional<Edit::SceneSettings> chosen =
            dialogs.editScene(u"シーンを作成", start, c.withName);
        ASSERT_TRUE(chosen);
        Edit::FrameRate expected;
        // Takes the expected rate and scale from FrameRate itself, so the test asks for the same
        // fraction for 29.97 without spelling it out.
        ASSERT_TRUE(expected.setFps(29.97));
        EXPECT_EQ(user.titles, std::vector<std::u16string>{u"シーンを作成"});
        EXPECT_EQ(user.labels, c.labels);
        EXPECT_TRUE(user.modal);
        EXPECT_EQ(chosen->name, c.withName ? u"Scene 2" : u"Root");
        EXPECT_EQ(chosen->width, 1280);
        EXPECT_EQ(chosen->height, 720);
        EXPECT_EQ(chosen->videoRate, expected.rate);
        EXPECT_EQ(chosen->videoScale, expected.scale);
        EXPECT_EQ(chosen->audioRate, 48000);
    }
}

TEST_F(ProjectDialogServiceTest, CancelledDialogsAnswerNothing) {
    ScriptedDialogs user([](DialogTemplate& dialog) {
        for (const auto& item : dialog.items) {
            // Typing before the refusal matters: a service that returned the edited rows
            // regardless of the answer would be caught.
            if (auto* text = dynamic_cast<Dialog::DialogItemText*>(item.get()))
                text->value = u"typed";
        }
        return false;
    });
    EXPECT_EQ(dialogs.editScene(u"シーンの設定", {}, true), std::nullopt);
    EXPECT_EQ(dialogs.inputString(u"シーン名を変更", u"Root"), std::nullopt);
    EXPECT_EQ(user.titles, (std::vector<std::u16string>{u"シーンの設定", u"シーン名を変更"}));
}

TEST_F(ProjectDialogServiceTest, InputStringIsOneRequiredNameLine) {
    ScriptedDialogs user([](DialogTemplate& dialog) {
        auto& text = itemAt<Dialog::DialogItemText>(dialog, 0);
        // The current name must arrive as the starting text; the runner then replaces it, so the
        // result shows which of the two is returned.
        EXPECT_EQ(text.value, u"Root");
        EXPECT_TRUE(text.required);
        text.value = u"Intro";
        return true;
    });
    EXPECT_EQ(dialogs.inputString(u"シーン名を変更", u"Root"), std::optional<std::u16string>(u"Intro"));
    EXPECT_EQ(user.labels, std::vector<std::u16string>{u"名前"});
}

TEST_F(ProjectDialogServiceTest, ConfirmIsTheWarningBoxAndTrueOnlyForOk) {
    std::vector<Platform::Ui::MessageBoxRequest> shown;
    // The runner captures this by reference, so changing it between the two calls changes what the
    // next box answers.
    Platform::Ui::MessageAnswer answer = Platform::Ui::MessageAnswer::Ok;
    auto previous = Platform::Ui::setMessageBoxRunner([&](const Platform::Ui::MessageBoxRequest& request) {
        shown.push_back(request);
        return answer;
    });
    EXPECT_TRUE(dialogs.confirm(u"上書きしますか？"));
    answer = Platform::Ui::MessageAnswer::Cancel;
    EXPECT_FALSE(dialogs.confirm(u"上書きしますか？"));
    // Put back before the first ASSERT, which may leave the test early; the runner refers to
    // locals and must not outlive them.
    Platform::Ui::setMessageBoxRunner(std::move(previous));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"上書きしますか？");
    EXPECT_EQ(shown[0].icon, Platform::Ui::MessageIcon::Warning);
    EXPECT_EQ(shown[0].buttons, Platform::Ui::MessageButtons::OkCancel);
}

TEST_F(ProjectDialogServiceTest, SaveFileAsksWithTheProjectFilterAndOverwritePrompt) {
    std::vector<Platform::Ui::FileDialogRequest> asked;
    Platform::Ui::FileDialogAnswer answer{Platform::Ui::FileDialogOutcome::Chosen, u"/tmp/b.zep2"};
    auto previous = Platform::Ui::setFileDialogRunner([&](const Platform::Ui::FileDialogRequest& request) {
        asked.push_back(request);
        return answer;
    });
    EXPECT_EQ(dialogs.chooseSaveFile(u"/tmp/a.zep2"), std::optional<std::u16string>(u"/tmp/b.zep2"));
    // A default answer stands for a dialog closed without a choice, so the path of the first
    // answer must not come back.
    answer = {};
    EXPECT_EQ(dialogs.chooseSaveFile(u"/tmp/a.zep2"), std::nullopt);
    Platform::Ui::setFileDialogRunner(std::move(previous));
    ASSERT_EQ(asked.size(), 2u);
    const Platform::Ui::FileDialogRequest& first = asked[0];
    EXPECT_EQ(first.kind, Platform::Ui::FileDialogKind::Save);
    EXPECT_EQ(first.path, u"/tmp/a.zep2");
    ASSERT_EQ(first.filters.size(), 2u);
    EXPECT_EQ(first.filters[0].description, u"ProjectFile (*.zep2)");
    EXPECT_EQ(first.filters[0].patterns, std::vector<std::u16string>{u"*.zep2"});
    EXPECT_EQ(first.filterIndex, 0);
    // The suffix is expected without its dot, unlike the filter pattern.
    EXPECT_EQ(first.defaultSuffix, u"zep2");
    EXPECT_TRUE(first.overwritePrompt);
}

} // namespace
