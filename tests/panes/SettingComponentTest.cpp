/*
 * Checks how the setting pane follows the focused object, the cursor frame and the ends of edit
 * scopes, and how it scrolls, takes mouse input and offers its options menu. The fixture puts a
 * style file and a settings service under a new project; a test then builds the pane with makePane
 * and usually gives it an image object through focusObject. Changes reach the pane through the
 * edit service, event listeners, window messages or direct calls, and the results are read back
 * from its public state. A test that needs another style or size has to set it before makePane.
 */
#include "panes/SettingComponent.h"

#include "../controls/PaneFixture.h"
#include "../timeline/TimelineFixture.h"
#include "SettingBlocksFixture.h"
#include "SettingColours.h"
#include "controls/ButtonControl.h"
#include "controls/ScrollBar.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "media/TextFormat.h"
#include "platform/ui/Menu.h"
#include "render/AnchorList.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Component::SettingComponent;
using namespace TestSupport;

// The setting pane of 200 x 320 at the window's corner, on the edit service of a new project: rows 20
// pixels high, block titles 22, the header 30 and the scroll bar 10 wide.
class SettingPaneTest : public TimelineFixture, protected PictureWindow {
protected:
    // With the row makers cleared a block is just its title, which is why the tests can count on
    // heights such as 3 * 22. The makers come back when the fixture is destroyed, after TearDown
    // has dropped the pane.
    TestSupport::NoRowMakers noRows_;

    SettingPaneTest() : PictureWindow(200, 320) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        ensureUiApplication();
        // Written before the settings service is built, so that the service finds these values.
        // The pane cannot be laid out without a header height above zero.
        folder.writeFile("install/style.conf", std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours +
                                                   kSettingColours +
                                                   "[Layout]\nSettingHeaderHeight=30\nSettingItemHeight=18\n"
                                                   "ScrollBarSize=10\n");
        settings = std::make_unique<Setting::SettingService>();
        service.laidOut = {0, 0, 200, 320};
    }
    // The pane goes first, while what the base fixture set up is still there.
    void TearDown() override {
        pane.reset();
        TimelineFixture::TearDown();
    }

    // Not part of SetUp, so that a test can first change the style file or the laid out rectangle.
    // A test making several panes resets the old one itself, since the assignment here would build
    // the new pane while the old one still lives.
    SettingComponent& makePane() {
        pane = std::make_unique<SettingComponent>();
        pane->updateRect(false);
        pane->procMove();
        return *pane;
    }

    // An image object from 0 to 100 on a layer, cut at 40, focused, with `filters` blur filters behind its
    // output.
    Edit::ObjectHandle focusObject(size_t filters, int32_t layer = 0) {
        // Its points are 0 at frame 0, 1 at frame 40 and 2 at the end, with section 0 before the
        // cut and section 1 after it. It starts with two effects, the input and the output, so
        // `filters` blurs make filters + 2 effects.
        Edit::ObjectHandle object = make(u"画像ファイル", layer, 0, 100);
        object->sections = {40};
        for (size_t i = 0; i < filters; ++i)
            object->effects.push_back(makeTimelineEffect({u"ぼかし", 0x0103, 1}));
        // Focusing comes last: the pane builds its blocks from the object as it stands at this
        // moment.
        edit->setFocusObject(object);
        return object;
    }

    std::unique_ptr<SettingComponent> pane;
};

// A missing height, a zero and a text that is no number must all fail with the same message.
TEST_F(SettingPaneTest, HeaderHeightAboveZeroIsRequired) {
    for (const char* layout : {"", "SettingHeaderHeight=0\n", "SettingHeaderHeight=x\n"}) {
        folder.writeFile("install/style.conf", std::string("[Layout]\n") + layout);
        // Dropped before the next one is made, so that two settings services never exist together.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
        try {
            makePane();
            // Reached when makePane did not throw, so the layout was wrongly accepted.
            ADD_FAILURE() << layout;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("ini file parameter invalid format(int) or undefined."),
                      std::string::npos)
                << layout << error.what();
        }
    }
}

