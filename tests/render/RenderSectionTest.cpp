/*
 * Checks how a scene's layers are turned into an ordered run of drawing and control calls. Most
 * tests fill numbered layers through the fixture's helpers, render one frame, then compare the
 * calls kept by the recorder, the frame's four pixels, or both; the last one builds an object list
 * directly without rendering. The scene, recorder, log and worker settings outlive a single
 * render, so a test that renders more than once resets what it reads or changes. The small effect
 * classes at the top supply pictures and frame writes for the test of one-colour drawing.
 */
#include "render/RenderSection.h"

#include "RenderFixture.h"
#include "render/OutputShaderEffect.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace RenderTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Pixel = MediaGpu::Pixel;
using Strings = std::vector<std::string>;

// Colours are compared with alpha premultiplied, so half-transparent white is 0.5 in all four
// channels and clear is zero in all four.
constexpr Pixel white{1, 1, 1, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, clear{0, 0, 0, 0};

void expectPixels(const std::vector<Pixel>& actual, const std::vector<Pixel>& expected) {
    // A size mismatch leaves this helper before the loop can index past the shorter list. It
    // returns from the helper only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        MediaGpu::expectPixel(actual[i], expected[i]);
    }
}

class RenderSectionTest : public RenderFixture {};

// Draws the picture through the object drawing, which takes the one-colour routes for a marked picture.
class ObjectDrawOutput : public Effect::BuiltinEffect<ObjectDrawOutput, OutputBase>,
                         protected Effect::OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& target,
                     Media::RenderBuffer* image) override {
        drawObject(render, getOutputView(render), target, image);
    }
};

// The solid picture marked as one colour, as a figure cleared to its colour is.
class MarkedInput : public TestSupport::SolidInput {
public:
    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        auto image = SolidInput::inputVideo(render);
        // The mark is taken from the same colour field as the solid picture, so the mark and the
        // pixels agree.
        image->markOneColour({color.r, color.g, color.b, color.a});
        return image;
    }
};

// Writes red into the frame behind the drawing's back and gives no picture.
class RawFrameWriter : public TestSupport::SolidInput {
public:
    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        Media::RenderBuffer& frame = *render.view.frame;
        // Made at the frame's own size, so the copy below replaces every pixel of the frame.
        const auto picture = MediaGpu::filled(frame.width, frame.height, red);
        // Declared after the picture, so it is destroyed first and the source texture is still
        // alive when the scope closes.
        Media::Direct3DService::DrawScope scope(MediaGpu::service());
        MediaGpu::service().context->copyTexture(frame.texture, picture->texture);
        // With no picture returned, the red already copied into the frame is the object's only
        // effect.
        return nullptr;
    }
};

TEST_F(RenderSectionTest, QueuesObjectsAndControlsInLayerOrder) {
    solid(0, red, 0, 2);
    control<PlainControl>(1, 0);
    // Spans take the left pixel and leave out the right one: 1 to 3 covers pixels 1 and 2. Pixel 1
    // is also covered by layer 0 and ends green because the higher layer is drawn later.
    solid(2, green, 1, 3);
    solid(4, blue, 3, 4);
    const RenderedFrame frame = render();
    EXPECT_FALSE(frame.failed);
    EXPECT_THAT(recorder().drawn(),
                ElementsAre("draw 0 frame=10 cam=- grp=-", "control 1 cam=- grp=- first",
                            "draw 2 frame=10 cam=- grp=-", "draw 4 frame=10 cam=- grp=-"));
    expectPixels(frame.pixels, {red, green, green, blue});
}

