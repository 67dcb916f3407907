#include "ObjectSceneFixture.h"
#include "effect/MovementLookup.h"
#include "filters/ColorFilters.h"
#include "objects/CameraControl.h"
#include "objects/CameraEffects.h"
#include "objects/FigureLoad.h"
#include "objects/GroupControl.h"
#include "objects/OutputEffects.h"
#include "objects/PartEffect.h"
#include "objects/SceneChange.h"
#include "objects/TextInput.h"
#include "objects/TimeControl.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// A scene of 64 × 32.
class ObjectSceneTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 32;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // An object over frames 0 to 100 with the given effects.
    void place(int32_t layer, Edit::EffectList effects, bool control = false) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 100);
        object->effects = std::move(effects);
        object->isControl = control;
        scene().updateLayerObjects();
    }

    // The same drawn by the standard output at (x, y, z).
    void place(int32_t layer, std::shared_ptr<EffectBase> input, double x, double y, double z = 0) {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        output->x.storeValue(x, 0);
        output->y.storeValue(y, 0);
        output->z.storeValue(z, 0);
        place(layer, {std::move(input), std::move(output)});
    }

    // A green square of the given size.
    static std::shared_ptr<FigureLoad> square(double size) {
        auto figure = std::make_shared<FigureLoad>();
        figure->figure.value = 2;
        figure->size.storeValue(size, 0);
        figure->color.red = figure->color.blue = 0;
        return figure;
    }

    // Which of the columns of row `y` are green.
    static std::string greenColumns(const std::vector<Pixel>& frame, uint32_t y) {
        std::string row;
        for (uint32_t x = 0; x < 64; ++x)
            row += frame[y * 64 + x].g > 0.5f && frame[y * 64 + x].a > 0.5f ? '#' : '.';
        return row;
    }
};