// The fixture constructs its pane directly, which does not register it as the singleton;
// recreateClient has to notice that instead of working on a null instance.
TEST_F(SettingPaneTest, RecreatingWithoutAnInstanceFails) {
    SettingComponent& setting = makePane();
    ASSERT_FALSE(SettingComponent::instance());
    try {
        setting.recreateClient();
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("singleton instance not created."), std::string::npos)
            << error.what();
    }
}

TEST_F(SettingPaneTest, FocusedObjectGetsABlockPerEffectWithTheInputAndOutputSharingOne) {
    SettingComponent& setting = makePane();
    EXPECT_EQ(setting.object(), nullptr);
    EXPECT_TRUE(setting.blocks().empty());
    const Edit::ObjectHandle object = focusObject(2);
    ASSERT_EQ(object->effects.size(), 4u);
    EXPECT_EQ(setting.object(), object);
    ASSERT_EQ(setting.blocks().size(), 3u);
    // Effects 0 and 1 share the first block, so the two filters, effects 2 and 3, start the second
    // and third.
    EXPECT_EQ(setting.blocks()[0].count, 2);
    EXPECT_EQ(setting.blocks()[1].first, 2);
    EXPECT_EQ(setting.blocks()[2].first, 3);
    EXPECT_EQ(setting.contentHeight(), 3 * 22);

    edit->setFocusObject(nullptr);
    EXPECT_EQ(setting.object(), nullptr);
    EXPECT_TRUE(setting.blocks().empty());
    EXPECT_EQ(setting.contentHeight(), 0);
}

TEST_F(SettingPaneTest, CursorFrameSetsTheCurrentAndNearestPointsByTheViewMode) {
    SettingComponent& setting = makePane();
    focusObject(0);
    scene().lastFrame = 1000;
    struct Case {
        int32_t mode, frame, current, nearest;
    };
    // Frame 25 lies in section 0 but is 15 from the point at 40 and 25 from the start, so mode 2
    // gives current point 0 while modes 0 and 1 give 1. Frame 80 likewise is in section 1 but
    // nearest to the end, point 2.
    const Case cases[] = {
        {2, 10, 0, 0}, {2, 25, 0, 1}, {1, 25, 1, 1}, {0, 25, 1, 1},
        {0, 10, 0, 0}, {2, 80, 1, 2}, {0, 80, 2, 2}, {1, 40, 1, 1},
    };
    for (const Case& c : cases) {
        // Some neighbouring cases change the mode and keep the frame, so the points have to be
        // worked out again even when the cursor is set to where it already is.
        setting.options.sectionViewMode = c.mode;
        edit->setCurrentFrame(c.frame);
        EXPECT_EQ(setting.sectionCount, 2);
        EXPECT_EQ(setting.currentPoint, c.current) << "mode " << c.mode << " frame " << c.frame;
        EXPECT_EQ(setting.nearestPoint, c.nearest) << "mode " << c.mode << " frame " << c.frame;
    }
}

