/*
 * Checks the button controls by the pixels they paint into a 64 by 48 picture and by the callbacks
 * they run. The shared fixture writes a style file with a different colour for each state, builds
 * the services and a pane over the picture, and passes pointer messages to the router. A test then
 * makes its control on the pane, sends messages and reads pixels back, so a colour that changes
 * without a call to procPaint comes from the control's own handling of the message. Timers are
 * fired by hand, which makes repeated clicks independent of real time. Label placement is checked
 * apart from this, as plain arithmetic.
 */
#include "PaneFixture.h"
#include "RouterDoubles.h"
#include "controls/ButtonCheck.h"
#include "controls/ButtonControl.h"
#include "controls/ButtonIcons.h"
#include "controls/ButtonRepeat.h"
#include "controls/ButtonText.h"
#include "controls/ButtonTextClear.h"
#include "controls/ButtonTextIcon.h"
#include "controls/ToolTips.h"
#include "controls/WindowClient.h"
#include "controls/WindowResourceSet.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Timer.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Canvas::Color;
using Window::Rect;

// These repeat the hex values that writeStyle puts in the style file, so a colour changed in one
// place must change in the other. They all differ, so a pixel tells which brush painted it;
// kNothing stands for a pixel that nothing has painted.
const Color kBody{1, 0, 0, 1}, kHover{0, 1, 0, 1}, kPress{0, 0, 1, 1}, kDisable{0.5f, 0.5f, 0.5f, 1};
const Color kText{1, 1, 1, 1}, kTextDisable{0.25f, 0.25f, 0.25f, 1}, kBorder{1, 1, 0, 1};
const Color kBackground{0, 1, 1, 1}, kGrouping{1, 0, 1, 1}, kNothing{0, 0, 0, 0};

// Its own paint is empty, so pixels that no button covers stay kNothing, which the flat and the
// empty button cases compare with.
class Pane : public Window::WindowClient {
public:
    Pane() : WindowClient(u"Buttons", "Window.buttons", {0, 0, 1, 1, 4, true}, 0) {}
    void procPaint() override {}
    void recreateClient() override {}
};

class FakeLabel : public Platform::Ui::ToolTipWindow {
public:
    // Hands its address to the test through the reference, because the tooltip service receives
    // the object as a unique_ptr. The test's pointer is null until the factory runs, and it is not
    // reset when the label is destroyed.
    explicit FakeLabel(FakeLabel*& self) { self = this; }
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 10; }
    void moveTo(Point screen) override { position = screen; }
    void setVisible(bool value) override { visible = value; }
    int32_t virtualScreenRight() const override { return 1920; }

    std::u16string text;
    Point position;
    bool visible = false;
};

// Writes the style colours and the folders before the settings service reads them.
bool writeStyle(const TempFolder& folder) {
    folder.writeFile("install/style.conf",
                     "[Font]\nControl=12\n[Color]\nButtonBody=ff0000\nButtonBodyHover=00ff00\n"
                     "ButtonBodyPress=0000ff\nButtonBodyDisable=808080\n"
                     "Text=ffffff\nTextDisable=404040\nBorder=ffff00\n"
                     "Background=00ffff\nGrouping=ff00ff\n");
    folder.makeFolder("install/data");
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    return true;
}

// A pane of a main window 64 by 48 pixels; input reaches its buttons as router messages.
class Buttons : public testing::Test {
protected:
    Buttons() {
        ensureUiApplication(); // the fonts of the labels
        // RepeatTiming's table expects these two numbers back as the armed timers: 400 for the
        // wait before the first repeat, 30 for the repeats after it.
        settings.system.keyRepeatDelay = 400;
        settings.system.keyRepeatInterval = 30;
        pane.updateRect(false);
    }

