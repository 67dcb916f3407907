/*
 * Runs the status component against a scene, a project and a recording output, then compares the
 * footer strings and the window title that come out. The footer templates and a frame rate table
 * go to disk first, because the setting service has to exist before the component that reads it.
 * After that a scene switch or an edit event makes the component refill its texts. The output
 * keeps the latest strings and a count of calls, so a test can tell a repeated text from one that
 * was not sent again.
 */
#include "panes/StatusComponent.h"

#include "../timeline/ProjectDoubles.h"
#include "../timeline/TimelineFixture.h"
#include "core/SettingService.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::StatusComponent;

// The status strip and title as the window service would keep them.
class RecordingOutput : public Component::StatusOutput {
public:
    void setStatusText(const std::u16string& l, const std::u16string& r) override {
        left = l;
        right = r;
        // Counted even when both strings are unchanged, so a needless refresh shows up as a higher
        // number.
        ++footers;
    }
    const std::u16string& windowTitle() const override { return title; }
    void setWindowTitle(const std::u16string& t) override {
        title = t;
        ++titles;
    }
    std::u16string left, right, title;
    int footers = 0;
    int titles = 0;
};

// Owns the component and its settings, and drops both before the timeline they work on.
class StatusComponentTest : public TestSupport::TimelineFixture {
protected:
    void TearDown() override {
        // The component was given the edit object and the output by reference, so it goes first,
        // before the base fixture takes the timeline down.
        status.reset();
        settings.reset();
        TimelineFixture::TearDown();
    }
    // The templates are read when the component is made.
    StatusComponent& make(const std::string& left, const std::string& right = "") {
        // Both old objects go before the files are rewritten. Assigning straight over the pointers
        // would build the new service while the old one still existed.
        status.reset();
        settings.reset();
        folder.writeFile("install/style.conf",
                         "[Format]\nFooterLeft=" + left + "\nFooterRight=" + right + "\n");
        // Gives 30000/1001 the short name 29.97. A rate missing from the table, such as
        // 24000/1001, is printed as its quotient, 23.976024.
        folder.writeFile("install/system.conf", "[FrameRate]\n29.97=30000/1001\n");
        settings = std::make_unique<Setting::SettingService>();
        status = std::make_unique<StatusComponent>(*edit, output);
        return *status;
    }
    void switchScene() { events->sceneListeners.notify(scene().id); }

    RecordingOutput output;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<StatusComponent> status;
};

TEST_F(StatusComponentTest, TemplatesAreFilledFromTheSceneAndProject) {
    struct Case {
        const char* footer;
        std::u16string path;
        int32_t rate, scale, audioRate;
        int32_t cursor, end;
        std::u16string shown;
    };
    const std::u16string unix = u"/home/user/films/holiday.cut.zsp";
    const std::u16string windows = u"D:\\films\\trip.zsp";
    // Frame numbers are shown from one and the total counts the last frame too: cursor 45 at 30
    // fps is 1.50 seconds and frame 46, while last frame 5399 gives 5400 frames, or three minutes.
    // Only the last extension is cut from a project name, and an unclosed brace stays as plain
    // text.
    for (const Case& c : {
             Case{"plain text", u"", 30, 1, 48000, 0, 0, u"plain text"},
             Case{"", u"", 30, 1, 48000, 0, 0, u""},
             Case{"{Resolution} {FrameRate} {SamplingRate}", u"", 30, 1, 48000, 0, 0, u"640x360 30fps 48khz"},
             Case{"{FrameRate} {SamplingRate}", u"", 30000, 1001, 44100, 0, 0, u"29.97fps 44.1khz"},
             Case{"{FrameRate}", u"", 24000, 1001, 44100, 0, 0, u"23.976024fps"},
             Case{"{CurrentTime}/{TotalTime} {CurrentFrame}/{TotalFrame}", u"", 30, 1, 48000, 45, 5399,
                  u"00:00:01.50/00:03:00.00 46/5400"},
             Case{"[{ProjectName}]", unix, 30, 1, 48000, 0, 0, u"[holiday.cut]"},
             Case{"[{ProjectName}]", windows, 30, 1, 48000, 0, 0, u"[trip]"},
             Case{"[{ProjectName}]", u"", 30, 1, 48000, 0, 0, u"[]"},
             Case{"{SceneName}|{SceneName}", u"", 30, 1, 48000, 0, 0, u"本編|本編"},
             Case{"{Open {SceneName", u"", 30, 1, 48000, 0, 0, u"{Open {SceneName"},
         }) {
        SCOPED_TRACE(c.footer);
        // The right template stays the same in each case, which shows that the two sides are
        // filled independently.
        make(c.footer, "{CurrentFrame}");
        edit->project.path = c.path;
        scene().name = u"本編";
        scene().width = 640;
        scene().height = 360;
        scene().videoRate = c.rate;
        scene().videoScale = c.scale;
        scene().audioRate = c.audioRate;
        scene().lastFrame = c.end;
        scene().cursorFrame = c.cursor;
        switchScene();
        EXPECT_EQ(output.left, c.shown);
        EXPECT_EQ(output.right, System::toWideString(std::to_string(c.cursor + 1)));
    }
}