TEST_F(SettingPaneTest, RenderThreadsReadACopyOfTheObjectAndSectionTakenAtEachChange) {
    SettingComponent& setting = makePane();
    const Anchor::PaneStateSource* source = System::findService<Anchor::PaneStateSource>();
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->anchorPaneState().settingObject);
    const Edit::ObjectHandle object = focusObject(0);
    // Two cuts make sections 0 to 2. The list is changed before the reader starts, because nothing
    // guards the object itself against a concurrent write.
    object->sections = {40, 70};
    scene().lastFrame = 1000;
    setting.options.sectionViewMode = Component::kSectionShown;
    // A render thread reads while the cursor crosses the sections: it sees the object the pane shows and
    // one of its sections, never a half-written state.
    std::atomic<bool> done{false};
    // Between here and the join there are just EXPECTs: an ASSERT would return from the test with
    // the thread still joinable, and its destructor would end the program.
    std::thread reader([&] {
        while (!done.load()) {
            const Anchor::PaneState state = source->anchorPaneState();
            if (!state.settingObject)
                continue;
            EXPECT_EQ(state.settingObject, object);
            EXPECT_GE(state.settingSection, 0);
            EXPECT_LE(state.settingSection, 2);
        }
    });
    // The frames fall in sections 0, 1, 2, 1, 0 and 2, going both forwards and back.
    for (const int32_t frame : {10, 50, 90, 45, 5, 80}) {
        edit->setCurrentFrame(frame);
        const Anchor::PaneState state = source->anchorPaneState();
        EXPECT_EQ(state.settingObject, object) << frame;
        EXPECT_EQ(state.settingSection, setting.currentPoint) << frame;
    }
    done = true;
    // Joined before the focus changes below, since the reader expects the first object whenever it
    // sees one.
    reader.join();
    EXPECT_EQ(source->anchorPaneState().settingSection, 2);
    edit->setFocusObject(nullptr);
    EXPECT_FALSE(source->anchorPaneState().settingObject) << "the pane shows nothing";
    // A second object is shown first, so that the empty state after the reset comes from the
    // pane's end and not from the lost focus above.
    focusObject(0, 1);
    pane.reset();
    EXPECT_FALSE(source->anchorPaneState().settingObject) << "the pane is gone";
}

TEST_F(SettingPaneTest, ScopeEndFlagsStaleTheSectionsAndDropTheBlocksUntilTheObjectIsUpdated) {
    SettingComponent& setting = makePane();
    const Edit::ObjectHandle object = focusObject(1);
    ASSERT_EQ(setting.sectionCount, 2);
    {
        // The flags take effect when the scope object is destroyed, so the inner braces decide
        // when the pane hears of the change. By then the new sections and the added filter are
        // already on the object.
        Edit::UpdateSection scope = edit->beginUpdate();
        scope.resetSectionGauge = true;
        scope.rebuildSetting = true;
        object->sections = {20, 60};
        object->effects.push_back(makeTimelineEffect({u"ぼかし", 0x0103, 1}));
    }
    EXPECT_EQ(setting.sectionCount, 0);
    EXPECT_TRUE(setting.blocks().empty());
    {
        // Another object's update leaves the pane as it is.
        Edit::UpdateSection scope = edit->beginUpdate();
        scope.notifyObject = true;
        scope.object = make(u"画像ファイル", 1, 0, 10);
    }
    EXPECT_TRUE(setting.blocks().empty());
    {
        // Naming the shown object brings back what was dropped: cuts at 20 and 60 make three
        // sections, and the two filters with the shared input and output block make three blocks.
        Edit::UpdateSection scope = edit->beginUpdate();
        scope.notifyObject = true;
        scope.object = object;
    }
    EXPECT_EQ(setting.sectionCount, 3);
    EXPECT_EQ(setting.blocks().size(), 3u);
    EXPECT_EQ(setting.contentHeight(), 3 * 22);

    // An object that left its scene is no longer shown.
    object->layer = -1;
    // The notice names no object, yet the pane must still check the one it shows and let it go.
    events->objectUpdatedListeners.notify(nullptr);
    EXPECT_EQ(setting.object(), nullptr);
}

TEST_F(SettingPaneTest, SceneSwitchShowsThatScenesFocusAndAnchorsTellSectionChanges) {
    SettingComponent& setting = makePane();
    focusObject(0);
    std::vector<int> told;
    events->sectionListeners.add(this, [&told](int point) { told.push_back(point); });
    // The nearest points are 0, 0, 1, 1 and 2. Point 0 is already current and a repeated point is
    // not announced, which leaves 1 and 2.
    for (int32_t frame : {10, 15, 30, 35, 90})
        setting.selectSectionAtFrame(frame);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    // The listener refers to the local `told`, so it must not outlive this test.
    events->removeListeners(this);

    // Cleared directly on the scene, not through the edit service, so it is the scene notice that
    // makes the pane look again.
    scene().focusObject.reset();
    events->sceneListeners.notify(scene().id);
    EXPECT_EQ(setting.object(), nullptr);
}