    // Calls the router directly and not through a queue, so a test can check the outcome as soon
    // as this returns. Moves and hovers carry no button; only the two left button messages do.
    void send(MessageKind kind, int32_t x, int32_t y) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.button = kind == MessageKind::LButtonDown || kind == MessageKind::LButtonUp
                             ? Platform::Ui::MouseButton::Left
                             : Platform::Ui::MouseButton::None;
        router.handleMessage(&window, message);
    }

    Color at(uint32_t x, uint32_t y) { return picture.surface().pixel(x, y); }

    TempFolder folder;
    // Members are initialised in the order they are declared: the folder has to exist before this
    // call fills it, and the settings come after it. The bool has no other use than to let the
    // call stand as a member initialiser.
    bool styleWritten = writeStyle(folder);
    Setting::SettingService settings;
    Media::Direct2DService direct2d;
    Resource::TextFormatList formats;
    Media::WindowPicture picture{64, 48};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    ManualTimers timers;
    // Declared before tips, whose factory writes to it, so it is also still there while tips is
    // destroyed.
    FakeLabel* label = nullptr;
    Window::ToolTips tips{[this] { return std::make_unique<FakeLabel>(label); }};
    // From here each service is built on earlier members: the router takes the devices, the window
    // takes the router, and the client service takes the window, the root and the resources.
    // Reordering them would pass on objects that are not constructed yet.
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    // The client area starts at (0, 0) and fills the picture, so the position of a control, the
    // point of a message and the arguments of at() share one set of coordinates.
    PictureClientService service{window, root, resources, {0, 0, 64, 48}};
    Pane pane;
};

void expectColor(Color shown, Color expected, const char* where) {
    EXPECT_NEAR(shown.r, expected.r, 0.01) << where;
    EXPECT_NEAR(shown.g, expected.g, 0.01) << where;
    EXPECT_NEAR(shown.b, expected.b, 0.01) << where;
    EXPECT_NEAR(shown.a, expected.a, 0.01) << where;
}

enum class Gesture { None, Hover, HoverAndLeave, Press, PressAndRelease };

