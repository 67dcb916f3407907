/*
 * Checks the camera effects both as plain numbers (projection, rays, overlay lines, light records,
 * drags) and as pixels of rendered 64 × 48 frames. The numeric tests build a render context by
 * hand and call the effects directly. The scene tests put a camera object on layer 0 and squares
 * on the layers above, then read back an export or preview frame. Expected values come from the
 * default camera, whose eye lies 1024 before the origin with focal length 1024, so one world unit
 * on the plane z = 0 is one pixel. World -Y is up on the frame.
 */
#include "objects/CameraControl.h"

#include "../media/MediaGpu.h"
#include "ObjectSceneFixture.h"
#include "core/Provider.h"
#include "effect/MovementLookup.h"
#include "media/RenderBuffer.h"
#include "objects/CameraEffects.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"
#include "render/AnchorList.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// Where a world point lands: pixel x, pixel y and depth, for a frame of width × height.
std::array<float, 3> project(const Matrix& viewProjection, const std::array<float, 3>& p, float width,
                             float height) {
    // The divide by w gives -1 to 1 across the frame. The y axis is flipped because it points up
    // there while pixel rows count downwards: on 64 × 48, (0.3125, 0.2083) becomes pixel (42, 19).
    const auto c = viewProjection.transform({p[0], p[1], p[2], 1.0f});
    return {(c[0] / c[3] + 1.0f) * width * 0.5f, (1.0f - c[1] / c[3]) * height * 0.5f, c[2] / c[3]};
}

// A field of view of 0 gives 1024 instead of the endless length the formula would yield. The other
// angles give half the height over the tangent of half the angle: 540 / tan 45° = 540, and 24 /
// tan 30° ≈ 41.57, with 0.5235988 being 30° in radians.
TEST(CameraMathTest, FocalLengthFollowsTheFieldOfView) {
    EXPECT_FLOAT_EQ(focalLength(0, 1080), 1024.0f);
    EXPECT_NEAR(focalLength(90, 1080), 540.0f, 0.01f);
    EXPECT_NEAR(focalLength(60, 48), 24.0f / std::tan(0.5235988f), 0.001f);
}

// The expected numbers follow from pixel = centre + offset × focal / distance and depth = 0.05 ×
// focal / distance. The default camera puts (10, -5, 0) at 32 + 10 and 24 - 5 with depth 0.05, and
// at distance 2048 the depth falls to 0.025. Focal 512 turns the offset 10 into 5 and -6 into -3.
TEST(CameraMathTest, PointsLandWhereTheCameraSeesThem) {
    struct Case {
        const char* name;
        std::function<void(CameraState&)> change;
        std::array<float, 3> point;
        std::array<float, 3> expected; // pixel x, y and depth on 64 × 48
    };
    // An up vector must stand at an angle to the view to give a side axis. Where it has no length
    // or lies along the view, the expected pixels are those of the default up, so the matrix has
    // to come out finite and not mirrored.
    const Case cases[] = {
        {"the default camera keeps the plane z = 0 in place",
         [](CameraState&) {},
         {10, -5, 0},
         {42, 19, 0.05f}},
        {"depth falls with the distance", [](CameraState&) {}, {0, 0, 1024}, {32, 24, 0.025f}},
        {"tilt 90 turns the picture a quarter clockwise",
         [](CameraState& s) { s.tilt = 90; },
         {10, 0, 0},
         {32, 34, 0.05f}},
        {"an eye on its target looks along +Z",
         [](CameraState& s) { s.target = s.eye; },
         {10, -5, 0},
         {42, 19, 0.05f}},
        {"a view down along +Y keeps the side axis of the default camera",
         [](CameraState& s) {
             // The view runs along +Y, so world Z takes the place of height: z = 5 lands 5 rows
             // above the centre, at 19, while X still points to the right.
             s.eye = {0, -1024, 0, 1};
             s.target = {0, 0, 0, 1};
         },
         {10, 0, 5},
         {42, 19, 0.05f}},
        {"a view up along -Y is finite",
         [](CameraState& s) {
             // Seen from the other side, the same point lands 5 rows below the centre, at 24 + 5 =
             // 29, with X still to the right.
             s.eye = {0, 1024, 0, 1};
             s.target = {0, 0, 0, 1};
         },
         {10, 0, 5},
         {42, 29, 0.05f}},
        {"an up vector of no length looks as the default up does",
         [](CameraState& s) {
             s.up = {0, 0, 0, 0};
         },
         {10, -5, 0},
         {42, 19, 0.05f}},
        {"an up vector along the view looks as the default up does",
         [](CameraState& s) {
             s.up = {0, 0, -1, 0};
         },
         {10, -5, 0},
         {42, 19, 0.05f}},
        {"an up vector of no length along +X keeps the default camera's side",
         [](CameraState& s) {
             // The target stays at the origin, so the view runs along +X and the side axis is -Z:
             // z = -10 lands 10 columns right of the centre.
             s.eye = {-1024, 0, 0, 1};
             s.up = {0, 0, 0, 0};
         },
         {0, -5, -10},
         {42, 19, 0.05f}},
        {"focal 512 halves the offsets",
         [](CameraState& s) { s.focal = 512; },
         {10, -6, 0},
         {37, 21, 0.025f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState state;
        c.change(state);
        const auto p = project(cameraViewProjection(state, 64, 48), c.point, 64, 48);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.expected[i], 0.001f) << i;
    }
}

// A camera script may leave the up vector at 0 or set numbers that are not finite.
TEST(CameraMathTest, CornerRaysPointFromTheImagePlaneToTheEye) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(CameraState&)> change;
        bool hasRays;
    };
    // A useless up vector still has to yield the rays of the default camera. A NaN in the eye or
    // the tilt would spread into the rays, so there the result is empty.
    const Case cases[] = {
        {"the default camera", [](CameraState&) {}, true},
        {"an up vector of no length",
         [](CameraState& s) {
             s.up = {0, 0, 0, 0};
         },
         true},
        {"an up vector along the view",
         [](CameraState& s) {
             s.up = {0, 0, 1, 0};
         },
         true},
        {"an eye that is no number", [](CameraState& s) { s.eye[0] = nan; }, false},
        {"a tilt that is no number", [](CameraState& s) { s.tilt = nan; }, false},
    };
    const float length = std::sqrt(32.0f * 32.0f + 24.0f * 24.0f + 1024.0f * 1024.0f);
    // The corners run top left, top right, bottom right, bottom left. The top left one is (-32,
    // -24, 0) in the world and the eye (0, 0, -1024), so eye minus corner is (32, 24, -1024).
    // Dividing by its length, about 1024.8, makes it a unit vector.
    const std::array<std::array<float, 3>, 4> expected{
        {{32, 24, -1024}, {-32, 24, -1024}, {-32, -24, -1024}, {32, -24, -1024}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState state;
        c.change(state);
        const auto rays = cornerRays(state, 64, 48);
        ASSERT_EQ(rays.has_value(), c.hasRays);
        if (!rays)
            continue;
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR((*rays)[i][k], expected[i][k] / length, 1e-5f) << i << "," << k;
    }
}

