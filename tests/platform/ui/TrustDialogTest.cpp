/*
 * Runs the trust dialog for real and looks at it from inside its own modal loop, then checks the
 * answer it returns for each way of ending it. A timer queued before the dialog opens fires once
 * it is running and passes it to the test's function, which inspects the labels and closes it. A
 * last test replaces the runner instead, so no dialog is shown.
 */
#include "platform/ui/TrustDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace Platform::Ui {
namespace {

TrustDialogRequest sampleRequest() {
    TrustDialogRequest request;
    request.title = u"Title";
    request.headline = u"Headline";
    request.file = u"folder\\name.anm2";
    request.risk = u"Risk";
    request.advice = u"Advice";
    request.note = u"Note";
    request.confirm = u"Trust it";
    request.decline = u"No";
    return request;
}

// Matches the whole text exactly and returns the first such child of the given type, or null when
// there is none.
template <class T> T* childWithText(QWidget& dialog, const QString& text) {
    for (T* child : dialog.findChildren<T*>()) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

// Shows the desktop dialog and, once it runs, hands it to `act`, which must end it.
bool runDesktopDialog(const std::function<void(QDialog&)>& act) {
    TrustDialogRunner previous = setTrustDialogRunner(nullptr);
    // Queued first because showTrustDialog blocks until the dialog ends; the captured references
    // stay valid, as the callback runs during that call.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
    const bool confirmed = showTrustDialog(sampleRequest());
    setTrustDialogRunner(previous);
    return confirmed;
}

TEST(TrustDialog, ShowsTheFileFramedInBoldAndAnswersByTheButtonPressed) {
    struct Case {
        const char* how;
        std::function<void(QDialog&)> end;
        bool confirmed;
    };
    // Closing without a choice must count as a refusal, the same as the second button.
    const Case cases[] = {
        {"confirm button", [](QDialog& d) { childWithText<QPushButton>(d, "Trust it")->click(); }, true},
        {"second button", [](QDialog& d) { childWithText<QPushButton>(d, "No")->click(); }, false},
        {"closed", [](QDialog& d) { d.reject(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(runDesktopDialog([&](QDialog& dialog) {
                      EXPECT_EQ(dialog.windowTitle(), "Title");
                      QLabel* file = childWithText<QLabel>(dialog, "folder\\name.anm2");
                      ASSERT_NE(file, nullptr);
                      EXPECT_TRUE(file->font().bold());
                      EXPECT_EQ(file->frameShape(), QFrame::Box);
                      for (const char* line : {"Headline", "Risk", "Advice", "Note"}) {
                          EXPECT_NE(childWithText<QLabel>(dialog, line), nullptr) << line;
                      }
                      // "No" is shorter than a usual label, so this checks that the button keeps a
                      // minimum width.
                      EXPECT_GE(childWithText<QPushButton>(dialog, "No")->width(), 64);
                      c.end(dialog);
                  }),
                  c.confirmed);
    }
}

TEST(TrustDialog, AReplacedRunnerAnswersInsteadOfTheDesktop) {
    std::vector<std::u16string> asked;
    TrustDialogRunner previous = setTrustDialogRunner([&](const TrustDialogRequest& request) {
        asked.push_back(request.file);
        return true;
    });
    EXPECT_TRUE(showTrustDialog(sampleRequest()));
    // The runner is global and refers to the local list, so the previous one is put back before
    // the test ends.
    setTrustDialogRunner(previous);
    EXPECT_EQ(asked, std::vector<std::u16string>{u"folder\\name.anm2"});
}

} // namespace
} // namespace Platform::Ui