struct StateCase {
    const char* name;
    bool framed;
    bool enabled;
    Gesture gesture;
    Color body; // kNothing: the pane shows through
    // A framed button draws its icon in the text colour, or the disabled text colour, over a body
    // in the state brush. A flat one has no body and draws the icon itself in the state brush.
    Color icon;
    int clicks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name when a test
// fails. Without it the case would be shown as raw bytes, so it has to stay in the namespace of
// the type.
void PrintTo(const StateCase& state, std::ostream* out) {
    *out << state.name;
}

class ButtonStates : public Buttons, public testing::WithParamInterface<StateCase> {};

// An icon button at (8, 8), 20 by 16: its triangle covers (17, 16), the body shows at (11, 16) and the
// frame at its left edge (8, 16).
TEST_P(ButtonStates, StateBrushesFollowThePointerAndTheClickComesWithThePress) {
    const StateCase& state = GetParam();
    Control::IconButtonControl button(pane.controls, 8, 8, 20, 16, &Control::IconTriangleRight);
    button.framed = state.framed;
    button.enabled = state.enabled;
    int clicks = 0;
    button.clickCallback = [&](Control::ButtonControl& from) {
        EXPECT_EQ(&from, &button);
        ++clicks;
    };
    // The idle case sends no message, so the test asks for the first paint itself. None is asked
    // for after the gesture: the colours checked below must come from the repaint that the
    // messages cause.
    button.procPaint();
    switch (state.gesture) {
    case Gesture::None:
        break;
    case Gesture::Hover:
        send(MessageKind::MouseMove, 12, 12);
        break;
    case Gesture::HoverAndLeave:
        send(MessageKind::MouseMove, 12, 12);
        // Outside the button, which ends at x 8 + 20 = 28 and y 8 + 16 = 24.
        send(MessageKind::MouseMove, 40, 40);
        break;
    case Gesture::Press:
        send(MessageKind::MouseMove, 12, 12);
        send(MessageKind::LButtonDown, 12, 12);
        break;
    case Gesture::PressAndRelease:
        send(MessageKind::MouseMove, 12, 12);
        send(MessageKind::LButtonDown, 12, 12);
        send(MessageKind::LButtonUp, 12, 12);
        break;
    }
    expectColor(at(11, 16), state.body, "body");
    expectColor(at(17, 16), state.icon, "icon");
    expectColor(at(8, 16), state.framed ? kBorder : state.body, "frame");
    EXPECT_EQ(clicks, state.clicks);
    EXPECT_FALSE(picture.drawing());
}

// The count is 1 in the pressed cases and still 1 after the release, so it is the press that
// clicks. After the release the pointer still rests on the button, so the body goes back to the
// hover brush and not to the idle one. The disabled cases get input too, to show that it changes
// neither brush nor count.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonStates,
    testing::Values(StateCase{"framed idle", true, true, Gesture::None, kBody, kText, 0},
                    StateCase{"framed hovered", true, true, Gesture::Hover, kHover, kText, 0},
                    StateCase{"framed left again", true, true, Gesture::HoverAndLeave, kBody, kText, 0},
                    StateCase{"framed pressed clicks at once", true, true, Gesture::Press, kPress, kText, 1},
                    StateCase{"framed released", true, true, Gesture::PressAndRelease, kHover, kText, 1},
                    StateCase{"framed disabled", true, false, Gesture::Press, kDisable, kTextDisable, 0},
                    StateCase{"flat idle", false, true, Gesture::None, kNothing, kBody, 0},
                    StateCase{"flat hovered", false, true, Gesture::Hover, kNothing, kHover, 0},
                    StateCase{"flat pressed", false, true, Gesture::Press, kNothing, kPress, 1},
                    StateCase{"flat disabled", false, false, Gesture::Hover, kNothing, kDisable, 0}),
    [](const testing::TestParamInfo<StateCase>& info) {
        std::string name = info.param.name;
        // GoogleTest does not accept spaces in a test name, so "framed idle" becomes
        // "framed_idle". The results must also differ from each other within the table.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(Buttons, IconBrushAndBackgroundBrushTakeOverFromTheStateBrushesUntilHovered) {
    const Media::SolidColorBrush own({0.5f, 0, 0.5f, 1}), back({0, 0.5f, 0, 1});
    Control::IconButtonControl button(pane.controls, 8, 8, 20, 16, &Control::IconTriangleRight);
    // The button gets just the addresses of the two brushes. They are declared before it, so they
    // outlive it.
    button.iconBrush = &own;
    button.backgroundBrush = &back;
    button.procPaint();
    expectColor(at(11, 16), std::get<Color>(back.brush), "idle body");
    expectColor(at(17, 16), std::get<Color>(own.brush), "icon");
    send(MessageKind::MouseMove, 12, 12);
    // Hovering brings the state brush back for the body alone; the icon keeps its own brush.
    expectColor(at(11, 16), kHover, "hovered body");
    expectColor(at(17, 16), std::get<Color>(own.brush), "hovered icon");
}

struct RepeatCase {
    const char* name;
    int ticks; // timer ticks before the release
    // One more than ticks, because the press clicks once before any timer fires. Held three ticks:
    // 1 click from the press, 1 from the delay timer and 2 from the interval timer make 4.
    int clicks;
    // The timer periods in the order they were armed. The 30 appears once even for three ticks,
    // since that timer goes on firing without being armed again.
    std::vector<int> armed;
};

void PrintTo(const RepeatCase& repeat, std::ostream* out) {
    *out << repeat.name;
}

class RepeatTiming : public Buttons, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTiming, ClicksOnPressAfterTheDelayAndEveryIntervalUntilRelease) {
    const RepeatCase& repeat = GetParam();
    Control::RepeatClickButtonControl button(pane.controls, 8, 8, 16, 16, &Control::IconPlus);
    std::vector<std::string> log;
    button.pressCallback = [&](Control::ButtonControl&) { log.push_back("press"); };
    button.clickCallback = [&](Control::ButtonControl&) { log.push_back("click"); };
    button.releaseCallback = [&](Control::ButtonControl&) { log.push_back("release"); };
    send(MessageKind::MouseMove, 10, 10);
    send(MessageKind::LButtonDown, 10, 10);
    // One call stands for one expiry of whatever timer is running, so ticks counts expiries and
    // not elapsed time.
    for (int i = 0; i < repeat.ticks; ++i)
        timers.fireAll();
    send(MessageKind::LButtonUp, 10, 10);
    timers.fireAll(); // nothing runs after the release