TEST(CameraOverlayTest, LinesAreCutAtTheNearPlane) {
    const Matrix vp = cameraViewProjection(CameraState{}, 64, 48);
    struct Case {
        const char* name;
        Segment line;
        std::optional<std::array<float, 6>> ends; // x and depth of both ends; y offsets of 1 px
    };
    // In x the frame runs from -1 to 1 with 32 pixels to each side, so X 10 gives 10 / 32 =
    // 0.3125. Depth is 1 on the near plane and falls with the distance. A line along the view axis
    // lands on a single point, which has no direction to lay a width across, hence no quad.
    const Case cases[] = {
        {"in front: one pixel to each side",
         {{{-10, 0, 0}, {10, 0, 0}}},
         {{-0.3125f, 0.05f, 0.3125f, 0.05f}}},
        // The near plane lies at view depth 51.2, world Z -972.8, where X 10 is 320 / 51.2 = 6.25 in x.
        {"the end behind moves to the near plane",
         {{{10, 0, -1000}, {10, 0, 0}}},
         {{6.25f, 1.0f, 0.3125f, 0.05f}}},
        {"the other end behind", {{{10, 0, 0}, {10, 0, -1000}}}, {{0.3125f, 0.05f, 6.25f, 1.0f}}},
        {"both behind: nothing", {{{0, 0, -2000}, {10, 0, -1500}}}, std::nullopt},
        {"no length on the frame: nothing", {{{0, 0, 0}, {0, 0, 100}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quad = overlayLineQuad(vp, c.line, 1.0f, 64, 48);
        ASSERT_EQ(quad.has_value(), c.ends.has_value());
        if (!quad)
            continue;
        const auto& e = *c.ends;
        // The quad holds two corners for the first end, then two for the second, so x and depth
        // come in equal pairs. Only the size of y is compared below, which leaves open which
        // corner of a pair lies above.
        const std::array<std::pair<float, float>, 4> expected{
            {{e[0], e[1]}, {e[0], e[1]}, {e[2], e[3]}, {e[2], e[3]}}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR((*quad)[i][0], expected[i].first, 1e-4f) << i;
            EXPECT_NEAR((*quad)[i][2], expected[i].second, 1e-4f) << i;
            // A horizontal line gets its width across: one pixel of 24 above and below.
            EXPECT_NEAR(std::fabs((*quad)[i][1]), 1.0f / 24.0f, 1e-4f) << i;
        }
    }
}

// There are two lines per position from -range to range: 2 × 10000 / 200 + 1 = 101 positions make
// 202 lines. Range 499.5 with step 1 gives 1000 positions and just meets the limit. Range 500
// gives 1001, and then the grid is dropped whole instead of being cut short. Steps and ranges with
// no usable count also give an empty list.
TEST(CameraOverlayTest, TheGridNeedsAPositiveStepAndAtMostTwoThousandLines) {
    struct Case {
        const char* name;
        float step, range;
        size_t lines;
    };
    const Case cases[] = {
        {"the defaults", 200, 10000, 202},
        {"exactly 2,000 lines", 1, 499.5f, 2000},
        {"2,002 lines", 1, 500, 0},
        {"step 0", 0, 100, 0},
        {"a negative step", -5, 100, 0},
        {"a step that is not a number", std::nanf(""), 100, 0},
        {"an endless range", 200, std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gridLines(c.step, c.range).size(), c.lines);
    }
    // The two lines of a position follow each other, first the one along Z, then the one along X.
    // Index 201 is therefore the X line of the last position, at Z 10000.
    const std::vector<Segment> grid = gridLines(200, 10000);
    EXPECT_EQ(grid[0], (Segment{{{-10000, 0, -10000}, {-10000, 0, 10000}}}));
    EXPECT_EQ(grid[1], (Segment{{{-10000, 0, -10000}, {10000, 0, -10000}}}));
    EXPECT_EQ(grid[201], (Segment{{{-10000, 0, 10000}, {10000, 0, 10000}}}));
}

// A camera's context for a pass into `frame`, on layer 0 of an object over frames 0 to 100.
Render::RenderObject cameraContext(Media::RenderBuffer& frame, int32_t at) {
    // The context keeps a bare pointer to `frame`, so the buffer must outlive it. The scene stays
    // unset; a test that needs objects on other layers sets it afterwards.
    MediaGpu::shared();
    Render::RenderObject render;
    render.objectFrames = {0, 100, {}};
    render.frame = at;
    render.time = at;
    // Has to follow the assignment of objectFrames, from which the section is worked out.
    getSectionPosition(render.section, render.objectFrames, at, at);
    render.view.frame = &frame;
    return render;
}

// Enough for tests that draw nothing: unlike made(), this leaves out createCommonResource().
std::shared_ptr<CameraControl> newCamera() {
    auto camera = std::make_shared<CameraControl>();
    camera->initializeItems();
    return camera;
}

// The target item counts layers from 1, with 0 for none, while render.layer counts from 0, so the
// value 1 names the camera's own layer 0. There the target items are offsets from the eye: (100 +
// 0, 0, -1024 + 50) = (100, 0, -974). In the two other cases they are world coordinates as they
// stand.
TEST(CameraControlTest, ATargetOnTheCamerasOwnLayerMovesWithIt) {
    MediaGpu::shared();
    Media::RenderBuffer frame;
    frame.width = 64;
    frame.height = 48;
    auto camera = newCamera();
    camera->x.storeValue(100, 0);
    camera->targetZ.storeValue(50, 0);
    struct Case {
        const char* name;
        double targetLayer;
        int32_t cameraLayer;
        std::array<float, 3> target;
    };
    const Case cases[] = {
        {"no target layer: absolute", 0, 0, {0, 0, 50}},
        {"its own layer: relative", 1, 0, {100, 0, -974}},
        {"another layer without an object: absolute", 3, 0, {0, 0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->targetLayer.storeValue(c.targetLayer, 0);
        Render::RenderObject render = cameraContext(frame, 0);
        render.layer = c.cameraLayer;
        const CameraState state = camera->stateAt(render);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(state.target[i], c.target[i]) << i;
    }
}

// A nested pass at another frame sets the same camera up between the setup and the drawing of the outer
// pass: the outer pass still draws with its own matrix.
TEST(CameraControlTest, EachPassKeepsItsOwnCamera) {
    MediaGpu::shared();
    Media::RenderBuffer outer, nested;
    outer.width = nested.width = 64;
    outer.height = nested.height = 48;
    auto camera = newCamera();
    // X runs from 0 at frame 0 to 1000 at frame 100, the object's last frame. The movement needs a
    // start and an end value, hence the resize before index 1 is stored.
    camera->x.setMovement(MovementLookup::current().findMovement(u"直線移動"));
    camera->x.values.resize(2);
    camera->x.storeValue(0, 0);
    camera->x.storeValue(1000, 1);
    camera->targetLayer.storeValue(1, 0); // looks along +Z from wherever it is
    camera->targetZ.storeValue(1024, 0);

    // The order matters: the nested pass is set up last and both passes are asked afterwards. A
    // camera that kept one matrix would answer the outer view with the one of frame 0, and X 1000
    // would land far from column 32.
    Render::RenderObject outerContext = cameraContext(outer, 100);
    camera->preInputVideo(outerContext);
    Render::RenderObject nestedContext = cameraContext(nested, 0);
    camera->preInputVideo(nestedContext);

    // The frame pointer is what tells these two views apart, so the camera has to find the state
    // of a pass by it.
    OutputView outerView, nestedView;
    outerView.frame = &outer;
    nestedView.frame = &nested;
    // The relative target lies straight ahead of the eye, so in both passes the eye's own X falls
    // on the centre column, 32.
    EXPECT_NEAR(project(camera->viewProjection(outerView), {1000, 0, 0}, 64, 48)[0], 32.0f, 0.01f);
    EXPECT_NEAR(project(camera->viewProjection(nestedView), {0, 0, 0}, 64, 48)[0], 32.0f, 0.01f);
    EXPECT_NEAR(camera->targetPoint(outerView)[0], 1000.0f, 0.01f);
    EXPECT_NEAR(camera->targetPoint(nestedView)[0], 0.0f, 0.01f);
}

// A light record taken apart, with the fields in the order they have in its bytes.
struct LightRecordFields {
    int32_t type;
    std::array<float, 3> position;
    std::array<float, 4> color;
    float range, depth;
};

// The fields lie back to back: type at 0, position at 4 with 12 bytes, colour at 16 with 16 bytes,
// range at 32 and depth at 36. Copying with memcpy needs no alignment of the record for int or
// float. A change to the record's layout has to be repeated here.
LightRecordFields readRecord(const Media::LightRecord& record) {
    LightRecordFields fields{};
    std::memcpy(&fields.type, &record[0], 4);
    std::memcpy(fields.position.data(), &record[4], 12);
    std::memcpy(fields.color.data(), &record[16], 16);
    std::memcpy(&fields.range, &record[32], 4);
    std::memcpy(&fields.depth, &record[36], 4);
    return fields;
}

// Type 0 is the ambient light, 1 a parallel light without shadows and 2 one with them. The
// position of a parallel light is the direction towards it, so (0, -1, 0) is straight above. Its
// fourth colour number is the rest that remains where the direct light does not reach: 0.5 at the
// defaults and 0 when the colour is 2.
TEST(CameraLightTest, LightsAppendTheirRecords) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> make;
        LightRecordFields expected;
    };
    // Gives back a factory instead of a light. It is called inside the loop, after
    // MediaGpu::shared(), and makes a fresh light with the defaults plus the change. `change` is
    // captured by value because the argument is gone by then.
    const auto parallel = [](std::function<void(CameraLight&)> change) {
        return [change] {
            auto light = std::make_shared<CameraLight>();
            light->initializeItems();
            change(*light);
            return std::shared_ptr<EffectBase>(light);
        };
    };
    const Case cases[] = {
        {"defaults", parallel([](CameraLight&) {}), {2, {0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}, 20000, 20000}},
        {"latitude 90: from the top",
         parallel([](CameraLight& l) { l.latitude.storeValue(90, 0); }),
         {2, {0, -1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, 20000, 20000}},
        {"longitude 90: from the right",
         parallel([](CameraLight& l) { l.longitude.storeValue(90, 0); }),
         {2, {1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, 20000, 20000}},
        {"tilt alone leaves the direction",
         parallel([](CameraLight& l) { l.tilt.storeValue(45, 0); }),
         {2, {0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}, 20000, 20000}},
        {"brightness 200 doubles the colour and leaves no rest",
         parallel([](CameraLight& l) { l.brightness.storeValue(200, 0); }),
         {2, {0, 0, -1}, {2, 2, 2, 0}, 20000, 20000}},
        {"without shadows, a plain parallel light",
         parallel([](CameraLight& l) {
             // The shadow range still counts when shadows are off: 5000 turns up as both range and
             // depth.
             l.shadow.value = false;
             l.shadowRange.value = 5000;
         }),
         {1, {0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}, 5000, 5000}},
        {"a red ambient light",
         [] {
             auto light = std::make_shared<CameraLightAmbient>();
             light->initializeItems();
             light->color.green = light->color.blue = 0;
             return std::shared_ptr<EffectBase>(light);
         },
         {0, {0, 0, 0}, {0.5f, 0, 0, 0}, 0, 0}},
    };
    MediaGpu::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Media::RenderBuffer frame;
        // With one record and one shadow slot there beforehand, a light that cleared or overwrote
        // the lists would fail. Both lists must grow together, as the same index stands for the
        // same light in both.
        frame.lights.push_back({}); // a record before stays in front
        frame.shadowBuffers.emplace_back();
        Render::RenderObject render = cameraContext(frame, 0);
        // The test lets go of its light right after this call, so what is checked below has to
        // live in the frame.
        c.make()->preInputVideo(render);
        ASSERT_EQ(frame.lights.size(), 2u);
        EXPECT_EQ(frame.shadowBuffers.size(), 2u);
        // The slot is reserved but holds no buffer after this step, not even for a light with
        // shadows.
        EXPECT_FALSE(frame.shadowBuffers[1]);
        const LightRecordFields got = readRecord(frame.lights[1]);
        EXPECT_EQ(got.type, c.expected.type);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(got.position[i], c.expected.position[i], 1e-6f) << i;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got.color[i], c.expected.color[i], 1e-6f) << i;
        EXPECT_EQ(got.range, c.expected.range);
        EXPECT_EQ(got.depth, c.expected.depth);
    }
}

// Both effects run as filters that write into render.view for the drawing to pick up. The context
// starts with shine 0.7, so the 0 after the first filter can only come from the gloss item.
TEST(CameraLightTest, ObjectSettingsReachTheView) {
    MediaGpu::shared();
    Media::RenderBuffer frame;
    Render::RenderObject render = cameraContext(frame, 0);
    EXPECT_FLOAT_EQ(render.view.shine, 0.7f);
    MaterialSetting material;
    material.initializeItems();
    material.gloss.storeValue(0, 0);
    material.filterVideo(render, nullptr);
    EXPECT_FLOAT_EQ(render.view.shine, 0.0f);

    CameraOption option;
    option.initializeItems();
    option.orientation.value = 3;
    option.hideBackFaces.value = true;
    option.filterVideo(render, nullptr);
    EXPECT_EQ(render.view.orientation, 3u);
    EXPECT_TRUE(render.view.hideBackFace);
}

} // namespace

namespace {

// A 64 × 48 scene with a camera object on layer 0 and a green square of 20 on layer 1.
class CameraSceneTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 48;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // The object covers frames 0 to 100 on each call, so a test that places twice on one layer
    // removes the earlier object first. `control` is true for camera and light objects and false
    // for the squares. The layer is updated last, once the effects are in.
    void place(int32_t layer, Edit::EffectList effects, bool control) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 100);
        object->effects = std::move(effects);
        object->isControl = control;
        scene().updateLayerObjects();
    }

    // The square at (x, 0) turned by `angleY`, with the given filters after its output.
    std::vector<Pixel> renderSquare(Edit::EffectList camera, double x, double angleY = 0,
                                    Edit::EffectList filters = {}) {
        // An empty list leaves layer 0 as it is, so a camera that the test placed itself stays in
        // use.
        if (!camera.empty())
            place(0, std::move(camera), true);
        auto figure = std::make_shared<FigureLoad>();
        figure->initializeItems();
        // Figure 2 is the square. With red and blue at 0, the green channel alone shows how
        // strongly the square is lit.
        figure->figure.value = 2;
        figure->size.storeValue(20, 0);
        figure->color.red = figure->color.blue = 0;
        auto output = std::make_shared<VideoOutput>();
        output->initializeItems();
        output->createCommonResource();
        output->x.storeValue(x, 0);
        output->angleY.storeValue(angleY, 0);
        Edit::EffectList effects{figure, output};
        effects.insert(effects.end(), filters.begin(), filters.end());
        place(1, std::move(effects), false);
        return render(0);
    }

    // The pixels lie row by row from the top, 64 to a row. The coordinates are not checked, so
    // probes must stay inside 64 × 48.
    static Pixel at(const std::vector<Pixel>& frame, uint32_t x, uint32_t y) { return frame[y * 64 + x]; }

    // The frame as the preview renders it while editing, with the camera's overlays.
    std::vector<Pixel> renderPreview(int32_t frame) {
        // The callback holds the promise by reference, which works because get() keeps this
        // function waiting until the value is set. A failed render is reported but still sets the
        // value, so the wait ends. The pixels are copied out inside the callback, so nothing
        // refers to the buffer afterwards.
        std::promise<std::vector<Pixel>> promise;
        auto future = promise.get_future();
        worker->requestRenderingFrame(
            Render::RenderTaskType::Edit, frame,
            [&promise](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                EXPECT_FALSE(failed);
                promise.set_value(MediaGpu::read(buffer));
            });
        return future.get();
    }
};

