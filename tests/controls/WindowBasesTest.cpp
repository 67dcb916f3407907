/*
 * Checks how panes and controls get their rectangles, receive mouse input, keep their layout
 * settings and draw. A fake client service hands each pane a rectangle chosen by the test;
 * controls then place themselves from their pane or parent control and clip to its visible part.
 * The router hit-tests against the clipped rectangle, and drawing is clipped to it as well. A pane
 * must be laid out before controls are created on it, because they take their place from its
 * rectangle at construction.
 */
#include "RouterDoubles.h"
#include "controls/WindowClient.h"
#include "controls/WindowControl.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowRenderTarget.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/SettingService.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace TestSupport;
using Window::Rect;

// The window service as a pane sees it: a main window and the registry as a list.
class FakeClientService : public Window::ClientService {
public:
    Platform::Ui::HostWindow* mainWindow() override { return window; }
    // Dereferences root, so a test that draws must set root before its pane asks for the target.
    Media::RenderTarget& windowTarget(Platform::Ui::HostWindow* host) override {
        EXPECT_EQ(host, window);
        return *root;
    }
    Window::WindowResourceSet& windowResources(Platform::Ui::HostWindow* host) override {
        EXPECT_EQ(host, window);
        return *resources;
    }
    Platform::Ui::HostWindow* hostWindow(Window::WindowClient&) override { return window; }
    void addClient(Window::WindowClient& client) override { clients.push_back(&client); }
    void removeClient(Window::WindowClient& client) override { std::erase(clients, &client); }
    // Replaces the real layout: a hidden pane gets the hidden rectangle and a shown one gets
    // laidOut, whatever its own layout fractions say. Tests change laidOut and call updateRect to
    // move a pane.
    void updateClientRect(Window::WindowClient& client, bool) override {
        client.setClientRect(client.hidden() ? Window::WindowClient::kHiddenRect : laidOut);
    }
    void appendWindowItems(Window::WindowClient&, Window::PopupMenu&) override {}
    void showWindowMenu(Window::WindowClient&) override {}

    // These three pointers are borrowed, not owned, and stay null until a fixture or test sets
    // them.
    Platform::Ui::HostWindow* window = nullptr;
    Media::RenderTarget* root = nullptr;
    Window::WindowResourceSet* resources = nullptr;
    std::vector<Window::WindowClient*> clients;
    Rect laidOut{0, 0, 400, 300};

private:
    // Panes take no service argument; they reach this object through the provider. As the last
    // member it is constructed after the fields above and destroyed before them.
    System::Provider<Window::ClientService> provider_{*this};
};

class Pane : public Window::WindowClient {
public:
    Pane(const char* section, const Window::DefaultLayout& layout)
        : WindowClient(u"Pane", section, layout, 1) {}
    void procPaint() override {}
    void recreateClient() override {}
};

// A control that notes its moves in a shared log.
class Control : public Window::WindowControl {
public:
    // A null moves pointer means the control logs nothing, which suits the tests that look at
    // rectangles or presses alone.
    Control(Window::ControlHost& host, Rect spec, std::vector<std::string>* moves = nullptr,
            std::string name = {})
        : WindowControl(host, spec.x, spec.y, spec.width, spec.height), moves(moves), name(std::move(name)) {}
    Control(Window::WindowControl& parent, Rect spec)
        : WindowControl(parent, spec.x, spec.y, spec.width, spec.height) {}
    void procPaint() override {}
    void procMove() override {
        if (moves)
            moves->push_back(name);
    }
    void onLButtonDown(int32_t, int32_t) override { ++presses; }

    std::vector<std::string>* moves = nullptr;
    std::string name;
    int presses = 0;
};

class WindowBases : public testing::Test {
protected:
    WindowBases() { service.window = &window; }

    // Creates a pane and lays it out at once, so controls can be added straight away. The fixture
    // owns it; the reference stays good when panes grows, since the vector moves the pointers and
    // not the panes.
    Pane& pane(const char* section = "Window.bases") {
        panes.push_back(
            std::make_unique<Pane>(section, Window::DefaultLayout{0.1f, 0.2f, 0.6f, 0.9f, 1, true}));
        panes.back()->updateRect(false);
        return *panes.back();
    }