TEST_F(RenderSectionTest, LayersWithoutAVideoPictureAddNothing) {
    // The builders are stored and not run here, because the loop empties the scene before each
    // case.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"hidden layer",
         [&] {
             solid(1, red);
             scene().reserveLayer(1).layer->hide = true;
         }},
        {"audio object",
         [&] {
             place(1, {std::make_shared<AudioInput>(), std::make_shared<AudioOutput>()});
         }},
        {"audio output",
         [&] {
             // The input here does give a picture, so this case shows that an audio output alone
             // is enough to keep the object out of the video.
             place(1, {std::make_shared<TestSupport::SolidInput>(), std::make_shared<AudioOutput>()});
         }},
        {"all disabled",
         [&] {
             for (const auto& effect : solid(1, red)->effects)
                 effect->disabled = true;
         }},
        {"first disabled", [&] { solid(1, red)->effects.front()->disabled = true; }},
    };
    for (const auto& [name, build] : cases) {
        SCOPED_TRACE(name);
        scene().clearLayers();
        recorder().clear();
        solid(0, white);
        build();
        // Objects on both sides of layer 1 show that the pass continues beyond the skipped layer.
        // A stray red from layer 1 would show in the first three pixels.
        solid(2, blue, 3, 4);
        const RenderedFrame frame = render();
        EXPECT_THAT(recorder().drawn(),
                    ElementsAre("draw 0 frame=10 cam=- grp=-", "draw 2 frame=10 cam=- grp=-"));
        expectPixels(frame.pixels, {white, white, white, blue});
    }
}

TEST_F(RenderSectionTest, GroupRangesNestAndCloseAtTheirLastLayer) {
    // A range of 0 has no fixed end: this group still holds layer 6, the last one.
    const auto outer = control<GroupControl>(1, 0);
    solid(2);
    // A range of 2 on layer 3 covers layers 4 and 5, so layer 6 falls back to the outer group and
    // is recorded with grp=1.
    const auto inner = control<GroupControl>(3, 2);
    solid(4);
    solid(5);
    solid(6);
    render();
    EXPECT_THAT(recorder().drawn(),
                ElementsAre("control 1 cam=- grp=- first", "draw 2 frame=10 cam=- grp=1",
                            "control 3 cam=- grp=1 first", "draw 4 frame=10 cam=- grp=3",
                            "draw 5 frame=10 cam=- grp=3", "draw 6 frame=10 cam=- grp=1"));
    EXPECT_EQ(outer->enclosing, -1);
    EXPECT_EQ(inner->enclosing, 1);

    // Without the outer group the layer after the inner range has no group.
    scene().getLayer(1).layer->hide = true;
    // The recorder adds to its list across renders; without this the six entries of the first pass
    // would still be in front.
    recorder().clear();
    render();
    EXPECT_THAT(recorder().drawn(), ElementsAre("draw 2 frame=10 cam=- grp=-", "control 3 cam=- grp=- first",
                                                "draw 4 frame=10 cam=- grp=3", "draw 5 frame=10 cam=- grp=3",
                                                "draw 6 frame=10 cam=- grp=-"));
    // The value was 1 after the first pass, so this also shows that it is set anew by each render
    // and not kept.
    EXPECT_EQ(inner->enclosing, -1);
}

TEST_F(RenderSectionTest, ACameraBatchIsFlushedBeforeTheNextCameraStarts) {
    control<CameraControl>(0, 0);
    outputOf(solid(1)).z = 200;
    outputOf(solid(2)).z = 100;
    // The first camera has an open range, yet it ends here: layer 4 is recorded with cam=3 and not
    // cam=0.
    control<CameraControl>(3, 0);
    solid(4);
    render();
    EXPECT_THAT(recorder().drawn(),
                ElementsAre("control 0 cam=- grp=- first", "draw 1 frame=10 cam=0 grp=-",
                            "draw 2 frame=10 cam=0 grp=-", "control 0 cam=0 grp=- first",
                            "control 3 cam=- grp=-", "draw 4 frame=10 cam=3 grp=-", "control 3 cam=3 grp=-"));
    // The first batch's depths are taken before the second camera's pre-input; each camera runs its
    // pre-input again right before its second control call.
    EXPECT_THAT(recorder().prepared(),
                ElementsAre("pre 0", "view 1", "view 2", "pre 0", "pre 3", "view 4", "pre 3"));
}