// The change runs last so that its values replace the defaults from initializeItems(). Calling an
// empty std::function throws, hence the check before the call.
template <typename T> std::shared_ptr<T> made(std::function<void(T&)> change = {}) {
    auto effect = std::make_shared<T>();
    effect->initializeItems();
    effect->createCommonResource();
    if (change)
        change(*effect);
    return effect;
}

TEST_F(CameraSceneTest, TheDefaultCameraLooksLikeNoCamera) {
    const std::vector<Pixel> none = renderSquare({}, 10);
    // The first square has to go before renderSquare() places the next one, or layer 1 would hold
    // two over the same frames.
    Edit::LayerObjectManager::removeObject(scene().getLayer(1), scene().getLayer(1).objects.front());
    const std::vector<Pixel> seen = renderSquare({made<CameraControl>()}, 10);
    ASSERT_EQ(seen.size(), none.size());
    // Makes sure the reference picture does show the square, since two blank pictures would agree
    // as well.
    MediaGpu::expectPixel(at(none, 42, 24), {0, 1, 0, 1});
    for (size_t i = 0; i < none.size(); ++i) {
        SCOPED_TRACE(i);
        MediaGpu::expectPixel(seen[i], none[i]);
        // Stops at the first pixel that differs instead of reporting up to 3,072 of them.
        if (HasFailure())
            break;
    }
}