    // The press callback comes ahead of the first click. As release is the last entry, a click
    // from the extra fireAll above would make the logs differ.
    std::vector<std::string> expected{"press"};
    expected.insert(expected.end(), repeat.clicks, "click");
    expected.push_back("release");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(timers.armed, repeat.armed);
    EXPECT_TRUE(timers.running.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RepeatTiming,
                         testing::Values(RepeatCase{"released before the delay", 0, 1, {400}},
                                         RepeatCase{"held past the delay", 1, 2, {400, 30}},
                                         RepeatCase{"held three ticks", 3, 4, {400, 30}}),
                         [](const testing::TestParamInfo<RepeatCase>& info) {
                             // The index is unique and valid as a test name, whereas the names in
                             // this table contain spaces; those reach the output through PrintTo.
                             return std::to_string(info.index);
                         });

TEST_F(Buttons, CheckClickInvertsBeforeTheCallbackAndThePaintShowsTheState) {
    Control::CheckButtonControl check(pane.controls, 0, 0, 20, 20);
    std::vector<bool> seen;
    check.setCheckHandler([&](Control::ButtonControl& from) {
        // The handler gets the base type. The cast holds because this handler is set on a
        // CheckButtonControl and on nothing else.
        seen.push_back(static_cast<Control::CheckButtonControl&>(from).checked);
    });
    check.procPaint();
    expectColor(at(10, 4), kGrouping, "idle unchecked");

    send(MessageKind::MouseMove, 10, 4);
    send(MessageKind::LButtonDown, 10, 4);
    send(MessageKind::LButtonUp, 10, 4);
    // Leaves the button, so that the pixels below show the idle look of a checked button and not
    // its hover brush.
    send(MessageKind::MouseMove, 40, 40);
    EXPECT_EQ(seen, std::vector<bool>{true});
    // Framed and checked: the body brush, and the mark's second stroke in the text colour.
    expectColor(at(10, 4), kBody, "checked body");
    expectColor(at(11, 10), kText, "check mark");

    const Media::SolidColorBrush provided({0, 0, 0.5f, 1});
    check.framed = false;
    check.checked = false;
    // The return type is spelled out because a lambda would otherwise deduce a value and return a
    // copy. The reference must stay valid while the button paints, so the brush is declared
    // outside the lambda.
    check.idleBrushProvider = [&]() -> const Media::Brush& { return provided; };
    check.procPaint();
    expectColor(at(10, 4), std::get<Color>(provided.brush), "provided idle");
    // The same pixel that showed the mark now has the colour of its surroundings, which proves
    // that no mark is drawn.
    expectColor(at(11, 10), std::get<Color>(provided.brush), "no mark");
}

// How many pixels of the area show the colour.
int countColor(const Canvas::Surface& surface, Rect area, Color color) {
    int found = 0;
    // The area must lie within the surface: the casts below would turn a negative coordinate into
    // a huge unsigned one.
    for (int32_t y = area.y; y < area.y + area.height; ++y)
        for (int32_t x = area.x; x < area.x + area.width; ++x) {
            const Color shown = surface.pixel(uint32_t(x), uint32_t(y));
            // Adds 1 for a match and 0 otherwise. Alpha is not compared, and a pixel blended at
            // the edge of a glyph matches neither of the colours it is mixed from.
            found += std::abs(shown.r - color.r) < 0.01f && std::abs(shown.g - color.g) < 0.01f &&
                     std::abs(shown.b - color.b) < 0.01f;
        }
    return found;
}

TEST_F(Buttons, CheckTextButtonShowsItsLabelInTheTextColourOnlyWhileChecked) {
    struct Case {
        int clicks;
        bool checked;
    };
    // Solid blocks, so that some label pixels are fully covered whatever the font.
    Control::CheckTextButtonControl check(pane.controls, 2, 2, 56, 40, u"\u2588\u2588", formats);
    check.framed = false;
    check.setCheckHandler([](Control::ButtonControl&) {});
    int done = 0;
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.clicks);
        // The clicks of a case are a running total on the same button, so done is kept between
        // cases: the last case asks for 2 and sends just one more, which unchecks the button
        // again.
        for (; done < c.clicks; ++done) {
            send(MessageKind::LButtonDown, 30, 20);
            send(MessageKind::LButtonUp, 30, 20);
        }
        send(MessageKind::MouseMove, 62, 46); // off the button: the idle background
        check.procPaint();
        EXPECT_EQ(check.checked, c.checked);
        const Rect area{2, 2, 56, 40};
        // Both text colours are counted, so a label painted in the wrong colour, in both or not at
        // all fails the test.
        EXPECT_EQ(countColor(picture.surface(), area, kText) > 0, c.checked);
        EXPECT_EQ(countColor(picture.surface(), area, kTextDisable) > 0, !c.checked);
        EXPECT_GT(countColor(picture.surface(), area, kGrouping), 0);
    }
}