// A green square of 20 centred 10 left of the frame centre, and a green "A" of size 10 (a box 1 px inside its
// 10 px cell, 8 px tall) whose top-left corner the alignment puts 16 right of the centre.
TEST_F(ObjectSceneTest, AFigureAndATextLandWhereTheirItemsPutThem) {
    place(0, square(20), -10, 0);
    auto text = std::make_shared<TextInput>();
    text->size.storeValue(10, 0);
    text->color.red = text->color.blue = 0;
    text->text.text = u"A";
    place(1, text, 16, 0);

    const std::vector<Pixel> frame = render(10);
    ASSERT_EQ(frame.size(), 64u * 32u);
    const Pixel background = frame[0];
    const Pixel green{0, 1, 0, 1};
    struct Probe {
        uint32_t x, y;
        bool green;
    };
    const Probe probes[] = {
        // The square covers columns 12 to 31 and rows 6 to 25.
        {12, 6, true},
        {31, 25, true},
        {22, 16, true},
        {11, 16, false},
        {32, 16, false},
        {22, 5, false},
        {22, 26, false},
        // The letter covers columns 49 to 56 and rows 16 to 23.
        {49, 16, true},
        {56, 23, true},
        {52, 20, true},
        {48, 20, false},
        {57, 20, false},
        {52, 15, false},
        {52, 24, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        MediaGpu::expectPixel(frame[p.y * 64 + p.x], p.green ? green : background, 0.02f);
    }
}

// A group control at X 10 moves the objects of its range as one; the time control freezes a growing square at
// the middle of its object.
TEST_F(ObjectSceneTest, ControlObjectsMoveAndRetimeTheLayersBelow) {
    const std::string none(64, '.');
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> control; // on the layer above, when there is one
        std::string row16;
    };
    const Case cases[] = {
        {"no control", nullptr, none.substr(0, 30) + "####" + none.substr(0, 30)},
        {"a group at X 10",
         [] {
             auto group = std::make_shared<GroupControl>();
             group->x.storeValue(10, 0);
             return group;
         },
         none.substr(0, 40) + "####" + none.substr(0, 20)},
        {"a time control held at 50",
         [] {
             auto time = std::make_shared<TimeControl>();
             time->position.storeValue(50, 0);
             return time;
         },
         none.substr(0, 22) + std::string(20, '#') + none.substr(0, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t layer : {0, 1}) {
            Edit::LayerSlot& slot = scene().getLayer(layer);
            if (!slot.objects.empty()) {
                const Edit::ObjectHandle object = slot.objects.front();
                Edit::LayerObjectManager::removeObject(slot, object);
            }
        }
        if (c.control)
            place(0, {c.control()}, true);
        // The square's size grows by 0.4 a frame: 4 at frame 10, 20 at frame 50.
        auto figure = square(0);
        figure->size.setMovement(MovementLookup::current().findMovement(u"直線移動"));
        figure->size.values.resize(2);
        figure->size.storeValue(40, 1);
        place(1, figure, 0, 0);
        EXPECT_EQ(greenColumns(render(10), 16), c.row16);
    }
}

// In a camera's range a control that reads the frame sees the layers below it drawn (the white background)
// and is not drawn over by them; the green square on the layer above it, in front of the background, comes
// after it, drawn whole over the control's picture.
TEST_F(ObjectSceneTest, ControlsThatReadTheFrameComeBetweenTheLayersOfACameraRange) {
    struct Case {
        const char* name;
        std::function<Edit::EffectList()> control;
        int32_t start;
        Pixel background;
    };
    const Case cases[] = {
        {"a partial filter turning the frame red",
         [] {
             auto part = std::make_shared<PartEffect>();
             part->createCommonResource();
             part->mask.figure = 0; // 背景
             auto red = std::make_shared<MonochromeFilter>();
             red->createCommonResource();
             red->keepLuminance.value = false;
             red->color.green = red->color.blue = 0;
             return Edit::EffectList{part, red};
         },
         0, Pixel{1, 0, 0, 1}},
        // Frame 10 of 5 to 15: the old picture has gone black, the new one comes back by 1/11.
        {"a scene change through black",
         [] {
             auto change = std::make_shared<SceneChange>();
             change->createCommonResource();
             change->kind.value = 1; // 暗転
             return Edit::EffectList{change};
         },
         5, Pixel{1.0f / 11, 1.0f / 11, 1.0f / 11, 1}},
    };
    auto camera = std::make_shared<CameraControl>();
    camera->createCommonResource();
    place(0, {camera}, true);
    auto white = std::make_shared<FigureLoad>();
    white->figure.value = 0; // 背景
    place(1, white, 0, 0);
    place(3, square(10), 0, 0, -100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit::LayerSlot& slot = scene().getLayer(2);
        if (!slot.objects.empty())
            Edit::LayerObjectManager::removeObject(slot, slot.objects.front());
        Edit::ObjectHandle control = Edit::LayerObjectManager::addObject(scene(), 2, c.start, 15);
        control->effects = c.control();
        scene().updateLayerObjects();
        const std::vector<Pixel> frame = render(10);
        MediaGpu::expectPixel(frame[16 * 64 + 32], Pixel{0, 1, 0, 1}, 0.02f);
        MediaGpu::expectPixel(frame[16 * 64 + 8], c.background, 0.02f);
    }
}

// In a camera's range such a control leaves the depth of the layers below it: a red square at Z -200 below a
// partial filter that changes no pixel hides a green square above it at Z 200, as when nothing comes
// between them, and one nearer than the red comes in front of it.
TEST_F(ObjectSceneTest, ObjectsAboveAControlInACameraRangeStayBehindNearerOnesBelowIt) {
    struct Case {
        const char* name;
        double greenZ;
        Pixel centre;
    };
    const Case cases[] = {
        {"the green square farther", 200, Pixel{1, 0, 0, 1}},
        {"the green square nearer", -400, Pixel{0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLayers();
        auto camera = std::make_shared<CameraControl>();
        camera->createCommonResource();
        place(0, {camera}, true);
        auto red = square(20);
        red->color.red = 255;
        red->color.green = 0;
        place(1, red, 0, 0, -200);
        auto part = std::make_shared<PartEffect>();
        part->createCommonResource();
        part->mask.figure = 0; // 背景
        place(2, {part});
        place(3, square(20), 0, 0, c.greenZ);
        MediaGpu::expectPixel(render(10)[16 * 64 + 32], c.centre, 0.02f);
    }
}

// What the layers below such a control drew is lit and composited before it reads the frame, and only once:
// a white square (left) turned red by the partial filter stays red, and the green square above it (right) is
// lit by itself.
TEST_F(ObjectSceneTest, TheLayersBelowAControlInACameraRangeAreLitAndCompositedOnce) {
    struct Case {
        const char* name;
        std::function<Edit::EffectList()> camera;
        double transparency; // of the white square
        Pixel left, right;
    };
    const Case cases[] = {
        {"under an ambient light of 50",
         [] {
             auto camera = std::make_shared<CameraControl>();
             camera->createCommonResource();
             auto light = std::make_shared<CameraLightAmbient>();
             light->brightness.storeValue(50, 0);
             return Edit::EffectList{camera, light};
         },
         0, Pixel{1, 0, 0, 1}, Pixel{0, 0.5f, 0, 1}},
        {"a translucent square",
         [] {
             auto camera = std::make_shared<CameraControl>();
             camera->createCommonResource();
             return Edit::EffectList{camera};
         },
         50, Pixel{0.5f, 0, 0, 0.5f}, Pixel{0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLayers();
        place(0, c.camera(), true);
        auto white = std::make_shared<FigureLoad>();
        white->figure.value = 2;
        white->size.storeValue(10, 0);
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        output->x.storeValue(-16, 0);
        output->transparency.storeValue(c.transparency, 0);
        place(1, {white, output});
        auto part = std::make_shared<PartEffect>();
        part->createCommonResource();
        part->mask.figure = 0; // 背景
        auto red = std::make_shared<MonochromeFilter>();
        red->createCommonResource();
        red->keepLuminance.value = false;
        red->color.green = red->color.blue = 0;
        place(2, {part, red});
        place(3, square(10), 16, 0);
        const std::vector<Pixel> frame = render(10);
        MediaGpu::expectPixel(frame[16 * 64 + 16], c.left, 0.02f);
        MediaGpu::expectPixel(frame[16 * 64 + 48], c.right, 0.02f);
    }
}

} // namespace