// The default camera sees the ground grid edge-on: its lines lie on the rows 23 and 24 around the horizon.
TEST_F(CameraSceneTest, ThePreviewShowsTheGroundGrid) {
    place(0, {made<CameraControl>()}, true);
    struct Case {
        const char* name;
        float step;
        bool preview;
        bool grid;
    };
    // The grid belongs to the preview: the export leaves it out at the same step of 200, and step
    // 0 turns it off in the preview too.
    const Case cases[] = {
        {"preview", 200, true, true},
        {"export", 200, false, false},
        {"step 0", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().gridStep = c.step;
        const std::vector<Pixel> frame = c.preview ? renderPreview(0) : render(0);
        for (uint32_t x : {2u, 20u, 61u}) {
            SCOPED_TRACE(x);
            const Pixel p = at(frame, x, 24);
            EXPECT_EQ(p.a > 0.3f, c.grid) << p.a;
            // This ratio holds with and without the grid: 0.4 is half of 0.8, and a clear pixel
            // gives 0 on both sides.
            EXPECT_NEAR(p.g, p.a * 0.5f, 0.01f); // grey 0.4 at 0.8
            MediaGpu::expectPixel(at(frame, x, 10), {0, 0, 0, 0});
        }
    }
}

// The square of 20 at X 10 covers columns 32 to 51 and rows 14 to 33.
TEST_F(CameraSceneTest, CamerasTurnAndLightTheSquare) {
    const Pixel empty{0, 0, 0, 0};
    struct Probe {
        uint32_t x, y;
        Pixel expected;
    };
    struct Case {
        const char* name;
        std::function<Edit::EffectList()> camera;
        double angleY;
        std::function<Edit::EffectList()> filters;
        std::vector<Probe> probes;
    };
    const auto green = [](float level) { return Pixel{0, level, 0, 1}; };
    // Cameras and filters are given as functions, so the effects of a case are made when its turn
    // comes and no two cases share one.
    const Case cases[] = {
        {"tilt 90 puts it below the centre",
         [] {
             // The square spans X 0 to 20 and Y -10 to 10. The quarter turn takes X to the rows
             // and Y to the columns, so it covers columns 22 to 41 and rows 24 to 43. Two probes
             // hit its middle and its last row, the other two lie one pixel outside.
             return Edit::EffectList{made<CameraControl>([](CameraControl& c) { c.tilt.storeValue(90, 0); })};
         },
         0,
         {},
         {{32, 34, green(1)}, {32, 43, green(1)}, {42, 24, empty}, {32, 23, empty}}},
        {"ambient 30 alone",
         [] {
             // A light takes over the level of the square: ambient 30 leaves 0.3 of the green,
             // while the cases without a light show it at 1.
             return Edit::EffectList{
                 made<CameraControl>(),
                 made<CameraLightAmbient>([](CameraLightAmbient& l) { l.brightness.storeValue(30, 0); })};
         },
         0,
         {},
         {{42, 24, green(0.3f)}, {20, 24, empty}}},
        {"a light from the top leaves the ambient rest",
         [] {
             // This light runs along the plane of the square, so its direct part adds nothing and
             // the rest of 0.5 remains. The same holds for longitude 90 in the next case.
             return Edit::EffectList{made<CameraControl>(), made<CameraLight>([](CameraLight& l) {
                                         l.latitude.storeValue(90, 0);
                                         l.shadow.value = false;
                                     })};
         },
         0,
         {},
         {{42, 24, green(0.5f)}}},
        {"a light from the right leaves the ambient rest",
         [] {
             return Edit::EffectList{made<CameraControl>(), made<CameraLight>([](CameraLight& l) {
                                         l.longitude.storeValue(90, 0);
                                         l.shadow.value = false;
                                     })};
         },
         0,
         {},
         {{42, 24, green(0.5f)}}},
        // Seen head-on by a matte surface: 0.5 × (0.96 + 0.04 × 0.25) + 0.5.
        {"a light from the camera on a matte square",
         [] {
             // The sum comes to 0.5 × 0.97 + 0.5 = 0.985. The probe is the centre (32, 24), where
             // the line from the eye meets the square at a right angle.
             return Edit::EffectList{made<CameraControl>(),
                                     made<CameraLight>([](CameraLight& l) { l.shadow.value = false; })};
         },
         0,
         [] {
             return Edit::EffectList{
                 made<MaterialSetting>([](MaterialSetting& m) { m.gloss.storeValue(0, 0); })};
         },
         {{32, 24, green(0.985f)}}},
        {"a turned square shows its back",
         [] { return Edit::EffectList{made<CameraControl>()}; },
         180,
         {},
         {{42, 24, green(1)}}},
        {"hidden back faces",
         [] { return Edit::EffectList{made<CameraControl>()}; },
         180,
         [] {
             // The case before shows the same turned square at full green, so the empty probe here
             // is the work of this option.
             return Edit::EffectList{
                 made<CameraOption>([](CameraOption& o) { o.hideBackFaces.value = true; })};
         },
         {{42, 24, empty}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects stay in the scene from one case to the next, so both layers are emptied before
        // new ones are placed.
        for (int32_t layer : {0, 1}) {
            Edit::LayerSlot& slot = scene().getLayer(layer);
            if (!slot.objects.empty())
                Edit::LayerObjectManager::removeObject(slot, Edit::ObjectHandle(slot.objects.front()));
        }
        // `filters` may be an empty function, which would throw when called, so an empty list
        // takes its place.
        const std::vector<Pixel> frame =
            renderSquare(c.camera(), 10, c.angleY, c.filters ? c.filters() : Edit::EffectList{});
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            MediaGpu::expectPixel(at(frame, p.x, p.y), p.expected, 0.01f);
        }
    }
}

} // namespace

namespace {

using Picture = std::vector<Pixel>;
constexpr int32_t kWidth = 64, kHeight = 48;

// The coordinates are signed because the window of a blur reaches past the left and top edges.
Pixel pixelAt(const Picture& picture, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return {0, 0, 0, 0};
    return picture[size_t(y) * kWidth + size_t(x)];
}

// The average over 2n + 1 texels along x, then along y; outside is transparent black.
Picture boxBlur(const Picture& picture, int32_t n) {
    if (n <= 0)
        return picture;
    // One direction of the blur: (1, 0) averages along x, (0, 1) along y. It writes into a new
    // picture because the sums that follow still need the old neighbours. The divisor stays 2n + 1
    // at the edges, which darkens them: with n = 1, a first pixel of 0.3 beside another 0.3
    // becomes (0 + 0.3 + 0.3) / 3 = 0.2.
    const auto pass = [n](const Picture& in, int32_t dx, int32_t dy) {
        Picture out(in.size());
        const float divide = 1.0f / float(2 * n + 1);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                Pixel sum{0, 0, 0, 0};
                for (int32_t i = -n; i <= n; ++i) {
                    const Pixel p = pixelAt(in, x + dx * i, y + dy * i);
                    sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b, sum.a + p.a};
                }
                out[size_t(y) * kWidth + size_t(x)] = {sum.r * divide, sum.g * divide, sum.b * divide,
                                                       sum.a * divide};
            }
        return out;
    };
    return pass(pass(picture, 1, 0), 0, 1);
}

