#include "panes/ObjectSnap.h"

#include "timeline/LayerObjectManager.h"

#include <gtest/gtest.h>

namespace {

using Component::BarView;
using Component::SnapProbe;
using Component::SnapSources;

// Layer 0 holds the dragged bar [10, 29] (selected); layer 1 an obstacle [100, 199] with a point at 150;
// the cursor stands at 300. 30 frames per second at 120 beats per minute: a beat is 15 frames, a bar 60.
class ObjectSnapTest : public testing::Test {
protected:
    void SetUp() override {
        hovered = Edit::LayerObjectManager::addObject(scene, 0, 10, 29);
        hovered->selected = true;
        Edit::ObjectHandle obstacle = Edit::LayerObjectManager::addObject(scene, 1, 100, 199);
        obstacle->sections = {50};
        scene.cursorFrame = 300;
    }

    Edit::Scene scene{0, 0};
    Edit::ObjectHandle hovered;
};

TEST_F(ObjectSnapTest, RadiusIsEightPixelsInFrames) {
    const struct {
        int32_t zoom;
        int64_t radius;
    } cases[] = {{100000, 0}, {20, 4000}, {10000, 8}, {3000, 26}};
    for (const auto& c : cases)
        EXPECT_EQ(Component::snapRadius(c.zoom), c.radius) << c.zoom;
}

TEST_F(ObjectSnapTest, DeltaSnapsToNearestTarget) {
    const struct {
        const char* what;
        SnapProbe probe;
        int32_t zoom;
        bool snap;
        bool grid;
        int64_t d;
        int64_t expected;
    } cases[] = {
        {"start onto obstacle start", SnapProbe::Move, 10000, true, false, 93, 90},
        {"end onto obstacle start", SnapProbe::Move, 10000, true, false, 75, 70},
        {"onto obstacle section point", SnapProbe::StartEdge, 10000, true, false, 144, 140},
        {"onto obstacle end + 1", SnapProbe::StartEdge, 10000, true, false, 195, 190},
        {"end edge onto obstacle start", SnapProbe::EndEdge, 10000, true, false, 66, 70},
        {"onto the cursor", SnapProbe::Move, 10000, true, false, 288, 290},
        {"nothing within 8 pixels", SnapProbe::Move, 10000, true, false, 50, 50},
        {"own selected bar is no target", SnapProbe::StartEdge, 10000, true, false, 3, 3},
        {"radius 0 at 10 pixels per frame", SnapProbe::Move, 100000, true, false, 89, 89},
        {"radius 4000 at zoom 20", SnapProbe::StartEdge, 20, true, false, 2000, 290},
        {"off: not even the cursor", SnapProbe::Move, 10000, false, true, 288, 288},
        {"beat grid; the later probe only when strictly nearer", SnapProbe::Move, 10000, true, true, 40, 35},
        {"bar grid when a beat is under 6 pixels", SnapProbe::StartEdge, 2000, true, true, 490, 470},
        {"grid off at the same place", SnapProbe::StartEdge, 2000, true, false, 490, 490},
    };
    for (const auto& c : cases) {
        const SnapSources sources{scene, BarView{0, c.zoom, 0, 20}, c.snap, c.grid};
        EXPECT_EQ(Component::snapDelta(sources, *hovered, c.probe, 0, c.d), c.expected) << c.what;
    }
}

TEST_F(ObjectSnapTest, SectionPointProbe) {
    Edit::ObjectHandle bar = Edit::LayerObjectManager::addObject(scene, 2, 400, 499);
    bar->sections = {20, 60};
    bar->selected = true;
    const SnapSources sources{scene, BarView{0, 10000, 0, 20}, true, false};
    // Point 2 stands at 460; moved by -157 it comes to 303, three frames from the cursor.
    EXPECT_EQ(Component::snapDelta(sources, *bar, SnapProbe::Section, 2, -157), -160);
}

// Layer 3: [0, 49], the clamped bar [60, 99] with a point at 70, [120, 150]; layer 4: a lone bar [5, 9].
TEST_F(ObjectSnapTest, EdgeClamps) {
    Edit::LayerObjectManager::addObject(scene, 3, 0, 49);
    Edit::ObjectHandle middle = Edit::LayerObjectManager::addObject(scene, 3, 60, 99);
    middle->sections = {10};
    Edit::LayerObjectManager::addObject(scene, 3, 120, 150);
    Edit::ObjectHandle lone = Edit::LayerObjectManager::addObject(scene, 4, 5, 9);
    const struct {
        const char* what;
        bool start;
        const Edit::Object& object;
        int64_t d;
        int64_t expected;
    } cases[] = {
        {"start stops past the previous end", true, *middle, -100, -10},
        {"start leaves the first section one frame", true, *middle, 100, 9},
        {"start stops at frame 0", true, *lone, -100, -5},
        {"start keeps one frame", true, *lone, 100, 4},
        {"start moves freely within limits", true, *middle, -4, -4},
        {"end stops before the next start", false, *middle, 100, 20},
        {"end leaves the last section two frames", false, *middle, -100, -28},
        {"end without a next bar is free", false, *lone, 100, 100},
        {"end keeps one frame", false, *lone, -100, -4},
    };
    for (const auto& c : cases) {
        const int64_t got = c.start ? Component::clampStartEdge(scene, c.object, c.d)
                                    : Component::clampEndEdge(scene, c.object, c.d);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

} // namespace
