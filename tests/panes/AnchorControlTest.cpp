/*
 * Exercises the anchor control's painting, layout, brush choice and hover, and the hand-over of
 * anchor lists between threads. A test builds anchors, puts them in an AnchorList and offers that
 * to an AnchorHandOver; the control takes it, updateLayout turns the normalised points into screen
 * points, and then the test paints or queries. Layout has to follow each take, because painting,
 * hit candidates and snap points are read from the laid-out items. The pixel tests paint into a
 * 200 x 150 picture and compare single pixels with the colours of a style file written in SetUp.
 */
#include "panes/AnchorControl.h"

#include "controls/WindowResourceSet.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "effect/EffectBase.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"
#include "timeline/EditLock.h"
#include "timeline/Object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Anchor;
using Window::BrushSlot;

// A picture of 200 x 150 whose frame fills it: pixel (100, 75) is the frame's centre.
const FrameRect kFrame{0, 0, 200, 150};

// Turns a pixel into the normalised coordinates of kFrame, which run from -1 to 1 with y pointing
// up, hence the minus sign. For example px(160, 40) gives (0.6, 0.467), and px(0, 0) gives (-1,
// 1).
Point2 px(float x, float y) {
    return {(x - 100.0f) / 100.0f, -(y - 75.0f) / 75.0f};
}

// Leaves object and effect empty; a test whose case depends on the owner sets them on the returned
// item.
std::shared_ptr<AnchorItem> anchor(int32_t kind, std::vector<Point2> points, int32_t id = 0,
                                   uint32_t flags = 0) {
    auto item = std::make_shared<AnchorItem>();
    item->kind = kind;
    item->id = id;
    item->flags = flags;
    item->points = std::move(points);
    return item;
}

// Plays the settings pane for the brush tests. The values are public so that a table row can
// change them between two queries without building a new pane.
class FakeSection : public SettingSectionState {
public:
    std::optional<int32_t> selectedSection() const override { return section; }
    int32_t sectionViewMode() const override { return viewMode; }

    std::optional<int32_t> section;
    // View mode 2 is the one in which the end point of the selected section gets a brush of its
    // own.
    int32_t viewMode = 2;

private:
    // Declared after the values it exposes, so it is destroyed before them and the pane stops
    // being provided first.
    System::Provider<SettingSectionState> provider_{*this};
};

class AnchorControlTest : public testing::Test {
protected:
    // The order matters: the style file and the folder variables are in place before the settings
    // and the resources that depend on them are built.
    void SetUp() override {
        TestSupport::ensureUiApplication();
        // Each colour here is different, so one pixel is enough to tell which entry a shape was
        // painted with.
        folder.writeFile("install/style.conf", "[Color]\n"
                                               "Anchor=ff0000\n"
                                               "AnchorEdge=000000\n"
                                               "AnchorSelect=00ff00\n"
                                               "AnchorHover=0000ff\n"
                                               "AnchorLine=ffff00\n"
                                               "AnchorIn=ff8000\n"
                                               "AnchorOut=0080ff\n"
                                               "GridLine=00ffff\n"
                                               "HandleX=ff00ff\n"
                                               "HandleXHover=ffffff\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        resources = std::make_unique<Window::WindowResourceSet>(root);
    }

    // Hands `pushed` over as one frame's list, lays it out and paints it on grey.
    void paint(int32_t controlWidth = 200) {
        AnchorList list;
        // The list receives copies, so the control never holds the items in `pushed`; a test that
        // needs the control's own item has to ask control.anchors().
        for (auto& item : pushed)
            appendTo(list, item);
        AnchorHandOver handOver;
        handOver.offer(list);
        control.takeAnchors(handOver);
        control.updateLayout(controlWidth, kFrame);
        // Every paint starts from plain grey, so nothing of an earlier case can be mistaken for
        // the current one.
        picture.surface().fill(kGrey);
        picture.beginDraw();
        control.paintAnchors(root, *resources);
        picture.endDraw();
    }

    static void appendTo(AnchorList& list, const std::shared_ptr<AnchorItem>& item);

    Canvas::Color pixel(uint32_t x, uint32_t y) { return picture.surface().pixel(x, y); }

    // Each style colour has a channel at 0 or 1, so mid grey matches none of them and always means
    // that nothing was painted there.
    static constexpr Canvas::Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};

    TestSupport::TempFolder folder;
    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{200, 150};
    // Takes picture in its initialiser, so it must be declared after it; resources is built on
    // root in SetUp and, being declared later, is destroyed before it.
    Media::RenderTarget root{picture};
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Window::WindowResourceSet> resources;
    AnchorControl control;
    std::vector<std::shared_ptr<AnchorItem>> pushed;
};