// What the bloom makes of a frame: the parts above white, blurred by the radii and added with weight w.
Picture bloomReference(Picture frame, const std::vector<int32_t>& radii, float w) {
    // The bright parts are taken from the frame before anything is added to it, so the glow does
    // not feed on itself.
    Picture bright(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        const Pixel& c = frame[i];
        // The weights add up to 1, so a grey is as bright as its level. Level 3 gives k = 2, and 2
        // × 3 = 6 is cut to 1. Level 0.9 gives k = 0 and no bright part.
        const float k = std::max(0.299f * c.r + 0.587f * c.g + 0.114f * c.b - 1.0f, 0.0f);
        bright[i] = {std::min(k * c.r, 1.0f), std::min(k * c.g, 1.0f), std::min(k * c.b, 1.0f),
                     std::min(k, 1.0f)};
    }
    // A stage blurs the result of the one before, so the glow widens step by step. Stage 0 is
    // blurred but not added, which makes four additions out of five radii.
    for (size_t stage = 0; stage < radii.size(); ++stage) {
        bright = boxBlur(bright, radii[stage]);
        if (stage == 0)
            continue;
        for (size_t i = 0; i < frame.size(); ++i) {
            const Pixel& s = bright[i];
            Pixel& d = frame[i];
            // Colour is added on top, but the old alpha gives way to the alpha of the bright part.
            // With s at 1, w = 0.05 and d at level 3 with alpha 1, the colour becomes 3.05 and the
            // alpha 0.05.
            d = {s.r * w + d.r, s.g * w + d.g, s.b * w + d.b, s.a * w + d.a * (1 - s.a)};
        }
    }
    return frame;
}