    // Members are destroyed in reverse order: the panes go first, while the service, window and
    // router they use still exist. Controls local to a test body are gone before that.
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    FakeClientService service;
    std::vector<std::unique_ptr<Pane>> panes;
};

struct LayoutCase {
    const char* name;
    Rect pane;    // the pane's rectangle: reference and clip of its controls
    // A negative x or y counts back from the far edge of the reference. A width or height below
    // one sets the far side instead: it is the reference's far edge plus that number.
    Rect spec;    // x, y, w, h as given to the control
    Rect full;    // where the rule puts it
    Rect visible; // clipped to the pane: the mouse rectangle
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
    *out << layout.name;
}

class ControlLayout : public WindowBases, public testing::WithParamInterface<LayoutCase> {};

TEST_P(ControlLayout, PlacesAndClipsByTheRule) {
    const LayoutCase& layout = GetParam();
    service.laidOut = layout.pane;
    Pane& host = pane();
    Control control(host.controls, layout.spec);
    EXPECT_EQ(control.fullRect(), layout.full);
    EXPECT_EQ(control.visibleRect(), layout.visible);
    // A control sits one above its host's depth: the pane has 100, so its control has 101 and a
    // control inside that one 102.
    EXPECT_EQ(control.depth(), 101u);
}

// In the third case the pane spans x 50..450. The control starts at 50 + 10 = 60 and ends at 450 -
// 10 = 440, so it is 380 wide; y is 340 - 30 = 310 and the height 340 - 310 = 30. If the far side
// falls before the near one, as with 350 and 400 - 100 = 300, the size is held at 0. A rectangle
// wholly to the right clips to zero width at the pane's edge, 400.
const LayoutCase kLayouts[] = {
    {"FixedSize", {0, 0, 400, 300}, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
    {"NegativeXCountsFromTheRightEdge",
     {0, 0, 400, 300},
     {-100, 0, 0, 24},
     {300, 0, 100, 24},
     {300, 0, 100, 24}},
    {"NegativeYAndWidthBelowOneReachTheFarEdges",
     {50, 40, 400, 300},
     {10, -30, -10, 0},
     {60, 310, 380, 30},
     {60, 310, 380, 30}},
    {"OutsideThePaneIsClippedToNothing",
     {0, 0, 400, 300},
     {500, 10, 50, 50},
     {500, 10, 50, 50},
     {400, 10, 0, 50}},
    {"PartlyOutsideIsCut", {0, 0, 400, 300}, {380, 290, 50, 50}, {380, 290, 50, 50}, {380, 290, 20, 10}},
    {"MinusOneEverywhereKeepsItOff", {0, 0, 400, 300}, {-1, -1, -1, -1}, {399, 299, 0, 0}, {399, 299, 0, 0}},
    {"RightBeforeLeftCollapses", {0, 0, 400, 300}, {350, 0, -100, 10}, {350, 0, 0, 10}, {350, 0, 0, 10}},
    {"HiddenPaneClipsEverything",
     Window::WindowClient::kHiddenRect,
     {0, 0, 50, 50},
     {65536, 65536, 50, 50},
     {65536, 65536, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, ControlLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(WindowBases, ChildControlIsPlacedInItsParentAndClippedToItsVisiblePart) {
    Pane& host = pane();
    Control parent(host.controls, {350, 10, 100, 100}); // visible {350,10,50,100}
    // The reference is the parent's full right edge, 450, not its visible edge, 400: x is 450 - 30
    // = 420 and the width 30. Clipping to the visible part then leaves nothing.
    Control child(parent, {-30, 5, 0, 20});
    EXPECT_EQ(child.fullRect(), (Rect{420, 15, 30, 20}));
    EXPECT_EQ(child.visibleRect(), (Rect{400, 15, 0, 20}));
    EXPECT_EQ(child.depth(), 102u);
}

TEST_F(WindowBases, ControlClippedToNothingReceivesNoPress) {
    Pane& host = pane();
    Control off(host.controls, {500, 10, 50, 50});
    Control on(host.controls, {10, 10, 50, 50});
    // The second point is the pane's last column, right beside the zero-width rectangle at 400, so
    // an off-by-one in the hit test would show here. Each press is released before the next one to
    // start again from an idle router.
    for (Platform::Ui::Point point : {Platform::Ui::Point{20, 20}, Platform::Ui::Point{399, 20}}) {
        Message press;
        press.kind = MessageKind::LButtonDown;
        press.point = point;
        router.handleMessage(&window, press);
        press.kind = MessageKind::LButtonUp;
        router.handleMessage(&window, press);
    }
    EXPECT_EQ(on.presses, 1);
    EXPECT_EQ(off.presses, 0);
}

TEST_F(WindowBases, LayoutPassFollowsThePaneAndTheScrollOriginInCreationOrder) {
    std::vector<std::string> moves;
    Pane& host = pane();
    Control first(host.controls, {-100, 0, 0, 24}, &moves, "first");
    Control second(host.controls, {0, -24, 0, 0}, &moves, "second");
    service.laidOut = {100, 50, 200, 100};
    host.updateRect(false);
    // The scroll origin shifts the whole reference up by 10. The first control lands at 50 - 10 =
    // 40 and loses the 10 rows above the pane, leaving 14 of 24; the second lands at 150 - 24 - 10
    // = 116.
    host.controls.originY = 10;
    Window::WindowClient::layoutControls(host.controls);
    // One entry per control in all: creating them and calling updateRect(false) log nothing, and
    // the layout pass reports each once.
    EXPECT_EQ(moves, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.fullRect(), (Rect{200, 40, 100, 24}));
    EXPECT_EQ(first.visibleRect(), (Rect{200, 50, 100, 14}));
    EXPECT_EQ(second.fullRect(), (Rect{100, 116, 200, 24}));
}

TEST_F(WindowBases, DestroyedControlLeavesItsHostAndEveryRouterRole) {
    Pane& host = pane();
    auto control = std::make_unique<Control>(host.controls, Rect{10, 10, 50, 50});
    // Focus is taken directly and the press below adds the hover and press roles, so the control
    // holds all three when it is destroyed.
    router.takeFocus(*control);
    Message press;
    press.kind = MessageKind::LButtonDown;
    press.point = {20, 20};
    router.handleMessage(&window, press);
    ASSERT_EQ(router.hoverTarget, control.get());
    control.reset();
    EXPECT_EQ(host.controls.controls.size(), 0u);
    EXPECT_EQ(router.focusTarget, nullptr);
    EXPECT_EQ(router.hoverTarget, nullptr);
    EXPECT_EQ(router.pressTarget, nullptr);
    // This move lands where the control was. The router has to handle it without reaching through
    // a stale pointer.
    press.kind = MessageKind::MouseMove;
    press.point = {30, 30};
    EXPECT_TRUE(router.handleMessage(&window, press));
}

TEST_F(WindowBases, PaneWithoutASectionStartsWithItsDefaultLayoutAndJoinsTheService) {
    // A destroyed pane writes its layout into its section, so this test needs a section name that
    // no other test uses.
    Pane& host = pane("Window.bases.missing");
    EXPECT_FLOAT_EQ(host.layout.left, 0.1f);
    EXPECT_FLOAT_EQ(host.layout.bottom, 0.9f);
    EXPECT_EQ(host.layout.area, 1);
    EXPECT_EQ(host.layout.hide, 0);
    EXPECT_EQ(host.depth(), 100u);
    EXPECT_EQ(host.window(), &window);
    EXPECT_EQ(service.clients, (std::vector<Window::WindowClient*>{&host}));
}

TEST_F(WindowBases, PaneReadsItsSectionKeepsDefaultsForBadValuesAndWritesItBack) {
    auto document = Setting::getSettingDocument();
    const char* section = "Window.bases.stored";
    // Both nan and inf can be read as floating point numbers, yet they are refused as layout
    // fractions, as is area 7. Each bad value falls back to its own default and leaves good
    // neighbours such as top alone.
    document->getValue(section, "left").text = "nan";
    document->getValue(section, "top").text = "0.25";
    document->getValue(section, "right").text = "inf";
    document->getValue(section, "area").text = "7";
    document->getValue(section, "hide").text = "1";
    {
        Pane& host = pane(section);
        EXPECT_FLOAT_EQ(host.layout.left, 0.1f);
        EXPECT_FLOAT_EQ(host.layout.top, 0.25f);
        EXPECT_FLOAT_EQ(host.layout.right, 0.6f);
        EXPECT_EQ(host.layout.area, 1);
        EXPECT_TRUE(host.hidden());
        EXPECT_EQ(host.clientRect(), Window::WindowClient::kHiddenRect);
        host.setShow(true);
        EXPECT_EQ(host.clientRect(), service.laidOut);
        host.layout.group = 2;
        // Destroying the pane is what writes the section back and leaves the service, so the
        // checks on both come after this. The host reference is dead from here on, hence the inner
        // scope.
        panes.clear();
    }
    EXPECT_TRUE(service.clients.empty());
    // The stored values are the live ones: hide is 0 after setShow, and the refused area 7 has
    // been replaced by the default 1.
    EXPECT_EQ(document->getValue(section, "hide").text, "0");
    EXPECT_EQ(document->getValue(section, "group").text, "2");
    EXPECT_EQ(document->getValue(section, "area").text, "1");
}

TEST_F(WindowBases, DefaultCompositionFeedsEveryUnitToTheCharacterHandler) {
    std::vector<std::string> log;
    Probe target("T", {0, 0, 10, 10}, 101, &window, log);
    // Each of these characters is one UTF-16 unit, so three units give three calls; 日 is 0x65E5,
    // which is 26085.
    target.onImeComposition(u"日本語");
    EXPECT_EQ(log, (std::vector<std::string>{"T.char 26085", "T.char 26412", "T.char 35486"}));
}

// A pane and a control drawing through the picture of the window that hosts them.
class DrawingPane : public Window::WindowClientRenderTarget {
public:
    DrawingPane() : WindowClientRenderTarget(u"Drawing", "Window.bases.drawing", {0, 0, 1, 1, 4, true}, 0) {}
    void procPaint() override {
        // beginDraw takes window coordinates as left, top, right and bottom, while the fill counts
        // from the pane's own corner. The scope object must live until the fill is done, as
        // drawing ends with it.
        auto scope = beginDraw(clientRect().x, clientRect().y, clientRect().x + clientRect().width,
                               clientRect().y + clientRect().height, true);
        fillRect(0, 0, clientRect().width, clientRect().height, Media::SolidColorBrush({0, 0, 1, 1}));
    }
    void recreateClient() override {}
};

class DrawingControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;
    void procPaint() override {
        const Rect& area = visibleRect();
        auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
        // Fills the full size on purpose, though the scope covers the visible part alone, so a
        // missing clip would paint past the pane's edge.
        fillRect(0, 0, fullRect().width, fullRect().height, Media::SolidColorBrush({1, 0, 0, 1}));
    }
};

TEST_F(WindowBases, PaneAndControlsDrawIntoTheirWindowsPictureInsideTheirRectangles) {
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{64, 32};
    Media::RenderTarget root{picture};
    // Set before the pane exists, because the service hands out this target by reference. The pane
    // is built without the fixture's helper and so needs its own updateRect before the controls.
    service.root = &root;
    service.laidOut = {8, 4, 48, 24};
    DrawingPane host;
    host.updateRect(false);
    DrawingControl control(host.controls, -10, 2, 20, 4); // reaches 10 pixels past the pane's right edge
    DrawingControl child(control, 0, 2, 0, 0);
    // The pane has to paint first, or its blue would cover the control's red.
    host.procPaint();
    control.procPaint();
    EXPECT_FALSE(picture.drawing());
    struct Pixel {
        uint32_t x, y;
        float red, blue;
    };
    // The pane covers x 8..55 and y 4..27, the visible control x 46..55 and y 6..9. Column 55 is
    // thus the last red one, 56 stays untouched, and row 11 shows the pane below the control.
    for (Pixel p : {Pixel{2, 2, 0, 0}, Pixel{10, 5, 0, 1}, Pixel{47, 7, 1, 0}, Pixel{55, 9, 1, 0},
                    Pixel{56, 7, 0, 0}, Pixel{47, 11, 0, 1}}) {
        Canvas::Color shown = picture.surface().pixel(p.x, p.y);
        EXPECT_NEAR(shown.r, p.red, 0.01) << p.x << "," << p.y;
        EXPECT_NEAR(shown.b, p.blue, 0.01) << p.x << "," << p.y;
    }
    EXPECT_EQ(child.visibleRect(), (Rect{46, 8, 10, 2}));
}

} // namespace