// The list keeps its own items; a test fills one through the record form of the builders.
void AnchorControlTest::appendTo(AnchorList& list, const std::shared_ptr<AnchorItem>& item) {
    // addPoint is only used to get a slot in the list. The assignment then overwrites the whole
    // item, so the test's points count and the {0, 0, 0, 1} position does not.
    AnchorItem* added = list.addPoint(item->object, item->effect, item->id, item->kind, {0, 0, 0, 1});
    *added = *item;
}

// The tolerance of 0.02 is about five of 255 steps. It lets 0x80, which is 0.502, match a written
// 0.5. Alpha is not compared.
bool near(const Canvas::Color& a, const Canvas::Color& b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
}

TEST_F(AnchorControlTest, PixelsPerKind) {
    const Canvas::Color red{1, 0, 0, 1}, yellow{1, 1, 0, 1}, cyan{0, 1, 1, 1}, magenta{1, 0, 1, 1},
        blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    auto selectedObject = std::make_shared<Edit::Object>(0, 0, 10);
    selectedObject->selected = true;
    struct Case {
        const char* name;
        std::shared_ptr<AnchorItem> item;
        bool hovered;
        std::vector<std::pair<std::array<uint32_t, 2>, Canvas::Color>> pixels;
    };
    // A polygon from (40, 40) to (160, 110). Its top edge runs through pixel (100, 40), which is
    // the one its two cases read.
    auto selected = anchor(kKindPolygon, {px(40, 40), px(160, 40), px(160, 110), px(40, 110)},
                           kObjectAnchorId, kFlagCurrent | kFlagHidden);
    selected->object = selectedObject;
    // Copied before its object is replaced, so the two items differ only in whether their object
    // is selected, and the hidden flag alone cannot explain the different results.
    auto hiddenCopy = std::make_shared<AnchorItem>(*selected);
    hiddenCopy->object = std::make_shared<Edit::Object>(0, 0, 10);
    // Paths in their own colour or in one of the two set colours of the style.
    const auto path = [](MarkerColor style, std::array<float, 4> colour) {
        // Row 75 spans y from 75 to 76, so a line at 75.5 and 1 wide covers that row exactly
        // instead of blending into two rows.
        auto item = anchor(kKindPath, {px(20, 75.5f), px(180, 75.5f)});
        item->color = style;
        item->colour = colour;
        return item;
    };
    // Each row lists pixels that must have the colour and, for several shapes, one just outside
    // that must still be grey, which bounds the size. The dot of radius 3.3 at (100, 75), for
    // instance, must not reach row 79.
    const Case cases[] = {
        // Filled circles of radius 3 in the colour over 3.3 in the edge.
        {"marker", anchor(kKindDot, {px(100, 75)}), false, {{{100, 75}, red}, {{100, 79}, kGrey}}},
        // Width 1 on row 75.
        {"grid line",
         anchor(kKindGridLine, {px(20, 75.5f), px(180, 75.5f)}),
         false,
         {{{21, 75}, cyan}, {{100, 75}, cyan}, {{100, 77}, kGrey}}},
        // Dashes start at the first point; the colour 2.2 wide inside the edge's 2.8.
        {"trajectory",
         anchor(kKindTrajectory, {px(20, 75.5f), px(180, 75.5f)}),
         false,
         {{{21, 75}, yellow}, {{21, 73}, kGrey}}},
        // The tip is a filled circle in the axis colour.
        {"x lever",
         anchor(kKindAxisEnd, {px(60, 75), px(140, 75)}, 0, kFlagAxisX),
         false,
         {{{140, 75}, magenta}, {{140, 83}, kGrey}}},
        {"hovered x lever",
         anchor(kKindAxisEnd, {px(60, 75), px(140, 75)}, 0, kFlagAxisX),
         true,
         {{{140, 75}, Canvas::Color{1, 1, 1, 1}}}},
        // Hovered corner handles fill their square.
        {"hovered corner",
         anchor(kKindCorner, {px(100, 75), px(150, 75), px(100, 125)}),
         true,
         {{{100, 75}, blue}, {{104, 71}, blue}, {{110, 75}, kGrey}}},
        {"corner",
         anchor(kKindCorner, {px(100, 75), px(150, 75), px(100, 125)}),
         false,
         {{{100, 75}, kGrey}}},
        // An object-level point is solid: its ring of radius 20 in the colour over the edge.
        {"object point",
         anchor(kKindPointMedium, {px(100, 75)}, kObjectAnchorId),
         false,
         {{{100, 75}, kGrey}, {{100, 40}, kGrey}}},
        {"never drawn", anchor(kKindDot, {px(100, 75)}, 0, kFlagNeverDrawn), false, {{{100, 75}, kGrey}}},
        {"frame", anchor(kKindFrame, {}, 0, 0), false, {{{100, 75}, kGrey}}},
        {"selected object anchor despite its hidden flag", selected, false, {{{100, 40}, green}}},
        {"hidden anchor of an unselected object", hiddenCopy, false, {{{100, 40}, kGrey}}},
        {"path in its own colour", path(MarkerColor::None, {0, 1, 0, 1}), false, {{{21, 75}, green}}},
        {"path of the in set",
         path(MarkerColor::AnchorIn, {0, 1, 0, 1}),
         false,
         {{{21, 75}, {1, 0.5f, 0, 1}}}},
        {"path of the out set", path(MarkerColor::AnchorOut, {}), false, {{{21, 75}, {0, 0.5f, 1, 1}}}},
    };
    for (const Case& c : cases) {
        pushed = {c.item};
        paint();
        // The hover has to point to the item the control took over, not to c.item, so it can only
        // be set after paint has handed the list over. Null ends the hover of the case before.
        control.setHoverAnchor(c.hovered ? control.anchors().items().front().get() : nullptr);
        // The first paint ran before the hover was set, so a hovered case is painted a second time
        // on fresh grey. Calling paint() again would replace the items the hover points to.
        if (c.hovered) {
            picture.surface().fill(kGrey);
            picture.beginDraw();
            control.paintAnchors(root, *resources);
            picture.endDraw();
        }
        for (const auto& [at, colour] : c.pixels) {
            const Canvas::Color seen = pixel(at[0], at[1]);
            EXPECT_TRUE(near(seen, colour)) << c.name << " at " << at[0] << "," << at[1] << ": " << seen.r
                                            << " " << seen.g << " " << seen.b;
        }
    }
}