TEST_F(SettingPaneTest, ScrollStopsAMarginOfOneToFourRowsPastTheContent) {
    struct Case {
        int32_t paneHeight, margin;
    };
    // An eighth of the pane, within 20 to 80 pixels.
    const Case cases[] = {{320, 40}, {1000, 80}, {100, 20}};
    int32_t layer = 0;
    for (const Case& c : cases) {
        service.laidOut = {0, 0, 200, c.paneHeight};
        SettingComponent& setting = makePane();
        // The earlier objects stay in the scene at the same frames, so the next one gets a layer
        // of its own.
        focusObject(40, layer++); // 41 blocks of 22 pixels
        const int32_t content = 41 * 22;
        ASSERT_EQ(setting.contentHeight(), content);
        setting.scrollTo(100000);
        // The rows have the pane's height less the 30 of the header. For 320 that is 290, so the
        // last position is 902 + 40 - 290 = 652 and the bar ends at 942, its maximum. At 1000 the
        // content fits into 970, yet the margin still leaves 12 pixels to scroll.
        const int32_t bottom = content - c.paneHeight + 30 + c.margin;
        EXPECT_EQ(setting.scrollPosition(), bottom) << "pane " << c.paneHeight;
        EXPECT_EQ(setting.scrollBar().maximum, content + c.margin) << "pane " << c.paneHeight;
        EXPECT_EQ(setting.scrollBar().start(), bottom) << "pane " << c.paneHeight;
        EXPECT_EQ(setting.scrollBar().end(), bottom + c.paneHeight - 30) << "pane " << c.paneHeight;
        setting.scrollTo(-5);
        EXPECT_EQ(setting.scrollPosition(), 0);
        pane.reset();
        edit->setFocusObject(nullptr);
    }
}

TEST_F(SettingPaneTest, WheelAndRightDragScrollThroughTheRouter) {
    SettingComponent& setting = makePane();
    focusObject(40);
    // A notch is two rows.
    send(MessageKind::MouseWheel, 100, 200, -120);
    EXPECT_EQ(setting.scrollPosition(), 40);
    // Time moves on so that the press does not count as part of a double click.
    devices.now += 1000;
    send(MessageKind::RButtonDown, 100, 200);
    send(MessageKind::MouseMove, 100, 150);
    // The content follows the pointer: 50 pixels up adds 50 to the 40 from the wheel. Moving down
    // to 250 would give 40 - 50 = -10, which is held at 0.
    EXPECT_EQ(setting.scrollPosition(), 90);
    send(MessageKind::MouseMove, 100, 250);
    EXPECT_EQ(setting.scrollPosition(), 0);
    send(MessageKind::RButtonUp, 100, 250);
}

TEST_F(SettingPaneTest, ClickAfterThePlusMenuIsTakenAtOnce) {
    makePane();
    focusObject(0);
    Control::ButtonControl* plus = nullptr;
    // The button is looked up among the router's mouse targets by its tooltip, so this test
    // depends on that text.
    for (Window::WindowMouse* target : router.targets()) {
        auto* button = dynamic_cast<Control::ButtonControl*>(target);
        if (button && button->toolTipText == u"フィルタ効果を追加")
            plus = button;
    }
    ASSERT_TRUE(plus);
    const Window::Rect r = plus->rect();
    const int32_t x = r.x + r.width / 2, y = r.y + r.height / 2;
    // Nothing chosen; the menu takes the button's release, as a real menu does.
    MenuAnswer answer(u"");
    // The menu opens on the press and no release follows. The button must therefore clear its
    // pressed state itself, or the next click would be lost.
    send(MessageKind::LButtonDown, x, y);
    ASSERT_EQ(answer.shown, 1);
    EXPECT_FALSE(plus->pressed);
    devices.now += 1000;
    send(MessageKind::LButtonDown, x, y);
    send(MessageKind::LButtonUp, x, y);
    EXPECT_EQ(answer.shown, 2);
    // And a right drag elsewhere scrolls at its first press.
    focusObject(40);
    devices.now += 1000;
    send(MessageKind::LButtonDown, x, y);
    ASSERT_EQ(answer.shown, 3);
    // Sent straight after the menu, with no left release in between: the drag of 50 pixels has to
    // scroll from its first press.
    send(MessageKind::RButtonDown, 100, 200);
    send(MessageKind::MouseMove, 100, 150);
    send(MessageKind::RButtonUp, 100, 150);
    EXPECT_EQ(pane->scrollPosition(), 50);
}