TEST_F(RenderSectionTest, ACameraDrawsFarObjectsFirstThenTranslucentOnesThenFlatOnes) {
    control<CameraControl>(0, 0);
    outputOf(solid(1)).z = 100;
    outputOf(solid(2)).z = 300;
    // This output is drawn flat although the object's camera flag is left alone, so it comes after
    // the camera's closing control call.
    place(3, {std::make_shared<TestSupport::SolidInput>(), std::make_shared<BasicOutput>()});
    const auto translucent = solid(4);
    // The greatest depth of all. By depth alone it would be drawn first; being translucent, it
    // waits until the opaque objects at 300 and 100 are done.
    outputOf(translucent).z = 500;
    outputOf(translucent).alpha = 0.5f;
    const auto flatObject = solid(5);
    outputOf(flatObject).z = 200;
    // Taking the object out of the camera makes its depth of 200 irrelevant: it follows layer 3 in
    // layer order.
    flatObject->camera = false;
    render();
    EXPECT_THAT(recorder().drawn(), ElementsAre("control 0 cam=- grp=- first", "draw 2 frame=10 cam=0 grp=-",
                                                "draw 1 frame=10 cam=0 grp=-", "draw 4 frame=10 cam=0 grp=-",
                                                "control 0 cam=0 grp=- first", "draw 3 frame=10 cam=- grp=-",
                                                "draw 5 frame=10 cam=- grp=-"));
}