// Spread 8: blurs of 0 and 0 before the first addition, then of 1, 2 and 4 before the others.
TEST(CameraLightBloomTest, AddsTheBlurredBrightParts) {
    MediaGpu::shared();
    struct Case {
        const char* name;
        float hot;       // the level of a 4 × 4 block; the rest is grey
        double strength; // percent
    };
    const Case cases[] = {
        {"a block brighter than white glows", 3.0f, 500},
        {"nothing above white, no glow", 0.9f, 500},
        {"strength 0 does nothing", 3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture input(size_t(kWidth) * kHeight, Pixel{0.2f, 0.2f, 0.2f, 1});
        for (int32_t y = 20; y < 24; ++y)
            for (int32_t x = 30; x < 34; ++x)
                input[size_t(y) * kWidth + size_t(x)] = {c.hot, c.hot, c.hot, 1};
        auto source = MediaGpu::picture(kWidth, kHeight, input);
        auto target = MediaGpu::frame(kWidth, kHeight);
        {
            // The bloom works on the target frame in place, so the input is copied there first.
            // The braces end the draw scope before the bloom runs.
            Media::Direct3DService::DrawScope scope;
            MediaGpu::service().context->copyTexture(target->texture, source->texture);
        }
        auto bloom = made<CameraLightBloom>([&](CameraLightBloom& b) {
            b.spread.storeValue(8, 0);
            b.strength.storeValue(c.strength, 0);
        });
        Render::RenderObject render = cameraContext(*target, 0);
        bloom->controlVideo(render);
        const Picture got = MediaGpu::read(*target);
        // Spread 8 and strength 500 give 8 × 5 / 800 = 0.05.
        const float w = 8.0f * float(c.strength / 100.0) / 800.0f;
        // With strength 0 the frame has to come back as it was. For the grey block of 0.9 the
        // reference also equals the input, as it adds 0 and keeps the alpha at 1 × (1 - 0).
        const Picture expected = c.strength > 0 ? bloomReference(input, {0, 0, 1, 2, 4}, w) : input;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            MediaGpu::expectPixel(got[i], expected[i], 0.002f);
            if (HasFailure())
                break;
        }
    }
}

} // namespace

namespace {

// Takes the place of keyboard and cursor during a drag: the test sets which keys are held and
// counts how often the drag was refused.
class FakeDragInput : public Anchor::DragInput {
public:
    bool shiftHeld() const override { return shift; }
    bool controlHeld() const override { return control; }
    void showRefusedCursor() override { ++refused; }