TEST_F(AnchorControlTest, PointRingIsEdgedAndColoured) {
    // The ring of radius 20 at width 1.2 lies on the colour, with the edge 1.8 wide under it.
    pushed = {anchor(kKindPointMedium, {px(100.5f, 75.5f)}, kObjectAnchorId)};
    // With its centre at x = 100.5 the ring crosses row 75 at x = 120.5. The colour then spans
    // 119.9 to 121.1 and covers pixel 120, while the edge ends at 121.4 and leaves pixel 123 grey.
    paint();
    const Canvas::Color ring = pixel(120, 75);
    EXPECT_GT(ring.r, 0.45f);
    EXPECT_LT(ring.g, 0.1f);
    EXPECT_LT(pixel(123, 75).r, 0.55f) << "outside the ring";
}

TEST_F(AnchorControlTest, AButtonWithAnUnknownPictureFails) {
    pushed = {anchor(kKindRectangle, {{0, 0}, {32, 32}}, 200000000, 0x68000)};
    pushed.front()->image = 5;
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well as the
    // type.
    try {
        paint();
        FAIL() << "image 5 drew";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("invalid anchor image"), std::string::npos) << error.what();
    }
    // The exception leaves paint() between beginDraw and endDraw, so the drawing it opened is
    // closed here before the fixture is torn down.
    picture.endDraw();
}

TEST_F(AnchorControlTest, ButtonsStackAtTheFramesTopRight) {
    struct Case {
        const char* name;
        int32_t controlWidth;
        FrameRect frame;
        std::vector<Point2> corners; // of both buttons: top left, bottom right
    };
    // Buttons sit flush with the right edge, each below the one before. In the first case x starts
    // at 210 - 32 = 178 and 210 - 22 = 188, and y runs 20 to 52 and then 52 to 72. In the second
    // the frame's right edge 250 is limited to the width 150 and its top -10 to 0, giving 118 and
    // 128.
    const Case cases[] = {
        {"inside the frame", 300, {10, 20, 210, 170}, {{178, 20}, {210, 52}, {188, 52}, {210, 72}}},
        {"frame wider than the surface",
         150,
         {-50, -10, 250, 160},
         {{118, 0}, {150, 32}, {128, 32}, {150, 52}}},
    };
    for (const Case& c : cases) {
        AnchorList list;
        // An item without the button flag comes first to show that it takes no place in the stack;
        // the buttons are therefore items 1 and 2 below.
        list.addPoint(nullptr, nullptr, 0, kKindRectangle, {0, 0, 0, 1});
        AnchorItem* first = list.addPoint(nullptr, nullptr, 200000000, kKindRectangle, {0, 0, 0, 1});
        first->flags = kFlagButton;
        first->points = {{0, 0}, {32, 32}};
        AnchorItem* second = list.addPoint(nullptr, nullptr, 200000001, kKindRectangle, {0, 0, 0, 1});
        second->flags = kFlagButton;
        second->points = {{0, 0}, {22, 20}};
        AnchorHandOver handOver;
        handOver.offer(list);
        control.takeAnchors(handOver);
        control.updateLayout(c.controlWidth, c.frame);
        const auto& items = control.anchors().items();
        const std::vector<Point2> seen = {items[1]->screenPoints[0], items[1]->screenPoints[1],
                                          items[2]->screenPoints[0], items[2]->screenPoints[1]};
        EXPECT_EQ(seen, c.corners) << c.name;
    }
}