// A control in a camera's range reads the frame as the layers below it drew it: their 3D objects by depth,
// what they left for the camera's finish settled, their flat objects; the layers above it make a new batch
// that the camera finishes. Nothing is settled where no 3D object was drawn.
TEST_F(RenderSectionTest, AControlInACameraRangeComesBetweenTheLayersBelowAndAbove) {
    struct Case {
        const char* name;
        std::function<void()> below;
        Strings expected;
    };
    const Case cases[] = {
        {"3D and flat objects below",
         [&] {
             // The nearer object is on the lower layer, so layer order and depth order differ and
             // the expected 2 before 1 can only come from sorting by depth.
             outputOf(solid(1)).z = 100;
             outputOf(solid(2)).z = 300;
             solid(3)->camera = false;
         },
         {"control 0 cam=- grp=- first", "draw 2 frame=10 cam=0 grp=-", "draw 1 frame=10 cam=0 grp=-",
          "settle 0", "draw 3 frame=10 cam=- grp=-", "control 4 cam=0 grp=- first",
          "draw 6 frame=10 cam=0 grp=-", "draw 5 frame=10 cam=0 grp=-", "control 0 cam=0 grp=- first"}},
        {"only a flat object below",
         [&] { solid(3)->camera = false; },
         {"control 0 cam=- grp=- first", "draw 3 frame=10 cam=- grp=-", "control 4 cam=0 grp=- first",
          "draw 6 frame=10 cam=0 grp=-", "draw 5 frame=10 cam=0 grp=-", "control 0 cam=0 grp=- first"}},
        {"nothing below",
         [] {},
         {"control 0 cam=- grp=- first", "control 4 cam=0 grp=- first", "draw 6 frame=10 cam=0 grp=-",
          "draw 5 frame=10 cam=0 grp=-", "control 0 cam=0 grp=- first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLayers();
        recorder().clear();
        control<CameraControl>(0, 0);
        c.below();
        control<PlainControl>(4, 0);
        // These have the same depths as the objects below the control. One batch sorted across it
        // would mix the two pairs; the expected lists keep 6 and 5 together after the control.
        outputOf(solid(5)).z = 100;
        outputOf(solid(6)).z = 300;
        render();
        EXPECT_EQ(recorder().drawn(), c.expected);
    }
}

TEST_F(RenderSectionTest, ATimeControlMovesTheLayersOfItsRange) {
    // Range 3 from layer 1 reaches layers 2, 3 and 4, which are drawn at frame 50. Layer 5 is the
    // first one outside and stays at frame 10.
    control<TimeControl>(1, 3)->target = 50;
    for (int32_t layer = 2; layer <= 5; ++layer)
        solid(layer);
    render();
    EXPECT_THAT(recorder().drawn(),
                ElementsAre("draw 2 frame=50 cam=- grp=-", "draw 3 frame=50 cam=- grp=-",
                            "draw 4 frame=50 cam=- grp=-", "draw 5 frame=10 cam=- grp=-"));
}

TEST_F(RenderSectionTest, ClippingObjectsLimitTheObjectAfterThem) {
    // The tint, 0000FF at alpha 0.5, premultiplied over a pixel.
    const auto tinted = [](Pixel under) {
        // An alpha of 0.5 held in eight bits is 128 of 255, about 0.502, so the expected colour
        // uses that instead of an exact half.
        const float a = 128.0f / 255.0f;
        // Over opaque red this gives about {0.498, 0, 0.502, 1}: red is scaled down, the tint's
        // blue is added and alpha stays 1.
        return Pixel{under.r * (1 - a), under.g * (1 - a), a + under.b * (1 - a), a + under.a * (1 - a)};
    };
    struct Case {
        const char* name;
        // When true, layers 5 and 6 are left out and no object follows the clipping objects.
        bool runEndsWithThePass;
        Render::RenderTaskType kind;
        int32_t visible;
        std::vector<Pixel> expected;
    };
    const Case cases[] = {
        {"export", false, Render::RenderTaskType::Export, 1, {red, red, white, green}},
        {"edit", false, Render::RenderTaskType::Edit, 1, {tinted(red), tinted(red), white, green}},
        {"edit, masks hidden", false, Render::RenderTaskType::Edit, 0, {red, red, white, green}},
        {"run at the end, export", true, Render::RenderTaskType::Export, 1, {white, white, white, white}},
        {"run at the end, edit",
         true,
         Render::RenderTaskType::Edit,
         1,
         {tinted(white), tinted(white), white, white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLayers();
        solid(0, white);
        // The two masks cover pixel 0 and pixel 1. Red on layer 5 is expected on both, so
        // neighbouring clipping objects add up; an intersection would leave nothing.
        solid(2, white, 0, 1)->clipping = true;
        solid(3, white, 1, 2)->clipping = true;
        if (!c.runEndsWithThePass) {
            solid(5, red);
            // The limit applies to one object only: green lies outside both masks at pixel 3 and
            // is still drawn.
            solid(6, green, 3, 4);
        }
        // The setting stays on the worker between cases, so it is written each time; otherwise the
        // 0 of the hidden case would carry over to the next ones.
        worker->settings().visibleClippingObject = c.visible;
        expectPixels(render(c.kind).pixels, c.expected);
    }
}

TEST_F(RenderSectionTest, AOneColourPictureClearsOnlyAFrameNothingWasWrittenInto) {
    // Half of white over the frame: over nothing the frame is cleared to it; over red written by an
    // earlier object in a way the drawing does not see, it blends.
    const Pixel half{0.5f, 0.5f, 0.5f, 0.5f}, overRed{1, 0.5f, 0.5f, 1};
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written);
        scene().clearLayers();
        if (written)
            place(0, {std::make_shared<RawFrameWriter>(), std::make_shared<ObjectDrawOutput>()});
        auto output = std::make_shared<ObjectDrawOutput>();
        output->alpha = 0.5f;
        place(1, {std::make_shared<MarkedInput>(), output});
        const Pixel expected = written ? overRed : half;
        expectPixels(render().pixels, {expected, expected, expected, expected});
    }
}

TEST_F(RenderSectionTest, ASceneImageOfTheSceneBeingRenderedIsTransparentAndWarns) {
    Edit::Scene& other = *edit->project.findOrCreateScene(7);
    // Four by one, so the scene image has as many pixels as the expected lists.
    other.width = 4;
    other.height = 1;
    solid(0, green, 0, 4, &other);
    struct Case {
        const Edit::Scene* shown;
        std::vector<Pixel> expected;
        Strings warnings;
    };
    const Case cases[] = {
        {&scene(),
         {clear, clear, clear, clear},
         {"Render::RenderWorkerBase::RenderSection: recursive scene. index=0 num=1"}},
        {&other, {green, green, green, green}, {}},
    };
    for (const Case& c : cases) {
        scene().clearLayers();
        solid(0, red);
        std::shared_ptr<Media::ImageBuffer> image;
        // The scene image is requested in the middle of the main render. The lambda refers to the
        // local image, so it is valid only for the render in this same iteration.
        inputOf(solid(1, blue, 3, 4)).onPreInput = [&, shown = c.shown](Render::RenderObject& render) {
            worker->renderSceneImage(
                *shown, render.frame, render.sceneChain,
                [&](std::shared_ptr<Media::ImageBuffer> result) { image = std::move(result); });
        };
        // Cleared just before rendering, so the warning of the first case is not counted in the
        // second.
        log.clear();
        const RenderedFrame frame = render();
        // Recursion costs a warning and an empty scene image, but the surrounding frame still
        // completes with its usual pixels.
        EXPECT_FALSE(frame.failed);
        expectPixels(frame.pixels, {red, red, red, blue});
        ASSERT_TRUE(image);
        expectPixels(MediaGpu::pixelsOf(*image), c.expected);
        EXPECT_EQ(log.of(System::Log::Type::Warn), c.warnings);
    }
}

TEST_F(RenderSectionTest, APreRenderedPartStopsAtItsLastLayerWithoutARecursionWarning) {
    // Each layer paints one pixel of its own, so the pixels of the part tell which layers went
    // into it.
    for (int32_t layer = 0; layer <= 4; ++layer)
        solid(layer, red, uint32_t(layer), uint32_t(layer) + 1);
    std::shared_ptr<Render::PreInputBuffer> part;
    size_t device = 0;
    control<PlainControl>(5, 0)->onPreInput = [&](Render::RenderObject& render) {
        // The part is the scene now being rendered, up to layer 2. Taking the previous frame makes
        // its entries stand out as frame=9 among those of frame 10.
        part = worker->renderPreInput(*render.scene, render.frame - 1, 1, 2, render.sceneChain);
        device = MediaGpu::service().deviceIndex();
    };
    render();
    EXPECT_THAT(recorder().drawn(), ElementsAre("draw 0 frame=10 cam=- grp=-", "draw 1 frame=10 cam=- grp=-",
                                                "draw 2 frame=10 cam=- grp=-", "draw 3 frame=10 cam=- grp=-",
                                                "draw 4 frame=10 cam=- grp=-", "draw 0 frame=9 cam=- grp=-",
                                                "draw 1 frame=9 cam=- grp=-", "draw 2 frame=9 cam=- grp=-",
                                                "control 5 cam=- grp=- first"));
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
    auto* rendering = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(part.get());
    // Also catches a part that was never delivered, since the cast of a null pointer gives null.
    ASSERT_TRUE(rendering);
    // The part is read on the device of the lane that drew it.
    const Media::Direct3DService::UseDevice use(MediaGpu::service(), device);
    // Pixel 3 is clear although layer 3 was already drawn in the main frame: the part has a buffer
    // of its own.
    expectPixels(MediaGpu::read(rendering->buffer), {red, red, red, clear});
}

TEST_F(RenderSectionTest, TheObjectListTakesFilterObjectsUpToTheNextOrdinaryObject) {
    // Builds a new effect at each call, so the layers do not share one filter object.
    const auto filter = [] { return Edit::EffectList{std::make_shared<PassFilter>()}; };
    const auto object = solid(1);
    place(2, filter());
    place(4, filter());
    scene().getLayer(4).layer->hide = true;
    place(5, filter());
    solid(6);
    place(7, filter());
    // No render runs here, so the fields that place the object are filled in by hand.
    Render::RenderObject context;
    context.scene = &scene();
    context.layer = 1;
    context.frame = 10;
    context.object = object;
    Render::RenderWorkerBase::RenderSection::createObjectList(context, Effect::kMediaVideo);
    ASSERT_TRUE(context.objectList);
    std::vector<int32_t> layers;
    for (const auto& entry : *context.objectList)
        layers.push_back(entry->layer);
    // The list starts with the object itself. Empty layer 3 and hidden layer 4 are passed over
    // without ending it; the ordinary object on layer 6 ends it, so the filter on layer 7 is left
    // out.
    EXPECT_THAT(layers, ElementsAre(1, 2, 5));
}

} // namespace