TEST_F(StatusComponentTest, UnknownNamesAreEmptyAndWarnEachTime) {
    TestSupport::LogCapture log;
    make("a{scenename}b{scenename}");
    // Drops whatever building the component logged, so that only the two switches below are
    // counted.
    log.clear();
    switchScene();
    EXPECT_EQ(output.left, u"ab");
    switchScene();
    const std::string warning =
        "Component::StatusComponent::expandStatusVariable: invalid footer text variable. "
        "{scenename}";
    // Names are case sensitive, so {scenename} is unknown. Two of them in the template, filled on
    // two switches, give four warnings.
    EXPECT_EQ(log.of(System::Log::Type::Warn), std::vector<std::string>(4, warning));
}

TEST_F(StatusComponentTest, TimesLongerThanTheBufferAreCut) {
    make("{CurrentTime}");
    // One frame lasts a million seconds here, so frame 2000000 stands at 2e12 seconds, whose text
    // is longer than the 15 characters kept.
    scene().videoRate = 1;
    scene().videoScale = 1000000;
    scene().lastFrame = 2000000;
    scene().cursorFrame = 2000000;
    switchScene();
    EXPECT_EQ(output.left.size(), StatusComponent::TextLimit);
    EXPECT_EQ(output.left, System::String::formatTimeCentiseconds(2e12).substr(0, 15));
}

TEST_F(StatusComponentTest, WindowTitleIsTheFileNameOrTheProduct) {
    struct Case {
        std::u16string path, title;
    };
    // The name starts after the last separator of either kind, as the path mixing both shows. An
    // empty path falls back to the product name.
    for (const Case& c : {Case{u"", u"Zelto Sablo2"}, Case{u"/work/cuts/edit.zsp", u"edit.zsp"},
                          Case{u"C:\\cuts\\old.zsp", u"old.zsp"}, Case{u"C:\\mixed/both.zsp", u"both.zsp"}}) {
        SCOPED_TRACE(System::toUtf8String(c.path));
        make("");
        edit->project.path = c.path;
        switchScene();
        EXPECT_EQ(output.title, c.title);
    }
    const int titles = output.titles;
    switchScene(); // the same title is not set again
    EXPECT_EQ(output.titles, titles);
}

// Saving under a new name, opening a project and starting a new one all show the project in the title and
// the strip at once.
TEST_F(StatusComponentTest, TheTitleFollowsTheProjectThroughSaveAsLoadAndNew) {
    TestSupport::ScriptedBoxes boxes;
    TestSupport::RecordedTimers timers;
    make("[{ProjectName}]");
    switchScene();
    // The two names answer the two save dialogs below in this order.
    boxes.strings = {folder.wide("first.zep2"), folder.wide("second.zep2")};
    ASSERT_TRUE(edit->saveProjectAs());
    EXPECT_EQ(output.title, u"first.zep2");
    EXPECT_EQ(output.left, u"[first]");
    ASSERT_TRUE(edit->saveProjectAs());
    EXPECT_EQ(output.title, u"second.zep2");
    boxes.scenes = {Edit::SceneSettings{}};
    ASSERT_TRUE(edit->createProject());
    EXPECT_EQ(output.title, u"Zelto Sablo2");
    EXPECT_EQ(output.left, u"[]");
    ASSERT_TRUE(edit->loadProject(folder.wide("first.zep2"), false, true));
    EXPECT_EQ(output.title, u"first.zep2");
    EXPECT_EQ(output.left, u"[first]");
    // Stopped while the recorded timers still exist, since that local goes at the end of the test.
    edit->backupHistory.stopAutoBackup();
}

TEST_F(StatusComponentTest, CursorAndEditsRefreshTimesOnlyWhenTheyChange) {
    make("{CurrentFrame}/{TotalFrame} {Resolution}");
    scene().lastFrame = 99;
    switchScene();
    EXPECT_EQ(output.left, u"1/100 1920x1080");
    // The switch has already sent a footer, so the checks compare against this count rather than
    // zero.
    const int footers = output.footers;

    edit->setCurrentFrame(0); // the frame it already has
    EXPECT_EQ(output.footers, footers);
    edit->setCurrentFrame(10);
    EXPECT_EQ(output.left, u"11/100 1920x1080");

    scene().lastFrame = 149; // an edit moves the end while the cursor stays
    scene().width = 1280;    // a size change without a scene switch is not shown
    scene().height = 720;
    // Last frame 149 makes the total 150. The resolution keeps its old text because this event
    // refreshes the times only.
    events->objectUpdatedListeners.notify(nullptr);
    EXPECT_EQ(output.left, u"11/150 1920x1080");
    const int after = output.footers;
    events->objectUpdatedListeners.notify(nullptr);
    EXPECT_EQ(output.footers, after);

    // A scene switch reads the size again, so the new resolution appears at last.
    switchScene();
    EXPECT_EQ(output.left, u"11/150 1280x720");
}

} // namespace
