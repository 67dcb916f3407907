/*
 * Checks the arithmetic of control objects, which change the time, the matrices or the gains that
 * other objects work with. Each test builds a context with contextAt, stores values in a control's
 * items, calls its hook and compares what the hook wrote. The time hooks write back into the
 * context, while the group hooks leave their results in the control, where a nested group picks
 * them up. An outer group therefore runs before the inner one. Expected positions are pixels of a
 * 1920 × 1080 frame, whose centre is 960, 540.
 */
#include "../media/MediaGpu.h"
#include "effect/MovementLookup.h"
#include "effect/SectionPosition.h"
#include "media/RenderBuffer.h"
#include "objects/GroupControl.h"
#include "objects/TimeControl.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace Effect;

// A control object's context at scene frame `frame` of an object from `start` to `end`.
Render::RenderObject contextAt(int32_t start, int32_t end, int32_t frame) {
    Render::RenderObject render;
    render.objectFrames = {start, end, {}};
    render.frame = frame;
    render.time = frame;
    // Needs objectFrames filled in first, since the section is worked out from that range.
    getSectionPosition(render.section, render.objectFrames, frame, frame);
    return render;
}

std::shared_ptr<TimeControl> newTimeControl() {
    auto control = std::make_shared<TimeControl>();
    control->initializeItems();
    return control;
}

