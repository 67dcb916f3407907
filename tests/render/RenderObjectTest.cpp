/*
 * Checks how a render context picks a section, runs the effects of its object list, and derives
 * view matrices and audio sample ranges. The runner tests use recording effects that append to a
 * shared log, with the object and section current at each call, so a test sees both the order of
 * calls and under which object they ran. After each runner the context must be back on its own
 * object. Group tests need a timeline scene to walk; section, matrix and sample tests mostly
 * compare computed values with tables or expected products.
 */
#include "render/RenderObject.h"

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "effect/EffectBase.h"
#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "render/AnchorList.h"
#include "render/ControlSources.h"
#include "render/FrameSampleRange.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Edit::ObjectHandle;
using Effect::Matrix;
using Render::RenderObject;

// In these words the low byte is the role (1 input, 2 output, 3 filter, 4 control) and the high
// byte the medium (1 video, 2 audio, 3 both, 4 light). The runners are expected to choose effects
// by them.
constexpr uint16_t kInputVideo = 0x0101;
constexpr uint16_t kOutputVideo = 0x0102;
constexpr uint16_t kFilterVideo = 0x0103;
constexpr uint16_t kFilterAudio = 0x0203;
constexpr uint16_t kFilterBoth = 0x0303;
constexpr uint16_t kFilterLight = 0x0403;
constexpr uint16_t kControlBoth = 0x0304;

// One call that a recording effect saw, with the object and section it was called under.
struct Call {
    std::string effect;
    std::string operation;
    // Kept for comparing addresses only; the log does not keep the object alive.
    const Edit::Object* current;
    int32_t sectionIndex;
};

// An effect that notes every render operation it gets and can drop the image, throw or draw.
class RecordingEffect : public Effect::EffectBase {
public:
    RecordingEffect(std::string label, uint16_t type, std::vector<Call>& log, const char16_t* key = u"記録")
        : EffectBase(key, type, 1, u"テスト"), label(std::move(label)), log_(log) {}
    // The clone writes to the same log and keeps label, type and name, while the switches such as
    // throws and dropsImage go back to their defaults.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<RecordingEffect>(label, typeWord(), log_, name());
    }

    void preInputVideo(RenderObject& render) override { note("preInput", render); }
    Media::RenderBufferPtr filterVideo(RenderObject& render, Media::RenderBufferPtr image) override {
        // Noted before anything else, so a filter that throws still leaves its entry in the log.
        note("filter", render);
        anchorsSeen = render.anchors;
        if (throws)
            throw std::runtime_error("filter failed");
        if (draws)
            render.drawn = true;
        // Returning null is how a filter tells the runner that no picture is left.
        return dropsImage ? nullptr : std::move(image);
    }
    void outputVideo(RenderObject& render, Media::RenderBuffer& frame, Media::RenderBuffer* image) override {
        note("output", render);
        target = &frame;
        picture = image;
    }
    Effect::OutputView getOutputView(RenderObject& render) override {
        note("view", render);
        Effect::OutputView view = render.view;
        // The x value marks which effect answered, as tests give each candidate a different one.
        view.x = viewX;
        return view;
    }
    void drawAnchor(RenderObject& render, int32_t, int32_t) override { note("anchor", render); }
    void controlVideo(RenderObject& render) override { note("control", render); }

    std::string label;
    bool throws = false;
    bool draws = false;
    bool dropsImage = false;
    float viewX = 0.0f;
    Anchor::AnchorList* anchorsSeen = nullptr;
    Media::RenderBuffer* target = nullptr;
    Media::RenderBuffer* picture = nullptr;

private:
    // Reads the object and section from the context at the moment of the call, which is how the
    // tests see whether the runner switched both.
    void note(const char* operation, const RenderObject& render) {
        log_.push_back({label, operation, render.object.get(), render.section.index});
    }
    // A reference, so the vector must outlive the effects; the fixtures declare it before them.
    std::vector<Call>& log_;
};

// The scaling and the translation do not commute, so a product taken in the wrong order gives a
// different matrix and fails the matrix tests.
class FakeGroup : public RecordingEffect, public Render::GroupSource {
public:
    FakeGroup(std::vector<Call>& log, int32_t enclosing)
        : RecordingEffect("group", kControlBoth, log, u"グループ制御"), enclosing(enclosing) {}
    Matrix worldMatrix() const override { return world; }
    Matrix viewProjection() const override { return projection; }
    int32_t enclosingGroupLayer() const override { return enclosing; }
    void setEnclosingGroupLayer(int32_t layer) override { enclosing = layer; }