    bool shift = false;
    bool control = false;
    int32_t refused = 0;
};

// One drag step of the camera anchor of the default camera on a 64 × 48 pane, as the preview built it:
// pitch π/2 and yaw π from the target at the origin, 1024 away.
TEST_F(CameraSceneTest, DragsOrbitDollyAndPanTheCamera) {
    constexpr float kPi = 3.14159265f;
    // `eye` and `targetOffset` are the camera's items after the step. `freeView` is the eye and
    // then the target of the scene's free view; where it is not set, the free view must still hold
    // its start values.
    struct Expected {
        std::array<float, 3> eye;
        std::array<float, 3> targetOffset;
        bool refused;
        std::optional<std::array<float, 6>> freeView;
    };
    struct Case {
        const char* name;
        bool shift, control, relative, moving, freeView;
        int32_t dx, dy;
        Expected expected;
    };
    // Yaw π + 100 × 2π × 0.0005 = π + 0.1π.
    const float s = 1024.0f * std::sin(0.1f * kPi), c = 1024.0f * std::cos(0.1f * kPi);
    // Control dollies by 8 units a pixel: 1024 + 8 × 50 = 1424, while 1024 - 8 × 200 falls below
    // the limit and becomes 4. The orbit stops 0.001 short of the pole, where the view would lie
    // along the Y axis. A pan moves one unit a pixel at this distance. In free view the eye stops
    // at Z -4, its target is set to -4 + 256 = 252, and the camera's own items keep their values.
    const Case cases[] = {
        {"orbit", false, false, false, false, false, 100, 0, {{-s, 0, -c}, {0, 0, 0}, false, std::nullopt}},
        {"orbit up to the pole",
         false,
         false,
         false,
         false,
         false,
         0,
         -10000,
         {{0, 1024 * std::cos(0.001f), -1024 * std::sin(0.001f)}, {0, 0, 0}, false, std::nullopt}},
        {"dolly out",
         false,
         true,
         false,
         false,
         false,
         0,
         50,
         {{0, 0, -1424}, {0, 0, 0}, false, std::nullopt}},
        {"dolly in stops at 4",
         false,
         true,
         false,
         false,
         false,
         0,
         -200,
         {{0, 0, -4}, {0, 0, 0}, false, std::nullopt}},
        {"pan moves eye and target",
         true,
         false,
         false,
         false,
         false,
         10,
         0,
         {{-10, 0, -1024}, {-10, 0, 0}, false, std::nullopt}},
        {"a relative target moves the camera",
         false,
         false,
         true,
         false,
         false,
         10,
         5,
         {{-10, -5, -1024}, {0, 0, 0}, false, std::nullopt}},
        {"a relative target dollies along +Z",
         false,
         true,
         true,
         false,
         false,
         0,
         10,
         {{0, 0, -1104}, {0, 0, 0}, false, std::nullopt}},
        {"moving items refuse",
         false,
         false,
         false,
         true,
         false,
         100,
         0,
         {{0, 0, -1024}, {0, 0, 0}, true, std::nullopt}},
        {"the free view keeps its target 256 away",
         false,
         true,
         false,
         false,
         true,
         0,
         -200,
         {{0, 0, -1024}, {0, 0, 0}, false, {{0, 0, -4, 0, 0, 252}}}},
    };
    // Declared before the provider that is built from it, so the provider is destroyed first when
    // the test ends.
    FakeDragInput input;
    System::Provider<Anchor::DragInput> provider{input};
    Anchor::AnchorList pane;
    pane.paneState().frame = {0, 0, 64, 48};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit::LayerSlot& slot = scene().getLayer(0);
        if (!slot.objects.empty())
            Edit::LayerObjectManager::removeObject(slot, Edit::ObjectHandle(slot.objects.front()));
        auto camera = made<CameraControl>();
        // A movement over two values makes X a moving item. The drag must then leave the camera as
        // it is and show the refused cursor once.
        if (c.moving) {
            camera->x.setMovement(MovementLookup::current().findMovement(u"直線移動"));
            camera->x.values.resize(2);
        }
        place(0, {camera}, true);
        // The switch, the free view, the keys and the counter outlive a case, so they are set anew
        // for each one.
        worker->setViewSwitch(Edit::ViewSwitches::Switch::CameraFreeView, c.freeView);
        scene().cameraView = {};
        input.shift = c.shift;
        input.control = c.control;
        input.refused = 0;

        Anchor::AnchorEventRecord record;
        record.object = scene().getLayer(0).objects.front();
        record.effect = camera;
        record.kind = 4;
        record.id = 100000000;
        record.flags = Anchor::kFlagRawOffset;
        record.transform = cameraViewProjection(CameraState{}, 64, 48);
        record.startPoint = {0, 0, 0, 1};
        record.referencePoint = {0, 0, 0, 1};
        // The orbit as pitch, yaw and distance, then 1 for a relative target. Pitch counts from +Y
        // and yaw from +Z, so an eye straight along -Z has π/2 and π.
        record.auxiliary = {kPi / 2, kPi, 1024, c.relative ? 1.0f : 0.0f};
        record.stepOffset = {c.dx, c.dy};
        record.list = &pane;
        EXPECT_TRUE(camera->anchorEvent(record));

        const EffectItemNumber* eye[] = {&camera->x, &camera->y, &camera->z};
        const EffectItemNumber* offset[] = {&camera->targetX, &camera->targetY, &camera->targetZ};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(eye[i]->valueAt(0), c.expected.eye[i], 0.05) << i;
            EXPECT_NEAR(offset[i]->valueAt(0), c.expected.targetOffset[i], 0.05) << i;
        }
        EXPECT_EQ(input.refused, c.expected.refused ? 1 : 0);
        const std::array<float, 6> view =
            c.expected.freeView.value_or(std::array<float, 6>{0, 0, -1024, 0, 0, 0});
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(scene().cameraView.values[i], view[i], 0.01f) << i;
    }
    // The last case leaves the free view switched on.
    worker->setViewSwitch(Edit::ViewSwitches::Switch::CameraFreeView, false);
}

// The preview's camera anchor carries the view-projection, the target offset, the target and the orbit.
TEST_F(CameraSceneTest, ThePreviewGetsTheCameraAnchor) {
    // The eye lies at (0, -500, -500) and the absolute target at (7, 0, 0), so offset and target
    // are the same point here.
    auto camera = made<CameraControl>([](CameraControl& c) {
        c.z.storeValue(-500, 0);
        c.y.storeValue(-500, 0);
        c.targetX.storeValue(7, 0);
    });
    place(0, {camera}, true);
    std::promise<std::vector<Anchor::AnchorItem>> promise;
    auto future = promise.get_future();
    worker->requestRenderingFrame(
        Render::RenderTaskType::Edit, 0,
        [&promise](int32_t, Media::RenderBuffer&, Anchor::AnchorList& anchors, bool) {
            // The list is handed over by reference, so the items are copied before the callback
            // returns.
            std::vector<Anchor::AnchorItem> items;
            for (const auto& item : anchors.items())
                items.push_back(*item);
            promise.set_value(std::move(items));
        });
    const std::vector<Anchor::AnchorItem> items = future.get();
    const auto frame = std::find_if(items.begin(), items.end(), [](const Anchor::AnchorItem& item) {
        return item.kind == Anchor::kKindFrame;
    });
    // This has to end the test on failure, because reading through end() below would be undefined.
    ASSERT_NE(frame, items.end());
    EXPECT_EQ(frame->id, 0); // frame 0 starts the first section
    EXPECT_EQ(frame->flags, Anchor::kFlagRawOffset);
    EXPECT_EQ(frame->startPoint, (Anchor::Point4{7, 0, 0, 1}));
    EXPECT_EQ(frame->currentPoint, (Anchor::Point4{7, 0, 0, 1}));
    // d = eye - target = (-7, -500, -500).
    EXPECT_NEAR(frame->auxiliary[0], std::atan2(std::sqrt(49.0f + 250000.0f), -500.0f), 1e-5f);
    // Yaw is the angle of d in the XZ plane. The pitch above pairs the length in that plane with
    // dy: atan2(500.05, -500) is about 135°, more than 90° because the eye is above its target.
    EXPECT_NEAR(frame->auxiliary[1], std::atan2(-7.0f, -500.0f), 1e-5f);
    EXPECT_NEAR(frame->auxiliary[2], std::sqrt(49.0f + 500000.0f), 0.01f);
    EXPECT_EQ(frame->auxiliary[3], 0.0f);
    // The transform is that of this camera and not of the default one: it puts the camera's own
    // target in the centre of the frame.
    const auto target = project(frame->transform, {7, 0, 0}, 64, 48);
    EXPECT_NEAR(target[0], 32.0f, 0.01f);
    EXPECT_NEAR(target[1], 24.0f, 0.01f);
    const auto button = std::find_if(items.begin(), items.end(),
                                     [](const Anchor::AnchorItem& item) { return item.id == 200000001; });
    ASSERT_NE(button, items.end());
    EXPECT_EQ(button->image, 1); // the items may be edited here
}

} // namespace