TEST(TimeControlTest, MapsTheFramesOfItsRange) {
    struct Case {
        const char* name;
        int32_t start, end;
        int32_t repeat, drop;
        std::vector<double> position;                   // values of 位置; one value holds it still
        std::vector<std::pair<int32_t, double>> frames; // scene frame, mapped frame
    };
    // With repeat 2 over 0 to 99 the length is 100, so frame 60 gives 60 × 2 mod 100 = 20, and
    // frame 50 lands exactly on the wrap and gives 0. Frame drop rounds down to a multiple of the
    // count: 5 becomes 3. The position cases use the range 0 to 100 so that a position value and
    // the frame it maps to are the same number.
    const Case cases[] = {
        {"defaults change nothing", 10, 109, 1, 1, {}, {{10, 10}, {60, 60}, {109, 109}}},
        {"repeat 2 wraps after half the length", 0, 99, 2, 1, {}, {{60, 20}, {30, 60}, {50, 0}}},
        {"frame drop 3 holds each shown frame",
         0,
         99,
         1,
         3,
         {},
         {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {5, 3}, {6, 6}}},
        {"a still position freezes the layers", 0, 100, 1, 1, {50}, {{0, 50}, {37, 50}, {100, 50}}},
        {"a falling position plays backwards", 0, 100, 1, 1, {100, 0}, {{0, 100}, {30, 70}, {100, 0}}},
        {"counts below 1 act as 1", 0, 99, 0, 0, {}, {{7, 7}, {60, 60}}},
        {"negative counts act as 1", 0, 99, -3, -2, {}, {{7, 7}}},
        // 50000000 × 100 leaves 32 bits; 5e9 mod (1e8 + 1) = 99999951.
        {"the map counts in 64 bits", 0, 100000000, 100, 1, {}, {{50000000, 99999951}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = newTimeControl();
        control->repeat.value = c.repeat;
        control->frameDrop.value = c.drop;
        // A single value needs the default movement to hold still. With two values the control
        // keeps the movement it was created with, which runs from one to the other, and with none
        // the position is left untouched.
        if (c.position.size() == 1)
            control->position.setMovement(MovementLookup::current().defaultMovement());
        if (!c.position.empty()) {
            control->position.values.resize(c.position.size());
            for (size_t i = 0; i < c.position.size(); ++i)
                control->position.storeValue(c.position[i], static_cast<int32_t>(i));
        }
        for (const auto& [frame, mapped] : c.frames) {
            SCOPED_TRACE(frame);
            // The hook overwrites time and frame, so every mapped frame starts from a fresh
            // context; a reused one would be mapped twice.
            Render::RenderObject render = contextAt(c.start, c.end, frame);
            control->preInputVideo(render);
            EXPECT_NEAR(render.time, mapped, 0.01);
            EXPECT_EQ(render.frame, static_cast<int32_t>(render.time));
        }
    }
}

// The picture drops frames before it repeats: 33 is held at 30, then 30 × 2 = 60. Dropping after
// the repeat would give 65. The sound skips the drop and gets 33 × 2 = 66.
TEST(TimeControlTest, SoundFollowsTheMappedTimeWithoutFrameDrop) {
    auto control = newTimeControl();
    control->frameDrop.value = 5;
    control->repeat.value = 2;
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.audioRate = 48000;
    Render::RenderObject picture = contextAt(0, 99, 33);
    picture.scene = &scene;
    // Copied before either hook runs, so both start at frame 33 with the same scene, whose rates
    // the sound needs to turn a time into samples.
    Render::RenderObject sound = picture;
    sound.sampleRate = 48000;
    // One frame is 48000 / 30 = 1600 samples.
    sound.sampleStart = 33 * 1600;
    control->preInputVideo(picture);
    control->preInputAudio(sound);
    EXPECT_DOUBLE_EQ(picture.time, 60);
    EXPECT_DOUBLE_EQ(sound.time, 66);
    EXPECT_EQ(sound.frame, 66);
    // The sound starts at the mapped frame's first sample.
    EXPECT_EQ(sound.sampleStart, 66 * 1600);
    EXPECT_EQ(TimeControl::sampleStart(sound.time, 48000, 30, 1), 105600);
    // 0.5 × 44100 × 1001 / 30000 = 735.735, so the result is not simply cut down to 735.
    EXPECT_EQ(TimeControl::sampleStart(0.5, 44100, 30000, 1001), 736);
}

constexpr float kWidth = 1920, kHeight = 1080;

// The frame only sizes the projection; a render buffer needs the device.
struct GroupScene {
    GroupScene() {
        frame.width = static_cast<uint32_t>(kWidth);
        frame.height = static_cast<uint32_t>(kHeight);
    }

    // Runs the control of a group on layer `layer` inside the group of `enclosing`, if any.
    std::shared_ptr<Edit::Object> add(int32_t layer, std::shared_ptr<GroupControl> control,
                                      const std::shared_ptr<Edit::Object>& enclosing = nullptr) {
        auto object = Edit::Object::create(layer, 0, 10);
        object->effects.push_back(control);
        Render::RenderObject render = contextAt(0, 10, 0);
        render.view.frame = &frame;
        render.view.group = enclosing;
        // Leaves the matrices in the control, where the tests read them. The object returned is
        // what a nested group is given as `enclosing`.
        control->controlVideo(render);
        return object;
    }

    // Members are initialised in the order they are declared, so this has to stay above `frame`:
    // the comma expression starts the device before the buffer is constructed.
    const bool gpu = (MediaGpu::shared(), true);
    Media::RenderBuffer frame;
};

// Items are found by their displayed name. A name that matches nothing is skipped silently and
// leaves the default, and the cast is unchecked, so pass names of number items only.
std::shared_ptr<GroupControl> group(std::initializer_list<std::pair<const char16_t*, double>> values) {
    auto control = std::make_shared<GroupControl>();
    for (const auto& [name, value] : values) {
        for (EffectItem* item : control->items()) {
            if (item->name() == name)
                static_cast<EffectItemNumber*>(item)->storeValue(value, 0);
        }
    }
    return control;
}

// Where a point of the group lands on the screen, in pixels.
std::array<float, 2> screenPoint(const GroupControl& control, std::array<float, 4> point) {
    // The world matrix stands on the left and is applied first. Dividing by the fourth component
    // gives -1 to 1 across the frame, and Y changes sign because clip space points up and the
    // screen down.
    const auto clip = (control.worldMatrix() * control.viewProjection()).transform(point);
    return {kWidth / 2 + clip[0] / clip[3] * kWidth / 2, kHeight / 2 - clip[1] / clip[3] * kHeight / 2};
}

TEST(GroupControlTest, PlacesItsObjectsAroundItsPosition) {
    struct Case {
        const char* name;
        std::shared_ptr<GroupControl> control;
        std::array<float, 4> point;
        float x, y;
        bool flat;
    };
    // Only shifts in X and Y keep a group flat. The turn about Y shows that the vanishing point
    // moves with the group: seen from the frame centre, a point at X 100 and 50 off in depth would
    // miss 1060 by about 5 pixels. At Z 1024 a point is twice as far from the camera as at Z 0, so
    // 100 becomes 50.
    const Case cases[] = {
        {"a shifted group is flat", group({{u"X", 100}}), {0, 0, 0, 1}, 1060, 540, true},
        {"shift in Y", group({{u"Y", -40}}), {10, 0, 0, 1}, 970, 500, true},
        {"turned about Y the point goes into depth on the group's axis",
         group({{u"X", 100}, {u"Y軸回転", 90}}),
         {50, 0, 0, 1},
         1060,
         540,
         false},
        {"turned about Z", group({{u"Z軸回転", 90}}), {10, 0, 0, 1}, 960, 550, false},
        {"zoom 0 collapses onto the position",
         group({{u"X", 30}, {u"Y", 20}, {u"拡大率", 0}}),
         {80, -70, 5, 1},
         990,
         560,
         false},
        {"zoom 200 doubles", group({{u"拡大率", 200}}), {10, 5, 0, 1}, 980, 550, false},
        {"depth 1024 halves", group({{u"Z", 1024}}), {100, 0, 0, 1}, 1010, 540, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupScene scene;
        scene.add(1, c.control);
        const auto [x, y] = screenPoint(*c.control, c.point);
        EXPECT_NEAR(x, c.x, 1e-2f);
        EXPECT_NEAR(y, c.y, 1e-2f);
        EXPECT_EQ(c.control->flat(), c.flat);
    }
}

TEST(GroupControlTest, AGroupAtTheCentreLooksThroughTheDefaultCamera) {
    GroupScene scene;
    auto control = group({});
    scene.add(1, control);
    OutputView view;
    view.frame = &scene.frame;
    const Matrix expected = Render::RenderObject::makeDefaultCamera(view, kWidth, kHeight);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(control->viewProjection().m[i][j], expected.m[i][j], 1e-6f) << i << "," << j;
}

TEST(GroupControlTest, NestedGroupsChainTheirMatricesAndShareTheOuterView) {
    struct Case {
        const char* name;
        std::shared_ptr<GroupControl> outer;
        std::shared_ptr<GroupControl> inner;
        std::array<float, 4> point;
        float x, y;
        bool flat;
    };
    // The order matters in the third case: turning first takes (10, 0) to (0, 10), and the shift
    // then gives 1060, 550. Shifting first would turn (110, 0) into (0, 110) and give 960, 650. In
    // the last case the inner shift of 100 is halved to 50.
    const Case cases[] = {
        {"a neutral group in a turned one is not flat",
         group({{u"Z軸回転", 90}}),
         group({}),
         {10, 0, 0, 1},
         960,
         550,
         false},
        {"shifts add up and stay flat",
         group({{u"X", 100}}),
         group({{u"X", 20}, {u"Y", 5}}),
         {0, 0, 0, 1},
         1080,
         545,
         true},
        {"the inner group turns first",
         group({{u"X", 100}}),
         group({{u"Z軸回転", 90}}),
         {10, 0, 0, 1},
         1060,
         550,
         false},
        {"the outer zoom scales the inner shift",
         group({{u"拡大率", 50}}),
         group({{u"X", 100}}),
         {0, 0, 0, 1},
         1010,
         540,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupScene scene;
        const auto outer = scene.add(1, c.outer);
        scene.add(2, c.inner, outer);
        const auto [x, y] = screenPoint(*c.inner, c.point);
        EXPECT_NEAR(x, c.x, 1e-2f);
        EXPECT_NEAR(y, c.y, 1e-2f);
        EXPECT_EQ(c.inner->flat(), c.flat);
        // Compared exactly, without a tolerance: the inner group must use the outer camera itself.
        EXPECT_EQ(c.inner->viewProjection(), c.outer->viewProjection());
    }
}

TEST(GroupAudioControlTest, GainsScaleAndMultiplyWhenNested) {
    struct Case {
        double volume, pan;
        float left, right;
    };
    // Volume is a percentage, and pan lowers the side it moves away from: volume 200 with pan -25
    // gives 2 on the left and 2 × 0.75 = 1.5 on the right.
    const Case outerCases[] = {{100, 0, 1, 1}, {50, 50, 0.25f, 0.5f}, {200, -25, 2, 1.5f}, {0, 0, 0, 0}};
    for (const Case& c : outerCases) {
        GroupAudioControl control;
        control.volume.storeValue(c.volume, 0);
        control.pan.storeValue(c.pan, 0);
        Render::RenderObject render = contextAt(0, 10, 0);
        control.controlAudio(render);
        EXPECT_FLOAT_EQ(control.leftGain(), c.left) << c.volume << " " << c.pan;
        EXPECT_FLOAT_EQ(control.rightGain(), c.right) << c.volume << " " << c.pan;
    }
    GroupAudioControl outer, inner;
    outer.volume.storeValue(200, 0);
    inner.volume.storeValue(50, 0);
    inner.pan.storeValue(50, 0);
    Render::RenderObject render = contextAt(0, 10, 0);
    outer.controlAudio(render);
    // Set after the outer gains exist. The inner group alone would give 0.25 and 0.5; times the
    // outer 2 that makes 0.5 and 1.
    render.groupAudio = &outer;
    inner.controlAudio(render);
    EXPECT_FLOAT_EQ(inner.leftGain(), 0.5f);
    EXPECT_FLOAT_EQ(inner.rightGain(), 1.0f);
}

} // namespace