    int32_t enclosing;
    Matrix world = Matrix::scaling(2.0f, 3.0f, 4.0f);
    Matrix projection = Matrix::translation(5.0f, 6.0f, 7.0f);
};

// Answers the same whatever view it is given, so the expected matrices can be written straight
// from its fields.
class FakeCamera : public RecordingEffect, public Render::CameraSource {
public:
    explicit FakeCamera(std::vector<Call>& log)
        : RecordingEffect("camera", kControlBoth, log, u"カメラ制御") {}
    Matrix viewProjection(const Effect::OutputView&) const override { return projection; }
    std::array<float, 3> targetPoint(const Effect::OutputView&) const override { return target; }
    std::array<float, 3> lookDirection(const Effect::OutputView&) const override {
        return {0.0f, 0.0f, 1.0f};
    }
    void setFocusPoint(const Effect::OutputView&, const std::array<float, 3>&) override {}
    void settle(Render::RenderObject&) override {}

    Matrix projection = Matrix::translation(-1.0f, -2.0f, -3.0f);
    std::array<float, 3> target{0.0f, 0.0f, 0.0f};
};

// Joins effect and operation, so a call of filterVideo on blur reads "blur filter".
std::vector<std::string> labelsOf(const std::vector<Call>& log) {
    std::vector<std::string> labels;
    for (const Call& call : log)
        labels.push_back(call.effect + " " + call.operation);
    return labels;
}

// Objects built in memory, each with its own effects; the runners need no scene.
class RenderObjectRunnerTest : public MediaGpu::Test {
protected:
    std::shared_ptr<RecordingEffect> effect(const std::string& label, uint16_t type) {
        return std::make_shared<RecordingEffect>(label, type, log);
    }
    ObjectHandle object(int32_t start, int32_t end, std::vector<int32_t> sections,
                        std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        ObjectHandle made = Edit::Object::create(0, start, end);
        made->sections = std::move(sections);
        made->effects = std::move(effects);
        return made;
    }
    // The context of `own` at frame 25, with the objects whose effects act on it.
    RenderObject contextOf(const ObjectHandle& own, std::vector<ObjectHandle> list) {
        RenderObject render;
        render.frame = 25;
        render.time = 25.0;
        // Frame and time must be set before this call, because setObject works out the section
        // from them.
        render.setObject(own);
        render.objectList = std::make_shared<std::vector<ObjectHandle>>(std::move(list));
        render.view.frame = &frame;
        return render;
    }
    // Frame 25 matches contextOf, so the section index is recomputed for the same moment. Object,
    // frames and section are checked separately because a runner has to restore all three.
    void expectOwnObject(const RenderObject& render, const ObjectHandle& own) {
        EXPECT_EQ(render.object, own);
        EXPECT_EQ(render.objectFrames.start, own->start);
        EXPECT_EQ(render.section.index, own->getSectionIndex(25));
    }

    MediaGpu::Shared& gpu = MediaGpu::shared(); // before the frame, which needs the device
    // Comes before the effects below, which take a reference to it as they are built and are
    // destroyed before it.
    std::vector<Call> log;
    Media::RenderBuffer frame;
    Anchor::AnchorList anchorList;
    // The object's own sections put frame 25 in section 2, the filter object's in section 0.
    std::shared_ptr<RecordingEffect> input = effect("input", kInputVideo);
    std::shared_ptr<RecordingEffect> output = effect("output", kOutputVideo);
    std::shared_ptr<RecordingEffect> blur = effect("blur", kFilterVideo);
    std::shared_ptr<RecordingEffect> off = effect("off", kFilterVideo);
    std::shared_ptr<RecordingEffect> echo = effect("echo", kFilterAudio);
    std::shared_ptr<RecordingEffect> mirror = effect("mirror", kFilterBoth);
    std::shared_ptr<RecordingEffect> light = effect("light", kFilterLight);
    ObjectHandle own = object(0, 100, {10, 20}, {input, output, blur, off});
    // Mixes a filter for both media, an audio filter and a light filter, so the logs show which
    // types each runner accepts.
    ObjectHandle below = object(20, 60, {30}, {mirror, echo, light});
};