TEST_F(AnchorControlTest, BrushByKindSectionAndAxis) {
    FakeSection pane;
    struct Case {
        const char* name;
        std::optional<int32_t> section;
        int32_t viewMode;
        int32_t kind, id;
        uint32_t flags;
        BrushSlot brush;
    };
    // With section 2 selected, id 2 is the section's start and id 3 its end. Only large points and
    // polygons take part, as the medium point with id 2 shows, and the axis flags count only for
    // kKindAxisEnd.
    const Case cases[] = {
        {"selected section", 2, 2, kKindPointLarge, 2, 0, BrushSlot::AnchorIn},
        {"its end point", 2, 2, kKindPolygon, 3, 0, BrushSlot::AnchorOut},
        {"end point outside view mode 2", 2, 1, kKindPointLarge, 3, 0, BrushSlot::Anchor},
        {"other section", 2, 2, kKindPointLarge, 5, 0, BrushSlot::Anchor},
        {"no object in the pane", std::nullopt, 2, kKindPointLarge, 0, 0, BrushSlot::Anchor},
        {"object-level anchor", 0, 2, kKindPolygon, kObjectAnchorId, 0, BrushSlot::Anchor},
        {"section of a small point", 2, 2, kKindPointMedium, 2, 0, BrushSlot::Anchor},
        {"x handle", 0, 2, kKindAxisEnd, 0, kFlagAxisX, BrushSlot::HandleX},
        {"y handle", 0, 2, kKindAxisEnd, 0, kFlagAxisY, BrushSlot::HandleY},
        {"z handle", 0, 2, kKindAxisEnd, 0, kFlagAxisZ, BrushSlot::HandleZ},
        {"axis flags on another kind", 0, 2, kKindCorner, 5, kFlagAxisX, BrushSlot::Anchor},
    };
    for (const Case& c : cases) {
        pane.section = c.section;
        pane.viewMode = c.viewMode;
        EXPECT_EQ(control.getAnchorBrush(*anchor(c.kind, {}, c.id, c.flags)), c.brush) << c.name;
    }
}

// Id 0 is chosen because it would match if a missing pane were treated as section 0. No
// FakeSection exists in this test.
TEST_F(AnchorControlTest, BrushWithoutSettingPaneSelectsNoSection) {
    EXPECT_EQ(control.getAnchorBrush(*anchor(kKindPointLarge, {}, 0)), BrushSlot::Anchor);
}

// An effect for the anchors' identities; it draws nothing.
class IdleEffect : public Effect::EffectBase {
public:
    IdleEffect() : EffectBase(u"idle", 0, 0, u"test") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<IdleEffect>(); }
};