TEST_F(Buttons, CheckBitmapButtonShowsTheBitmapOfItsState) {
    // As colours these equal kBody and kPress, which is why the checks below name those constants;
    // the pixels come from the bitmaps and not from the state brushes. One pixel each is enough,
    // as the button stretches it over its 8 by 8 area.
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    const Media::Bitmap on(Canvas::Surface(1, 1, Canvas::PixelFormat::Rgba8Premultiplied, red, 4));
    const Media::Bitmap off(Canvas::Surface(1, 1, Canvas::PixelFormat::Rgba8Premultiplied, blue, 4));
    Control::CheckBitmapButtonControl check(pane.controls, 4, 4, 8, 8);
    check.checkedBitmap = &on;
    check.uncheckedBitmap = &off;
    check.procPaint();
    expectColor(at(8, 8), kPress, "unchecked");
    check.checked = true;
    check.procPaint();
    expectColor(at(8, 8), kBody, "checked");
    expectColor(at(4, 4), kBody, "no frame");
}

TEST_F(Buttons, BitmapButtonFillsWithTheBackgroundUntilLitAndFramesWhenAsked) {
    Control::BitmapButtonControl button(pane.controls, 4, 4, 16, 16);
    button.procPaint();
    expectColor(at(10, 10), kBackground, "idle");
    // The flag changes the idle fill as well as adding the border: the middle turns from the
    // background colour to the body brush.
    button.framed = true;
    button.procPaint();
    expectColor(at(10, 10), kBody, "framed");
    expectColor(at(4, 10), kBorder, "frame");
}

struct EmptyCase {
    const char* name;
    // Edges, as setRect takes them, and not the position and size that the constructors take: 8,
    // 8, 8, 24 is 0 wide and 16 high.
    int32_t left, top, right, bottom;
};

void PrintTo(const EmptyCase& empty, std::ostream* out) {
    *out << empty.name;
}

class EmptyButton : public Buttons, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyButton, PaintsNothing) {
    Control::IconButtonControl button(pane.controls, 8, 8, 20, 16, &Control::IconCross);
    button.framed = true;
    const EmptyCase& placed = GetParam();
    button.setRect(placed.left, placed.top, placed.right, placed.bottom);
    button.procPaint();
    // A grid of every third pixel is fine enough that a painted button of 20 by 16 could not slip
    // through. ASSERT stops at the first wrong pixel, which saves hundreds of repeated messages.
    for (uint32_t y = 0; y < 48; y += 3)
        for (uint32_t x = 0; x < 64; x += 3)
            ASSERT_EQ(at(x, y), kNothing) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Table, EmptyButton,
                         testing::Values(EmptyCase{"no width", 8, 8, 8, 24},
                                         EmptyCase{"no height", 8, 8, 28, 8},
                                         EmptyCase{"outside the pane", 70, 8, 90, 24}),
                         [](const testing::TestParamInfo<EmptyCase>& info) {
                             return std::to_string(info.index);
                         });

TEST_F(Buttons, RestingPointerShowsTheTooltipUnderTheCursorUntilItMoves) {
    Control::IconButtonControl quiet(pane.controls, 0, 0, 16, 16, &Control::IconDash);
    Control::IconButtonControl told(pane.controls, 20, 0, 16, 16, &Control::IconPlus);
    told.toolTipText = u"Step up";
    devices.pointer = {1005, 505};
    send(MessageKind::MouseMove, 5, 5);
    send(MessageKind::MouseHover, 5, 5);
    // The first button has no tooltip text. The label may not even have been created by now, so
    // the pointer is tested before it is used.
    EXPECT_FALSE(label && label->visible);

    devices.pointer = {1025, 505};
    send(MessageKind::MouseMove, 25, 5);
    send(MessageKind::MouseHover, 25, 5);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->visible);
    EXPECT_EQ(label->text, u"Step up");
    // The label goes 32 below the pointer, 505 + 32 = 537, and keeps its x: 1025 plus the width of
    // 10 is far from the right end of the screen at 1920. The pointer is in screen coordinates,
    // the message points in those of the window.
    EXPECT_EQ(label->position, (Point{1025, 537}));
    EXPECT_EQ(tips.hideMode(), -1);
}

struct IconCase {
    const Media::IconShape* icon;
    const char* name;
    // Fractions of the box, which the test multiplies by the button's 40 pixels: TriangleRight is
    // looked at in pixel (18, 20) for the icon and in (32, 20) for the empty part.
    float inX, inY;   // unit points the icon covers
    float outX, outY; // and one it leaves empty
};

void PrintTo(const IconCase& icon, std::ostream* out) {
    *out << icon.name;
}