TEST(RenderObjectSection, FallsInTheSectionOfTheMoment) {
    struct Case {
        const char* name;
        int32_t start, end;
        std::vector<int32_t> points;
        int32_t frame;
        Effect::SectionPosition expected;
    };
    // Expected values are index, count, local time, length and progress. Frame 25 of 0 to 50 with
    // points 10 and 20 is in section 2 of 3, at 25 - 20 = 5, with length 50 - 20 = 30. Progress
    // runs over the whole object, 25 / 50 = 0.5, not over the section. An object of one frame has
    // length 1 instead of 0, and progress 0.
    const Case cases[] = {
        {"no points, first frame", 10, 40, {}, 10, {0, 1, 0.0, 30, 0.0}},
        {"no points, last frame", 10, 40, {}, 40, {0, 1, 30.0, 30, 1.0}},
        {"one frame", 5, 5, {}, 5, {0, 1, 0.0, 1, 0.0}},
        {"on a point", 0, 50, {10, 20}, 10, {1, 3, 0.0, 10, 0.2}},
        {"inside the last section", 0, 50, {10, 20}, 25, {2, 3, 5.0, 30, 0.5}},
        {"one-frame section", 0, 50, {10, 11}, 10, {1, 3, 0.0, 1, 0.2}},
    };
    for (const Case& c : cases) {
        const ObjectHandle object = Edit::Object::create(0, c.start, c.end);
        object->sections = c.points;
        Effect::SectionPosition out;
        // The frame is passed for the time as well, so these cases cover whole frames; the
        // fractional time is covered by the next test.
        const int32_t length = RenderObject::getSectionPosition(out, *object, c.frame, c.frame);
        EXPECT_EQ(length, c.expected.length) << c.name;
        EXPECT_EQ(out.index, c.expected.index) << c.name;
        EXPECT_EQ(out.count, c.expected.count) << c.name;
        EXPECT_DOUBLE_EQ(out.localTime, c.expected.localTime) << c.name;
        EXPECT_EQ(out.length, c.expected.length) << c.name;
        EXPECT_DOUBLE_EQ(out.progress, c.expected.progress) << c.name;
    }
}

TEST(RenderObjectSection, SetObjectKeepsTheFramesInStep) {
    const ObjectHandle first = Edit::Object::create(0, 0, 50);
    first->sections = {10};
    const ObjectHandle second = Edit::Object::create(0, 20, 40);
    RenderObject render;
    render.frame = 30;
    render.time = 30.5;
    render.setObject(first);
    // Frame 30 lies past the single point at 10, hence the second section.
    EXPECT_EQ(render.section.index, 1);
    render.setObject(second);
    EXPECT_EQ(render.objectFrames.start, 20);
    EXPECT_EQ(render.objectFrames.end, 40);
    // The second object has no points, so those of the first must be cleared; a leftover point at
    // 10 would put frame 30 in section 1 again.
    EXPECT_TRUE(render.objectFrames.sectionPoints.empty());
    EXPECT_EQ(render.section.index, 0);
    // Local time follows the fractional time and not the frame: 30.5 - 20 = 10.5.
    EXPECT_DOUBLE_EQ(render.section.localTime, 10.5);
}

TEST(RenderObjectSection, CopyFrameInfoTakesOnlyTheHead) {
    Edit::ObjectFrame head;
    head.layer = 4;
    head.frame = 12;
    head.time = 12.25;
    head.num = 3;
    head.object = Edit::Object::create(4, 0, 20);
    head.objectList = std::make_shared<std::vector<ObjectHandle>>();
    RenderObject render;
    // These two fields are outside the frame head, so they must survive the copy.
    render.view.x = 9.0f;
    render.drawn = true;
    render.copyFrameInfo(head);
    EXPECT_EQ(render.layer, 4);
    EXPECT_DOUBLE_EQ(render.time, 12.25);
    EXPECT_EQ(render.num, 3);
    EXPECT_EQ(render.object, head.object);
    // Equal pointers mean the context shares the list with the head, so a change to the list shows
    // in both.
    EXPECT_EQ(render.objectList, head.objectList);
    EXPECT_EQ(render.view.x, 9.0f);
    EXPECT_TRUE(render.drawn);
}