TEST_F(SettingPaneTest, OptionsMenuSetsTheViewModeAndFlipsTheSliderSwitches) {
    SettingComponent& setting = makePane();
    focusObject(0);
    // At frame 25 the section index is 0 and the nearest point is 1, so a change of mode shows in
    // currentPoint.
    edit->setCurrentFrame(25);
    Component::SettingOptions& o = setting.options;
    constexpr uint32_t first = Window::RootMenu::FirstCommandId;
    struct Mode {
        uint32_t id;
        int32_t mode, current;
    };
    // The menu's order is not the order of the mode numbers: its first three items set modes 0, 2
    // and 1.
    for (const Mode m : {Mode{first, 0, 1}, Mode{first + 1, 2, 0}, Mode{first + 2, 1, 1}}) {
        Window::PopupMenu menu;
        setting.appendOptionsMenu(menu);
        menu.runCommand(m.id);
        EXPECT_EQ(o.sectionViewMode, m.mode);
        EXPECT_EQ(setting.currentPoint, m.current) << "the rows follow the mode at once";
        // Check marks are set while a menu is filled, so a fresh one is needed to see the new
        // mode.
        Window::PopupMenu again;
        setting.appendOptionsMenu(again);
        EXPECT_TRUE(again.menu().isItemChecked(m.id));
    }
    struct Toggle {
        uint32_t id;
        const char16_t* text;
        int32_t* value;
        bool checkedAtZero;
    };
    // Two of the items say "show" while their switch says "hidden", so these are checked at 0 and
    // the others at 1. The pointers lead into the live pane's options, so they see each flip.
    const Toggle toggles[] = {
        {first + 4, u"スライダーをクリックした位置に移動", &o.sliderDirectMove, false},
        {first + 5, u"スライダーの増減ボタンを表示", &o.sliderButtonHidden, true},
        {first + 6, u"スライダーの値の位置を表示", &o.sliderCursorHidden, true},
        {first + 7, u"スライド時にマウスを移動しない", &o.slideMouseHidden, false},
        {first + 8, u"再生位置をフレーム番号で表示", &o.displayPositionByFrame, false},
    };
    for (const Toggle& t : toggles) {
        // Two runs take the switch from 0 to 1 and back, checking text, value and mark before each
        // flip.
        for (int32_t expected : {0, 1}) {
            Window::PopupMenu menu;
            setting.appendOptionsMenu(menu);
            EXPECT_EQ(menu.menu().itemText(t.id), std::u16string(t.text));
            EXPECT_EQ(*t.value, expected);
            EXPECT_EQ(menu.menu().isItemChecked(t.id), (expected == 0) == t.checkedAtZero);
            menu.runCommand(t.id);
        }
        EXPECT_EQ(*t.value, 0);
    }
    // The slider inputs read the switches from the settings file at once.
    Window::PopupMenu menu;
    setting.appendOptionsMenu(menu);
    // The loop left this switch at 0, so a single flip must store 1.
    menu.runCommand(first + 4);
    EXPECT_EQ(settings->system.settings->findSection("Setting").findValue("SliderDirectMove").text, "1");
}

} // namespace