namespace {

// A square of 100 at the origin in front of a square of 400 at Z 300, seen from Z -4096 and lit by a light
// 10° to the right of the camera: the small square covers the columns 20 to 44, and its shadow falls
// 300 × tan 10° ≈ 53 to the left on the large one, over the columns 8 to 31, of which 8 to 19 show.
// Where the shadow falls only the light's unlit half remains.
TEST_F(CameraSceneTest, ASquareShadowsThePlaneBehindIt) {
    Media::Direct3DService& gpu = MediaGpu::service();
    // The service is shared with other tests, so its shadow map size is remembered here and put
    // back before the checks.
    const uint32_t mapSize = gpu.shadowBufferSize;
    gpu.shadowBufferSize = 256;
    std::vector<Picture> frames;
    // The frame without shadows comes first and is the reference for the second, which differs
    // from it in this one setting.
    for (bool shadow : {false, true}) {
        for (int32_t layer : {0, 1, 2}) {
            Edit::LayerSlot& slot = scene().getLayer(layer);
            if (!slot.objects.empty())
                Edit::LayerObjectManager::removeObject(slot, Edit::ObjectHandle(slot.objects.front()));
        }
        place(0,
              {made<CameraControl>([](CameraControl& c) { c.z.storeValue(-4096, 0); }),
               made<CameraLight>([shadow](CameraLight& l) {
                   l.longitude.storeValue(10, 0);
                   l.shadow.value = shadow;
                   l.shadowRange.value = 1000;
               })},
              true);
        const auto square = [this](int32_t layer, double size, double z) {
            auto figure = made<FigureLoad>([size](FigureLoad& f) {
                f.figure.value = 2;
                f.size.storeValue(size, 0);
            });
            auto output = made<VideoOutput>([z](VideoOutput& o) { o.z.storeValue(z, 0); });
            auto matte = made<MaterialSetting>([](MaterialSetting& m) { m.gloss.storeValue(0, 0); });
            place(layer, {figure, output, matte}, false);
        };
        // The large square reaches past the frame, 200 × 1024 / 4396 ≈ 46.6 columns to each side
        // of the centre, so the probes beside the small square still hit it.
        square(1, 400, 300);
        square(2, 100, 0);
        frames.push_back(render(0));
    }
    gpu.shadowBufferSize = mapSize;
    struct Probe {
        uint32_t x;
        bool shadowed;
    };
    for (const Probe& p :
         {Probe{11, true}, Probe{16, true}, Probe{2, false}, Probe{32, false}, Probe{50, false}}) {
        SCOPED_TRACE(p.x);
        // Columns 11 and 16 lie in the visible part of the shadow, 2 and 50 on the large square
        // outside it, and 32 on the small square, which must not shadow itself.
        const Pixel lit = at(frames[0], p.x, 24), seen = at(frames[1], p.x, 24);
        EXPECT_GT(lit.g, 0.95f);
        if (p.shadowed)
            EXPECT_NEAR(seen.g, 0.5f, 0.02f);
        else
            MediaGpu::expectPixel(seen, lit, 0.01f);
    }
}

} // namespace

namespace {

// The target layer names the square's layer: the camera aims at the square plus the target offset.
TEST_F(CameraSceneTest, TheTargetFollowsTheObjectOnTheTargetLayer) {
    // The item counts layers from 1, so 2 names layer 1, where renderSquare() puts the square. Its
    // position (10, 0, 0) plus the offset (0, 5, 0) gives the target (10, 5, 0).
    auto camera = made<CameraControl>([](CameraControl& c) {
        c.targetLayer.storeValue(2, 0);
        c.targetY.storeValue(5, 0);
    });
    place(0, {camera}, true);
    renderSquare({}, 10);
    Media::RenderBuffer frame;
    Render::RenderObject render = cameraContext(frame, 20);
    // cameraContext() leaves the scene unset, and the object on the target layer is found through
    // it.
    render.scene = &scene();
    const CameraState state = camera->stateAt(render);
    EXPECT_EQ(state.target, (std::array<float, 4>{10, 5, 0, 1}));
}

// The preview in free view sees the scene through the free-view camera; an export keeps the real one.
TEST_F(CameraSceneTest, TheFreeViewShowsThePreviewOnly) {
    place(0, {made<CameraControl>()}, true);
    // Step 0 keeps the lines of the ground grid out of row 24, which is probed below.
    scene().gridStep = 0;
    // Eye and target both lie 10 to the left of the default ones, so the picture moves 10 columns
    // to the right without turning.
    scene().cameraView.values = {-10, 0, -1024, -10, 0, 0};
    worker->setViewSwitch(Edit::ViewSwitches::Switch::CameraFreeView, true);
    // The free view is already switched on here, so this frame shows that the export takes no
    // notice of it.
    const std::vector<Pixel> exported = renderSquare({}, 10);
    const std::vector<Pixel> seen = renderPreview(0);
    worker->setViewSwitch(Edit::ViewSwitches::Switch::CameraFreeView, false);
    // The square of 20 at X 10 covers the columns 32 to 51 in the export and 42 to 61 in the free view, where
    // the real camera's translucent overlays lie over it.
    const auto green = [](const Pixel& p) { return p.g - p.r > 0.1f; };
    // Column 45 is covered in both pictures, 33 and 40 in the export alone and 53 in the free view
    // alone. The test asks for a lead of green over red instead of an exact colour because of the
    // overlays.
    for (const auto& [x, inExport, inFreeView] :
         {std::tuple{33u, true, false}, std::tuple{40u, true, false}, std::tuple{45u, true, true},
          std::tuple{53u, false, true}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(green(at(exported, x, 24)), inExport);
        EXPECT_EQ(green(at(seen, x, 24)), inFreeView);
    }
}

} // namespace