TEST_F(RenderObjectRunnerTest, RunnersCallTheirEffectsUnderTheEffectsOwnObject) {
    // Enabled, it would appear beside blur in the filter lists; its absence below shows that the
    // runners skip disabled effects.
    off->disabled = true;
    struct Case {
        const char* name;
        void (*run)(RenderObject&);
        std::vector<std::string> expected;
    };
    // Own effects come first, then those of the object below. Preparing and controlling reach
    // filters of every medium, and the output is left out of both. Filter anchors go to video
    // filters alone: mirror counts because its type includes video, while echo and light do not.
    const Case cases[] = {
        {"prepareInput",
         [](RenderObject& r) { r.prepareInput(); },
         {"input preInput", "blur preInput", "mirror preInput", "echo preInput", "light preInput"}},
        {"controlFilters",
         [](RenderObject& r) { r.controlFilters(); },
         {"blur control", "mirror control", "echo control", "light control"}},
        {"drawFilterAnchors",
         [](RenderObject& r) { r.drawFilterAnchors(8, 8); },
         {"blur anchor", "mirror anchor"}},
        {"drawOutputAnchors", [](RenderObject& r) { r.drawOutputAnchors(8, 8); }, {"output anchor"}},
        {"drawLightAnchors", [](RenderObject& r) { r.drawLightAnchors(8, 8); }, {"light anchor"}},
    };
    for (const Case& c : cases) {
        log.clear();
        RenderObject render = contextOf(own, {own, below});
        // Without a list the three anchor runners would call nothing, as the next test shows.
        render.anchors = &anchorList;
        c.run(render);
        EXPECT_EQ(labelsOf(log), c.expected) << c.name;
        for (const Call& call : log) {
            // An effect must see the object that carries it: own effects run in section 2, those
            // of the object below in section 0, though the frame is the same.
            const bool ownEffect = call.effect == "input" || call.effect == "output" || call.effect == "blur";
            EXPECT_EQ(call.current, ownEffect ? own.get() : below.get()) << c.name << " " << call.effect;
            EXPECT_EQ(call.sectionIndex, ownEffect ? 2 : 0) << c.name << " " << call.effect;
        }
        expectOwnObject(render, own);
    }
}

// Uses the same objects as the test above and leaves out only the anchor list, so an empty log can
// come from nothing else.
TEST_F(RenderObjectRunnerTest, AnchorRunnersDrawNothingWithoutAnAnchorList) {
    RenderObject render = contextOf(own, {own, below});
    render.drawFilterAnchors(8, 8);
    render.drawOutputAnchors(8, 8);
    render.drawLightAnchors(8, 8);
    EXPECT_TRUE(log.empty());
}

TEST_F(RenderObjectRunnerTest, FiltersRunInListOrderUntilTheImageIsGone) {
    off->disabled = true;
    RenderObject render = contextOf(own, {own, below});
    // An empty buffer is enough, since the recording filters pass the pointer on and never look at
    // pixels.
    EXPECT_TRUE(render.applyFilters(std::make_unique<Media::RenderBuffer>()));
    // The disabled filter is skipped, and the audio and light filters take no part in video
    // filtering.
    EXPECT_EQ(labelsOf(log), (std::vector<std::string>{"blur filter", "mirror filter"}));

    log.clear();
    blur->dropsImage = true;
    EXPECT_FALSE(render.applyFilters(std::make_unique<Media::RenderBuffer>()));
    // The run stops at the filter that returned null; mirror would otherwise be handed a missing
    // image.
    EXPECT_EQ(labelsOf(log), std::vector<std::string>{"blur filter"});

    log.clear();
    // A null image at the start is passed over in the same way, without a single call.
    EXPECT_FALSE(render.applyFilters(nullptr));
    EXPECT_TRUE(log.empty());
    expectOwnObject(render, own);
}

TEST_F(RenderObjectRunnerTest, AThrowingFilterLeavesTheOwnObjectCurrent) {
    // This filter belongs to the object below, so the exception leaves while that object is
    // current.
    mirror->throws = true;
    RenderObject render = contextOf(own, {own, below});
    EXPECT_THROW(render.applyFilters(std::make_unique<Media::RenderBuffer>()), std::runtime_error);
    // The last entry comes from the throwing filter itself and proves that the context had been
    // switched when it threw.
    EXPECT_EQ(log.back().current, below.get());
    expectOwnObject(render, own);
}

TEST_F(RenderObjectRunnerTest, APieceIsFilteredFromAfterItsMaker) {
    struct Case {
        const char* name;
        bool draws;
        bool parentDrawn;
    };
    const Case cases[] = {{"piece drawn", true, true}, {"piece not drawn", false, false}};
    for (const Case& c : cases) {
        log.clear();
        mirror->draws = c.draws;
        RenderObject parent = contextOf(own, {own, below});
        // The copy has its own drawn flag and anchors, but shares the object list with its parent.
        RenderObject piece = parent;
        piece.anchors = &anchorList;
        // Filtering resumes after the given maker. In the list input, output, blur, off, mirror,
        // echo, light the maker is blur, so off and mirror are the video filters left.
        EXPECT_TRUE(piece.applyFilters(std::make_unique<Media::RenderBuffer>(), *blur, &parent)) << c.name;
        EXPECT_EQ(labelsOf(log), (std::vector<std::string>{"off filter", "mirror filter"})) << c.name;
        // The piece has an anchor list, yet its filters must see none while they run; the list is
        // back in place afterwards.
        EXPECT_EQ(off->anchorsSeen, nullptr) << c.name;
        EXPECT_EQ(mirror->anchorsSeen, nullptr) << c.name;
        EXPECT_EQ(piece.anchors, &anchorList) << c.name;
        // A piece that a filter has already drawn must mark its parent as drawn too, otherwise the
        // parent's flag stays false.
        EXPECT_EQ(parent.drawn, c.parentDrawn) << c.name;
    }
}