class IconShapes : public Buttons, public testing::WithParamInterface<IconCase> {};

// Each icon drawn 40 pixels square with its own brush on an empty pane.
TEST_P(IconShapes, CoverTheirPartsOfTheBox) {
    const IconCase& icon = GetParam();
    const Media::SolidColorBrush ink(kText);
    Control::IconButtonControl button(pane.controls, 0, 0, 40, 40, icon.icon);
    // The icon's own brush holds on a disabled button too, so the covered pixel is expected in
    // kText although the body around it is disabled.
    button.iconBrush = &ink;
    button.backgroundBrush = nullptr;
    button.enabled = false; // the body shows the disabled brush where the icon leaves it
    button.procPaint();
    expectColor(at(uint32_t(icon.inX * 40), uint32_t(icon.inY * 40)), kText, "covered");
    expectColor(at(uint32_t(icon.outX * 40), uint32_t(icon.outY * 40)), kDisable, "left empty");
}

// The names in this table become test names unchanged, so a new one must consist of letters and
// digits and must not occur twice.
INSTANTIATE_TEST_SUITE_P(
    Table, IconShapes,
    testing::Values(IconCase{&Control::IconTriangleRight, "TriangleRight", 0.45f, 0.5f, 0.8f, 0.5f},
                    IconCase{&Control::IconBarTriangleRight, "BarTriangleRight", 0.25f, 0.7f, 0.35f, 0.5f},
                    IconCase{&Control::IconTriangleLeftBar, "TriangleLeftBar", 0.75f, 0.3f, 0.65f, 0.5f},
                    IconCase{&Control::IconChevronsRight, "ChevronsRight", 0.375f, 0.375f, 0.3f, 0.5f},
                    IconCase{&Control::IconList, "ListDot", 0.2f, 0.5f, 0.3f, 0.5f},
                    IconCase{&Control::IconFolder, "Folder", 0.5f, 0.72f, 0.5f, 0.55f},
                    IconCase{&Control::IconCross, "Cross", 0.5f, 0.5f, 0.5f, 0.3f},
                    IconCase{&Control::IconTriangleUp, "TriangleUp", 0.5f, 0.6f, 0.5f, 0.8f},
                    IconCase{&Control::IconTriangleDown, "TriangleDown", 0.5f, 0.4f, 0.5f, 0.2f},
                    IconCase{&Control::IconPlusWide, "PlusWide", 0.9f, 0.5f, 0.45f, 0.35f},
                    IconCase{&Control::IconPause, "Pause", 0.35f, 0.5f, 0.5f, 0.5f}),
    [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

struct OffsetCase {
    const char* name;
    Control::LabelStyle style;
    int32_t width, height;
    float labelWidth, labelHeight;
    float left, top;
};

void PrintTo(const OffsetCase& offset, std::ostream* out) {
    *out << offset.name;
}

// Needs none of the Buttons fixture, because labelOffset computes from its arguments alone.
class LabelOffsets : public testing::TestWithParam<OffsetCase> {};

TEST_P(LabelOffsets, PlaceTheLabelByStyleAtLeastThreePixelsIn) {
    const OffsetCase& c = GetParam();
    const Canvas::Point at = Control::labelOffset(c.style, c.width, c.height, c.labelWidth, c.labelHeight);
    EXPECT_FLOAT_EQ(at.x, c.left);
    EXPECT_FLOAT_EQ(at.y, c.top);
}

using Control::LabelStyle;
// A label is centred by halving the free space, (60 - 30) / 2 = 15 and (20 - 12) / 2 = 4, and
// neither offset goes below 3. A label 80 wide would start at -10 and is put at 3; one 18 high in
// a button of 20 would get 1 and is put at 3 as well. With a drop mark the left offset grows with
// the label height, from 3 at 12 high to 4 at 24.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelOffsets,
    testing::Values(OffsetCase{"centred", LabelStyle::Centred, 60, 20, 30, 12, 15, 4},
                    OffsetCase{"centred too wide", LabelStyle::Centred, 60, 20, 80, 12, 3, 4},
                    OffsetCase{"drop mark small font", LabelStyle::LeftWithDropMark, 60, 20, 30, 12, 3, 4},
                    OffsetCase{"drop mark large font", LabelStyle::LeftWithDropMark, 60, 40, 30, 24, 4, 8},
                    OffsetCase{"trimmed starts 3 in", LabelStyle::CentredTrimmed, 60, 20, 200, 12, 3, 4},
                    OffsetCase{"trimmed fits", LabelStyle::CentredTrimmed, 60, 20, 20, 12, 20, 4},
                    OffsetCase{"label taller than the button", LabelStyle::Centred, 60, 20, 10, 18, 25, 3}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::to_string(info.index); });

TEST_F(Buttons, TextButtonFillsWithTheStateBrushFramesAndMarksItsMenu) {
    Control::TextButtonControl button(pane.controls, 0, 0, 60, 24, u"A", formats);
    button.procPaint();
    expectColor(at(3, 2), kBody, "idle");
    expectColor(at(0, 12), kBorder, "frame");
    send(MessageKind::MouseMove, 3, 2);
    expectColor(at(3, 2), kHover, "hovered");
    button.enabled = false;
    button.procPaint();
    expectColor(at(3, 2), kDisable, "disabled");

    // The drop mark's centre: three fifths of the label height wide, below the middle.
    button.enabled = true;
    button.labelStyle = LabelStyle::LeftWithDropMark;
    button.procPaint();
    // The mark scales with the font, so its place is worked out from the line height at run time.
    // With a label height of 20 the step is 4, the mark is 12 wide and ends 5 before the right
    // edge, so its centre is at x = 60 - 5 - 6 = 49.
    const float labelHeight = std::ceil(formats[Resource::TextFormatList::Control].getLineHeight());
    const float step = labelHeight / 5;
    const float x = 60 - labelHeight / 4 - 1.5f * step, y = 12 - step / 3;
    expectColor(at(uint32_t(x), uint32_t(y)), kText, "drop mark");
}

struct WheelCase {
    const char* name;
    bool callback;
    bool over;
    // Empty means that no predicate is set, which differs from one that returns false: without a
    // predicate the wheel still gets through.
    std::optional<bool> predicate;
    bool reaches;
};

void PrintTo(const WheelCase& wheel, std::ostream* out) {
    *out << wheel.name;
}

class WheelButton : public Buttons, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelButton, TakesTheWheelOnlyWhenOverItWithACallback) {
    const WheelCase& c = GetParam();
    Control::TextButtonWheelControl button(pane.controls, 0, 0, 30, 20, u"x", formats);
    std::vector<int32_t> deltas;
    if (c.callback)
        button.wheelCallback = [&](Control::TextButtonWheelControl&, int32_t delta) {
            deltas.push_back(delta);
        };
    if (c.predicate)
        button.wheelPredicate = [&](Control::TextButtonWheelControl&) { return *c.predicate; };
    // This move decides which control gets the wheel. The wheel message below has the point (10,
    // 10) in every case, inside the button, and still does not reach it when the last move went to
    // x 40.
    send(MessageKind::MouseMove, c.over ? 10 : 40, 10);
    Message wheel;
    wheel.kind = MessageKind::MouseWheel;
    wheel.point = {10, 10};
    wheel.wheelDelta = -120;
    router.handleMessage(&window, wheel);
    // Comparing the whole list checks the sign and size of the delta and also that the callback
    // ran once and not twice.
    EXPECT_EQ(deltas, c.reaches ? std::vector<int32_t>{-120} : std::vector<int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Table, WheelButton,
                         testing::Values(WheelCase{"over with callback", true, true, std::nullopt, true},
                                         WheelCase{"not over", true, false, std::nullopt, false},
                                         WheelCase{"no callback", false, true, std::nullopt, false},
                                         WheelCase{"predicate agrees", true, true, true, true},
                                         WheelCase{"predicate refuses", true, true, false, false}),
                         [](const testing::TestParamInfo<WheelCase>& info) {
                             return std::to_string(info.index);
                         });

struct ClearCase {
    const char* name;
    bool callback;
    std::optional<bool> predicate;
    // True when there is a callback and the predicate does not refuse; a predicate that is not set
    // counts as agreeing.
    bool shown;
};

void PrintTo(const ClearCase& clear, std::ostream* out) {
    *out << clear.name;
}

class ClearPart : public Buttons, public testing::WithParamInterface<ClearCase> {};

// A field 60 by 20: its clear part runs from x 44 to the right end and is hovered from x 42.
TEST_P(ClearPart, ShowsOnEnterLightsUnderThePointerAndClearsOnPress) {
    const ClearCase& c = GetParam();
    const Media::SolidColorBrush back(kGrouping);
    Control::TextClearButtonControl field(pane.controls, 0, 0, 60, 20, formats);
    field.backgroundBrushProvider = [&]() -> const Media::Brush& { return back; };
    int clears = 0, hovers = 0;
    if (c.callback)
        field.clearCallback = [&] { ++clears; };
    if (c.predicate)
        field.clearPredicate = [&] { return *c.predicate; };
    field.hoverCallback = [&] { ++hovers; };
    field.procPaint();

    send(MessageKind::MouseMove, 20, 10);
    // Entering the field anywhere shows the clear part: x 20 is well to the left of it, so the
    // part appears in its idle brush and not yet lit.
    EXPECT_EQ(field.clearShown, c.shown);
    expectColor(at(46, 4), c.shown ? kBody : kGrouping, "clear part");
    expectColor(at(44, 10), c.shown ? kBorder : kGrouping, "its frame");
    send(MessageKind::MouseMove, 55, 10);
    expectColor(at(46, 4), c.shown ? kHover : kGrouping, "hovered clear part");
    send(MessageKind::MouseHover, 55, 10);
    // The hover callback does not depend on the clear part; it runs in the cases that hide the
    // part too.
    EXPECT_EQ(hovers, 1);
    send(MessageKind::LButtonDown, 55, 10);
    send(MessageKind::LButtonUp, 55, 10);
    EXPECT_EQ(clears, c.shown ? 1 : 0);
    // The press hides the part again although the pointer has not left the field.
    EXPECT_FALSE(field.clearShown);
}

INSTANTIATE_TEST_SUITE_P(Table, ClearPart,
                         testing::Values(ClearCase{"without callback", false, std::nullopt, false},
                                         ClearCase{"with callback", true, std::nullopt, true},
                                         ClearCase{"predicate agrees", true, true, true},
                                         ClearCase{"predicate refuses", true, false, false}),
                         [](const testing::TestParamInfo<ClearCase>& info) {
                             return std::to_string(info.index);
                         });

// A button 60 by 20 whose black icon sits in the square from x 40, inset by 3.
TEST_F(Buttons, IconPartLightsAndClicksApartFromTheTextButton) {
    const uint8_t black[4] = {0, 0, 0, 255};
    const Media::Bitmap icon(Canvas::Surface(1, 1, Canvas::PixelFormat::Rgba8Premultiplied, black, 4));
    Control::TextIconButtonControl button(pane.controls, 0, 0, 60, 20, u"", formats);
    std::vector<std::string> log;
    button.clickCallback = [&](Control::ButtonControl&) { log.push_back("click"); };
    button.iconClickCallback = [&](Control::ButtonControl& from) {
        EXPECT_EQ(&from, &button);
        log.push_back("icon");
    };
    button.procMove();
    send(MessageKind::MouseMove, 50, 10);
    send(MessageKind::LButtonDown, 50, 10); // no icon yet: the button's own part
    send(MessageKind::LButtonUp, 50, 10);
    // Below the button, which is 20 high, so that the next paint starts from the idle look.
    send(MessageKind::MouseMove, 30, 30);

    // The same point that gave a plain click above now belongs to the icon part.
    button.icon = &icon;
    button.procMove();
    button.procPaint();
    // The black icon covers 0.7 of the red body, which leaves 1 - 0.7 = 0.3 of the red. When
    // hovered it is painted in full, so the pixel turns black.
    expectColor(at(50, 10), {0.3f, 0, 0, 1}, "idle icon at 0.7");
    expectColor(at(41, 2), kBody, "idle square");
    send(MessageKind::MouseMove, 50, 10);
    expectColor(at(50, 10), {0, 0, 0, 1}, "hovered icon");
    expectColor(at(41, 2), kHover, "hovered square");
    // The two parts light separately: with the pointer on the icon, the label part keeps its idle
    // brush.
    expectColor(at(10, 2), kBody, "label part");
    send(MessageKind::LButtonDown, 50, 10);
    expectColor(at(41, 2), kPress, "pressed square");
    send(MessageKind::LButtonUp, 50, 10);
    send(MessageKind::MouseMove, 10, 10);
    send(MessageKind::LButtonDown, 10, 10);
    send(MessageKind::LButtonUp, 10, 10);
    // A press on the icon runs its own callback in place of the click callback, so the middle
    // press adds one entry and not two.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "icon", "click"}));
}

} // namespace