TEST_F(AnchorControlTest, LayoutCollectsCandidatesSnapPointsAndFindsTheHoverAgain) {
    auto effect = std::make_shared<IdleEffect>();
    auto object = std::make_shared<Edit::Object>(0, 0, 10);
    // Every call builds new items around the same object and effect, so a hover that survives into
    // the next list must have been matched by what the item identifies, not by its address.
    const auto frameList = [&] {
        AnchorList list;
        list.addPoint(object, effect, 3, kKindPointLarge, {0, 0, 0, 1})->flags = kFlagProjected;
        AnchorItem* grid = list.addPoint(nullptr, nullptr, 0, kKindGridLine, {0, 0, 0, 1});
        grid->flags = kFlagSnapMoving;
        grid->snapPoints = {{0.5f, 0.25f}};
        return list;
    };
    AnchorHandOver handOver;
    AnchorList first = frameList();
    handOver.offer(first);
    control.takeAnchors(handOver);
    control.updateLayout(200, kFrame);
    // Only the effect's point is a candidate; the grid line is laid out and gives a snap point but
    // cannot be hit.
    ASSERT_EQ(control.hitCandidates().size(), 1u);
    // The result says whether the hover changed, so setting the same anchor a second time returns
    // false.
    EXPECT_TRUE(control.setHoverAnchor(control.hitCandidates().front()));
    EXPECT_FALSE(control.setHoverAnchor(control.hitCandidates().front()));
    std::vector<std::pair<const Edit::Object*, Point2>> snaps;
    for (const auto& snap : control.snapPoints())
        snaps.emplace_back(snap.object, snap.point);
    // The items' own snap points come first, followed by two corners of the frame: (1, 1) at the
    // top right and (-1, -1) at the bottom left. None of them belongs to an object.
    const std::vector<std::pair<const Edit::Object*, Point2>> expected = {
        {nullptr, {0.5f, 0.25f}}, {nullptr, {1, 1}}, {nullptr, {-1, -1}}};
    EXPECT_EQ(snaps, expected);

    AnchorList next = frameList();
    handOver.offer(next);
    control.takeAnchors(handOver);
    control.updateLayout(200, kFrame);
    EXPECT_EQ(control.hoveredAnchor(), control.hitCandidates().front()) << "found again by identity";

    // An empty list is still a new frame: taking it replaces the anchors, and the hover ends
    // because nothing matches it.
    AnchorList empty;
    handOver.offer(empty);
    control.takeAnchors(handOver);
    control.updateLayout(200, kFrame);
    EXPECT_EQ(control.hoveredAnchor(), nullptr);
}

// Counts where the last handles of objects went: on the UI thread, or on another thread inside the read
// scope.
struct DropLog {
    // Objects can be deleted on the worker or on the UI thread, so each entry is added under the
    // lock.
    std::mutex mutex;
    std::vector<bool> safe;
};

// One flag per thread: a delete on some other thread must not pass as being inside the scope just
// because the worker is.
thread_local bool insideReadScope = false;

// The custom deleter runs on whichever thread releases the last handle, and it records there
// whether that place was allowed. It holds the log by reference, so the log must outlive every
// object made here.
std::shared_ptr<Edit::Object> loggedObject(DropLog& log, std::thread::id uiThread) {
    return std::shared_ptr<Edit::Object>(new Edit::Object(0, 0, 10), [&log, uiThread](Edit::Object* object) {
        std::lock_guard lock(log.mutex);
        log.safe.push_back(std::this_thread::get_id() == uiThread || insideReadScope);
        delete object;
    });
}

TEST(AnchorHandOverTest, UntakenListsAreDroppedOnlyInTheReadScopeOrOnTheUiThread) {
    // Declared first and so destroyed last, after the lists and the control whose remaining
    // objects would still write to it.
    DropLog log;
    Edit::EditLock editLock;
    AnchorHandOver handOver;
    AnchorControl control;
    const std::thread::id ui = std::this_thread::get_id();
    AnchorList worker;
    const auto render = [&](int frames) {
        std::thread thread([&] {
            for (int i = 0; i < frames; ++i) {
                {
                    std::shared_lock lock(editLock);
                    insideReadScope = true;
                    // Whatever the worker's list still holds is released here, under the shared
                    // lock and with the flag set. An object released inside offer(), which runs
                    // after the flag is reset, would be logged as false.
                    worker.clear();
                    worker.addPoint(loggedObject(log, ui), nullptr, i, kKindPointLarge, {0, 0, 0, 1});
                    insideReadScope = false;
                }
                // The frame callback runs after the lock.
                handOver.offer(worker);
            }
        });
        // Joining after each batch makes the interleaving fixed: the UI thread takes a list only
        // when the worker has finished offering.
        thread.join();
    };
    // Three frames while the UI takes none, then one it takes, then more the UI takes in between.
    render(3);
    EXPECT_TRUE(control.takeAnchors(handOver));
    EXPECT_FALSE(control.takeAnchors(handOver)) << "nothing new";
    for (int i = 0; i < 3; ++i) {
        render(1);
        control.takeAnchors(handOver);
    }
    render(2);
    control.takeAnchors(handOver);
    // Both remaining holders are emptied on the UI thread so that every object has been deleted
    // and logged before the count. This must happen before the lock below, since the deleter takes
    // the same mutex.
    worker.clear();
    control.anchors().clear();
    std::lock_guard lock(log.mutex);
    // 3 + 3 x 1 + 2 frames with one object each make 8 entries; fewer would mean that an object is
    // still held somewhere.
    EXPECT_EQ(log.safe.size(), 8u);
    EXPECT_EQ(std::count(log.safe.begin(), log.safe.end(), false), 0);
}

} // namespace