TEST_F(RenderObjectRunnerTest, OutputDrawsOnlyAPictureOfAnOrdinaryObject) {
    const ObjectHandle control = object(0, 100, {}, {effect("control", kControlBoth)});
    struct Case {
        const char* name;
        bool image;
        bool vertices;
        bool controlFirst;
        bool emptyList;
        bool called;
    };
    // The columns are image, vertex list, control as the context's object, empty object list, and
    // whether the output is called. A picture may come as either an image or a vertex list, so one
    // of them is enough.
    const Case cases[] = {
        {"image", true, false, false, false, true},
        {"vertex list without image", false, true, false, false, true},
        {"neither image nor vertex list", false, false, false, false, false},
        {"control object", true, false, true, false, false},
        {"empty object list", true, false, false, true, false},
    };
    Media::RenderBuffer image;
    for (const Case& c : cases) {
        log.clear();
        // The output outlives each case, so the pointer from the case before has to be cleared.
        output->picture = nullptr;
        // The context starts on an object other than own, so the checks can tell that the output
        // ran under own and that the context went back.
        RenderObject render = contextOf(c.controlFirst ? control : below, {});
        if (!c.emptyList)
            render.objectList->push_back(own);
        if (c.vertices)
            render.vertexList = std::make_shared<Media::VertexListQuadPosUv>();
        render.output(c.image ? &image : nullptr);
        if (!c.called) {
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(labelsOf(log), std::vector<std::string>{"output output"}) << c.name;
        EXPECT_EQ(log[0].current, own.get()) << c.name;
        EXPECT_EQ(output->target, &frame) << c.name;
        // For a vertex list alone the output is still called, with a null image.
        EXPECT_EQ(output->picture, c.image ? &image : nullptr) << c.name;
        EXPECT_EQ(render.object, below) << c.name;
    }
}

TEST_F(RenderObjectRunnerTest, TheViewComesFromTheOutputOrFromAControl) {
    auto control = effect("control", kControlBoth);
    control->viewX = 7.0f;
    output->viewX = 3.0f;
    const ObjectHandle controlObject = object(0, 100, {}, {control});

    RenderObject ordinary = contextOf(below, {own, below});
    // The context sits on the object below, but the answer comes from the output effect of the
    // first object in the list.
    EXPECT_EQ(ordinary.getOutputView().x, 3.0f);
    EXPECT_EQ(log.back().current, own.get());
    EXPECT_EQ(ordinary.object, below);

    log.clear();
    // Here the context's object is itself a control, so its own view wins over the output of the
    // listed object, which would give 3.
    RenderObject governed = contextOf(controlObject, {own});
    EXPECT_EQ(governed.getOutputView().x, 7.0f);
    EXPECT_EQ(labelsOf(log), std::vector<std::string>{"control view"});

    // A filter object over a control with a filter of its own, as the partial filter runs them on its copy.
    log.clear();
    const ObjectHandle filteredControl = object(0, 100, {}, {control, effect("mosaic", kFilterVideo)});
    RenderObject filterOver = contextOf(below, {filteredControl, below});
    EXPECT_EQ(filterOver.getOutputView().x, 7.0f);
    // The control alone is asked; the filter after it in the same object must not replace its
    // view.
    EXPECT_EQ(labelsOf(log), std::vector<std::string>{"control view"});
    EXPECT_EQ(log.back().current, filteredControl.get());
    EXPECT_EQ(filterOver.object, below);
}

// Group controls on layers above an object, as the render section finds them.
class RenderObjectGroupTest : public TestSupport::TimelineFixture {
protected:
    enum Kind { kBareGroup, kGroupWithFilter, kImage };
    struct Placed {
        int32_t layer;
        Kind kind;
        // The layer of the group around this one, or -1 for none. It is not used for an image.
        int32_t enclosing;
    };

    ObjectHandle place(const Placed& placed) {
        if (placed.kind == kImage)
            return make(u"画像ファイル", placed.layer, 0, 100);
        ObjectHandle group = make(u"グループ制御", placed.layer, 0, 100);
        // Replaces whatever effects the made object had, so the group control is the first effect,
        // where a group is looked for.
        group->effects = {std::make_shared<FakeGroup>(log, placed.enclosing)};
        if (placed.kind == kGroupWithFilter)
            group->effects.push_back(std::make_shared<RecordingEffect>("blur", kFilterVideo, log));
        return group;
    }

    std::vector<Call> log;
};

TEST_F(RenderObjectGroupTest, EnclosingGroupsWithFiltersFollowTheObject) {
    struct Case {
        const char* name;
        std::vector<Placed> placed; // the first is the group that governs the object's layer
        std::vector<int32_t> expectedLayers;
    };
    // Every expected list starts with layer 5, the object itself. A group joins it only if it has
    // a filter besides its control, but a bare group still leads on to its enclosing one. "Three
    // levels" goes from 3 to 2, skips that bare group and ends at 0, giving 5, 3, 0. A link from 3
    // to 4 points back down, so the walk ends there and cannot circle.
    const Case cases[] = {
        {"a group with only its control", {{3, kBareGroup, -1}}, {5}},
        {"a group with a filter, then its enclosing one",
         {{3, kGroupWithFilter, 1}, {1, kGroupWithFilter, -1}},
         {5, 3, 1}},
        {"a bare group, then a filtered enclosing one",
         {{3, kBareGroup, 1}, {1, kGroupWithFilter, -1}},
         {5, 1}},
        {"the walk stops at an ordinary object", {{3, kGroupWithFilter, 1}, {1, kImage, -1}}, {5, 3}},
        {"the walk stops at an empty layer", {{3, kGroupWithFilter, 2}, {1, kGroupWithFilter, -1}}, {5, 3}},
        {"the walk goes only upwards", {{3, kGroupWithFilter, 4}, {4, kGroupWithFilter, 1}}, {5, 3}},
        {"three levels",
         {{3, kGroupWithFilter, 2}, {2, kBareGroup, 0}, {0, kGroupWithFilter, -1}},
         {5, 3, 0}},
    };
    for (const Case& c : cases) {
        // The cases reuse the same layers over the same frames, so the scene has to be emptied in
        // between.
        scene().clearLayers();
        const ObjectHandle own = make(u"画像ファイル", 5, 0, 100);
        std::vector<ObjectHandle> groups;
        for (const Placed& placed : c.placed)
            groups.push_back(place(placed));
        RenderObject render;
        // Enclosing groups are known by layer number only, so the context needs the scene to find
        // the objects there.
        render.scene = &scene();
        render.layer = 5;
        render.frame = 50;
        render.time = 50.0;
        render.setObject(own);
        render.objectList = std::make_shared<std::vector<ObjectHandle>>(1, own);
        // The starting point of the walk is the group that already governs the object, the first
        // one placed.
        render.view.group = groups.front();
        render.addGroupObjects();
        std::vector<int32_t> layers;
        for (const ObjectHandle& object : *render.objectList)
            layers.push_back(object->layer);
        EXPECT_EQ(layers, c.expectedLayers) << c.name;
    }
}

TEST(RenderObjectCamera, DepthZeroLandsOnItsPixelAndNearerPointsGrow) {
    const float width = 640.0f, height = 480.0f;
    const std::array<float, 2> positions[] = {{0.0f, 0.0f}, {100.0f, -50.0f}, {-300.0f, 200.0f}};
    for (const auto& [x, y] : positions) {
        Effect::OutputView view;
        view.x = x;
        view.y = y;
        const Matrix camera = RenderObject::makeDefaultCamera(view, width, height);
        // Divides by w, which turns the camera's clip position into screen coordinates from -1 to
        // 1.
        auto project = [&](float px, float py, float pz) {
            const auto p = camera.transform({px, py, pz, 1.0f});
            return std::array<float, 3>{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
        };
        // Takes the object's own place, a point beside it and the lower left corner of the
        // picture, so depth zero is checked away from the camera's axis too.
        for (const auto& [px, py] :
             {std::array<float, 2>{x, y}, {x + 200.0f, y - 100.0f}, {-320.0f, 240.0f}}) {
            const auto p = project(px, py, 0.0f);
            // At depth zero a pixel keeps its place: x 100 in a width of 640 gives 200 / 640 =
            // 0.3125. The y axis turns over, so y -50 in a height of 480 gives +0.208.
            EXPECT_NEAR(p[0], 2.0f * px / width, 1e-5f) << x << "," << y << " " << px;
            EXPECT_NEAR(p[1], -2.0f * py / height, 1e-5f) << x << "," << y << " " << py;
        }
        const auto centre = project(x, y, 0.0f);
        const auto far = project(x + 100.0f, y, 0.0f);
        // Negative z is towards the viewer.
        const auto near = project(x + 100.0f, y, -200.0f);
        EXPECT_GT(near[0] - centre[0], far[0] - centre[0]) << x << "," << y;
        // Depth values grow towards the viewer, so a depth test for this camera has to let the
        // greater value win.
        EXPECT_GT(near[2], far[2]) << x << "," << y;
        // The camera's axis passes through the object's position, so moving along z there does not
        // shift it sideways.
        EXPECT_FLOAT_EQ(project(x, y, -200.0f)[0], centre[0]) << x << "," << y;
    }
}

class RenderObjectMatrixTest : public MediaGpu::Test {
protected:
    RenderObjectMatrixTest() {
        // Only the size is set on the buffer; the default camera is built from width and height.
        frame.width = 640;
        frame.height = 480;
        view.x = 30.0f;
        view.y = -20.0f;
        view.z = 15.0f;
        // A turned object makes the order of the matrix products matter in the comparisons below.
        view.rotationZ = 30.0f;
        view.frame = &frame;
    }

    MediaGpu::Shared& gpu = MediaGpu::shared(); // before the frame, which needs the device
    std::vector<Call> log;
    Media::RenderBuffer frame;
    Effect::OutputView view;
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>(log);
    std::shared_ptr<FakeGroup> group = std::make_shared<FakeGroup>(log, -1);
};

TEST_F(RenderObjectMatrixTest, CameraBeforeGroupBeforeTheDefaultCamera) {
    const Matrix object = RenderObject::getObjectMatrix(view);
    const Matrix defaultCamera = RenderObject::makeDefaultCamera(view, 640.0f, 480.0f);
    struct Case {
        const char* name;
        bool camera;
        bool group;
        Matrix viewMatrix;
        Matrix viewProjection;
        Matrix space;
    };
    // Products read from left to right: object, then group world, then view and projection. A
    // camera replaces the group's projection but keeps its world matrix. The last column leaves
    // the object matrix out, and with neither control it first moves z back by the view's 15.
    const Case cases[] = {
        {"neither", false, false, object, defaultCamera,
         Matrix::translation(0.0f, 0.0f, -15.0f) * defaultCamera},
        {"camera", true, false, object, camera->projection, camera->projection},
        {"group", false, true, object * group->world, group->projection, group->world * group->projection},
        {"camera and group", true, true, object * group->world, camera->projection,
         group->world * camera->projection},
    };
    for (const Case& c : cases) {
        view.camera = c.camera ? Edit::Object::create(0, 0, 10) : nullptr;
        view.group = c.group ? Edit::Object::create(1, 0, 10) : nullptr;
        if (c.camera)
            view.camera->effects = {camera};
        if (c.group)
            view.group->effects = {group};
        // Exact equality is expected, so the code has to form its products in the same order as
        // the table.
        EXPECT_EQ(RenderObject::getViewMatrix(view), c.viewMatrix) << c.name;
        EXPECT_EQ(RenderObject::getViewProjection(view), c.viewProjection) << c.name;
        EXPECT_EQ(RenderObject::getTransformMatrix(view), c.viewMatrix * c.viewProjection) << c.name;
        EXPECT_EQ(RenderObject::getCameraMatrix(view), c.space) << c.name;
    }
}

TEST_F(RenderObjectMatrixTest, ControlsAreFoundOnlyOnTheFirstEffect) {
    view.camera = Edit::Object::create(0, 0, 10);
    view.group = Edit::Object::create(1, 0, 10);
    // Real controls sit in second place here, so a search through all effects would find them and
    // fail the test.
    view.camera->effects = {std::make_shared<RecordingEffect>("input", kInputVideo, log), camera};
    view.group->effects = {std::make_shared<RecordingEffect>("input", kInputVideo, log), group};
    EXPECT_EQ(RenderObject::findCamera(view), nullptr);
    EXPECT_EQ(RenderObject::findGroup(view), nullptr);
    // With neither control found, the result falls back to the default camera even though both
    // handles are set.
    EXPECT_EQ(RenderObject::getViewProjection(view), RenderObject::makeDefaultCamera(view, 640.0f, 480.0f));
}

TEST_F(RenderObjectMatrixTest, TheRotationMatrixTurnsDirectionsOnly) {
    // Scale, turn and centre are all set, so the test shows which of them reach the matrix.
    view.scaleX = 2.0f;
    view.rotationY = 45.0f;
    view.centerX = 12.0f;
    const Matrix rotation = RenderObject::getRotationMatrix(view);
    const Matrix object = RenderObject::getObjectMatrix(view);
    // The origin stays where it is, so the matrix carries no translation from position or centre.
    EXPECT_EQ(rotation.transform({0.0f, 0.0f, 0.0f, 1.0f}), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    // With w at 0 the object matrix's translation drops out. What remains must match, so any scale
    // in the object matrix belongs in this one too.
    for (const auto& direction : {std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {0.0f, 0.0f, -1.0f, 0.0f}}) {
        const auto turned = rotation.transform(direction);
        const auto expected = object.transform(direction);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(turned[i], expected[i], 1e-5f) << i;
    }
}

TEST_F(RenderObjectMatrixTest, ALightLooksFromItsOffsetAtTheCameraTarget) {
    camera->target = {10.0f, 20.0f, 30.0f};
    view.camera = Edit::Object::create(0, 0, 10);
    view.camera->effects = {camera};
    // The light stands at target plus offset: 30 - 100 puts it at z -70, 100 units from the
    // target.
    const Matrix light = RenderObject::getLightMatrix(view, {0.0f, 0.0f, -100.0f}, 200.0f, 1000.0f);
    struct Case {
        std::array<float, 4> point;
        std::array<float, 4> expected;
    };
    // The projection is parallel, as w stays 1. With size 200, a point 100 to the right lands at
    // 100 / (200 / 2) = 1, and one 100 down lands at -1. Depth starts at 0.5 at the light and adds
    // distance over range, so the target is at 0.5 + 100 / 1000 = 0.6.
    const Case cases[] = {
        {{10.0f, 20.0f, -70.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}}, // the light itself
        {{10.0f, 20.0f, 30.0f, 1.0f}, {0.0f, 0.0f, 0.6f, 1.0f}},  // the target, 100 away
        {{110.0f, 20.0f, 30.0f, 1.0f}, {1.0f, 0.0f, 0.6f, 1.0f}}, // half the size to the right
        {{10.0f, 120.0f, 30.0f, 1.0f}, {0.0f, -1.0f, 0.6f, 1.0f}},
    };
    for (const Case& c : cases) {
        const auto p = light.transform(c.point);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p[i], c.expected[i], 1e-5f) << c.point[0] << "," << c.point[1] << " " << i;
    }
}

TEST(RenderObjectSamples, FramesTileTheAudioTimeline) {
    struct Case {
        const char* name;
        int32_t videoRate, videoScale, audioRate;
        int32_t objectStart;
        int32_t firstFrame;
        int64_t firstStart;
        int64_t firstRelative;
        std::vector<uint32_t> counts;
    };
    // A frame starts at its exact sample position, rounded. At 30000/1001 and 48 kHz a frame lasts
    // 1601.6 samples, so the starts are 0, 1602, 3203, 4805, 6406 and 8008, and the counts are
    // their differences. In the halves case frame 1 starts at 1.5, rounded to 2, which puts frame
    // 0 at -2 relative to the object.
    const Case cases[] = {
        {"30000/1001 at 48 kHz", 30000, 1001, 48000, 0, 0, 0, 0, {1602, 1601, 1602, 1601, 1602}},
        {"30 fps at 48 kHz", 30, 1, 48000, 10, 12, 19200, 3200, {1600, 1600, 1600}},
        {"30 fps at 44.1 kHz", 30, 1, 44100, 0, 3, 4410, 4410, {1470, 1470}},
        {"halves round away from zero", 2, 1, 3, 1, 0, 0, -2, {2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
        scene->videoRate = c.videoRate;
        scene->videoScale = c.videoScale;
        scene->audioRate = c.audioRate;
        RenderObject render;
        render.scene = scene.get();
        // Set directly, because the sample range needs the object's start and no section.
        render.object = Edit::Object::create(0, c.objectStart, c.objectStart + 100);
        render.frame = c.firstFrame;
        const Render::FrameSampleRange first = Render::getFrameSampleRange(render);
        EXPECT_EQ(first.start, c.firstStart) << c.name;
        EXPECT_EQ(first.relativePosition, c.firstRelative) << c.name;
        int64_t next = first.start;
        std::vector<uint32_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            render.frame = c.firstFrame + static_cast<int32_t>(i);
            const Render::FrameSampleRange range = Render::getFrameSampleRange(render);
            // Each range must begin where the one before ended; rounding each count by itself
            // would let gaps or overlaps build up.
            EXPECT_EQ(range.start, next) << c.name << " frame " << render.frame;
            // The position in the object is a difference of two rounded starts. At frame 2 of the
            // halves case that is 3 - 2 = 1, while rounding 1.5 on its own would give 2.
            EXPECT_EQ(range.relativePosition - first.relativePosition, range.start - first.start) << c.name;
            EXPECT_EQ(range.sampleRate, uint32_t(c.audioRate)) << c.name;
            next = range.start + range.count;
            counts.push_back(range.count);
        }
        EXPECT_EQ(counts, c.counts) << c.name;
    }
}

} // namespace
