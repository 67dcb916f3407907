/*
 * Runs a script filter whose text is rewritten on disk for each case, and checks the anchors, the
 * debug output and the picture that come out of the run. The fixture puts one filter instance on
 * the focused object of a scene and points the render object at an anchor list. A test then passes
 * a script body to run(), which reloads the file, begins a new anchor frame and calls filterVideo.
 * The items left in the list are read with ofKind(), or turned into drag events that go back into
 * the same filter instance. The last test drives filterVideo itself, because it needs a real
 * picture and a recording output.
 */
#include "../effect/RegistryFixture.h"
#include "../media/MediaGpu.h"
#include "core/Text.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectService.h"
#include "media/RenderBuffer.h"
#include "render/AnchorList.h"
#include "render/RenderObject.h"
#include "render/ScriptEffect.h"
#include "script/ScriptPluginService.h"
#include "support/LogCapture.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;
using Anchor::AnchorItem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Answers yes for every file, so the scripts written by the fixture load without a question.
class TrustEveryFile : public ScriptFileTrust {
public:
    bool confirmFileTrust(const std::u16string&, const std::u16string&) override { return true; }

private:
    System::Provider<ScriptFileTrust> provider_{*this};
};

// Supplies the pane state from a field the fixture can write; SetUp gives it a frame of the
// scene's size.
class Pane : public Anchor::PaneStateSource {
public:
    Anchor::PaneState anchorPaneState() const override { return state; }
    Anchor::PaneState state;

private:
    System::Provider<Anchor::PaneStateSource> provider_{*this};
};

// Records what the run's end asks of the output: the object drawn, and the anchors drawn for it.
class RecordingOutput : public BuiltinEffect<RecordingOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    void outputVideo(Render::RenderObject&, Media::RenderBuffer&, Media::RenderBuffer*) override {
        ++outputs;
    }
    // Hands back the view stored in the render object, so the test decides through render.view
    // what the output reports.
    OutputView getOutputView(Render::RenderObject& render) override { return render.view; }
    void drawAnchor(Render::RenderObject&, int32_t width, int32_t height) override {
        anchorSizes.push_back({width, height});
    }
    int outputs = 0;
    std::vector<std::array<int32_t, 2>> anchorSizes;
};

// Default values that the expected results below are worked out from: the tracks hold 5, 6 and 7,
// and the array holds eight numbers, enough for four points of two. Every body is appended to this
// header, so the items stay the same across reloads.
constexpr const char* Header = "--track0:X,-1000,1000,5\n--track1:Y,-1000,1000,6\n--track2:Z,-1000,1000,7\n"
                               "--value@pts:Points,{10,20,30,40,50,60,70,80}\n";

// A script filter on the focused object of a scene, run for a frame rendered for editing. The body of
// the script changes by reloading its file.
class ScriptAnchorsTest : public TestSupport::RegistryFixture {
protected:
    // The order matters: the script file has to exist before the service is built, since its
    // callback registers the script effects, and the filter can be created only after that. The
    // object must carry the filter and have the scene's focus, otherwise no anchors are offered.
    void SetUp() override {
        RegistryFixture::SetUp();
        folder.writeFile(dataPath("Script/Anchors.anm2"), std::string(Header) + "obj.setanchor('pts', 1)\n");
        registry = std::make_unique<EffectService>([](EffectService& service) {
            service.setScriptClasses({{}, ScriptClass::of<ScriptFilter>(), {}, {}});
            service.registerScriptEffects();
        });
        effect = std::dynamic_pointer_cast<ScriptFilter>(registry->createEffect(u"Anchors"));
        ASSERT_NE(effect, nullptr);
        scene->reserveLayer(0);
        object->effects = {effect};
        scene->focusObject = object;
        pane.state.frame = {0, 0, scene->width, scene->height};
        render.scene = scene.get();
        render.anchors = &list;
        render.setObject(object);
    }

    // Runs the script with that body; what it printed.
    std::vector<std::string> run(const std::string& body) {
        folder.writeFile(dataPath("Script/Anchors.anm2"), std::string(Header) + body + "\n");
        // Registering again makes the existing filter instance take the new text; the instance
        // itself is not created anew.
        registry->registerScriptEffects();
        // Cleared after the reload, so that the lines checked below come from this run alone.
        log.clear();
        // Starts the list afresh, so the items of an earlier row are not counted with those of
        // this one.
        list.beginFrame(*scene);
        render.setObject(object);
        EXPECT_EQ(effect->filterVideo(render, nullptr), nullptr);
        EXPECT_TRUE(log.of(System::Log::Type::Warn).empty()) << body;
        std::vector<std::string> printed;
        for (const auto& line : log.lines()) {
            if (line.type == &System::Log::Type::Script)
                printed.push_back(line.message);
        }
        return printed;
    }

    // Collects items in list order as borrowed pointers; the list still owns them, so use them
    // before the next run() replaces its contents.
    std::vector<const AnchorItem*> ofKind(int32_t kind) const {
        std::vector<const AnchorItem*> found;
        for (const auto& item : list.items())
            if (item->kind == kind)
                found.push_back(item.get());
        return found;
    }

    // Drags point `index` by the pixels (dx, dy) from where the run offered it.
    bool drag(int32_t index, int32_t dx, int32_t dy) {
        for (const AnchorItem* item : ofKind(Anchor::kKindPointMedium)) {
            if (item->id != index)
                continue;
            // The event is built from the item the run offered, then given the offset, and goes
            // straight to the filter without a window in between. The result tells whether the
            // filter took it.
            auto record = Anchor::AnchorEventRecord::fromItem(*item, list, Anchor::AnchorEventRecord::kDrag);
            record.offset = {dx, dy};
            return effect->anchorEvent(record);
        }
        // An index that was not offered fails the test here, so it can't be mistaken for a drag
        // the filter refused.
        ADD_FAILURE() << "no point " << index;
        return false;
    }

    // Members are destroyed in reverse order, so the log, the languages, the trust answer and the
    // pane outlast the registry and the filter that are declared after them.
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService languages;
    TrustEveryFile trust;
    Pane pane;
    std::unique_ptr<EffectService> registry;
    std::shared_ptr<ScriptFilter> effect;
    std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    Edit::ObjectHandle object = Edit::Object::create(0, 0, 100);
    Anchor::AnchorList list;
    Render::RenderObject render;
};

TEST_F(ScriptAnchorsTest, NamedListsOfferTheirPointsAndEveryListDrawsItsLines) {
    using Point = std::array<float, 3>;
    using Anchor::MarkerColor;
    // What is compared of a drawn line: its colour and its marker style. The defaulted comparison
    // lets whole vectors be checked at once.
    struct Line {
        std::array<float, 4> colour;
        MarkerColor style;
        bool operator==(const Line&) const = default;
    };
    const std::array<float, 4> white{1, 1, 1, 1}, red{1, 0, 0, 1}, none{};
    constexpr uint32_t Plane = Anchor::kFlagScriptPoint2D | Anchor::kFlagProjected;
    constexpr uint32_t Space = Anchor::kFlagScriptPoint3D | Anchor::kFlagProjected;
    const struct {
        const char* body;
        const char* result;
        std::vector<Point> points;
        uint32_t flags;             // of every point, besides the set
        std::vector<uint32_t> sets; // the set of each point
        const char* target;
        // Points times numbers per point, whatever the array holds now: five points of two give 10
        // although the array has 8 numbers, and two 'xyz' points give 6.
        int32_t length;
        // One entry for each line: 'loop' over two points gives two, there and back, and 'star'
        // over five points gives five. A row without a line option expects none.
        std::vector<Line> lines;
    } rows[] = {
        {"debug_print(obj.setanchor('pts', 2, 'line'))",
         "2",
         {{10, 20, 0}, {30, 40, 0}},
         Plane,
         {0, 0},
         "pts",
         4,
         {{white, MarkerColor::None}}},
        {"debug_print(obj.setanchor('pts', 2, 'xyz', 'loop', 'color', 0xff0000))",
         "2",
         {{10, 20, 30}, {40, 50, 60}},
         Space,
         {0, 0},
         "pts",
         6,
         {{red, MarkerColor::None}, {red, MarkerColor::None}}},
        // Two sets: the first half in, the second half out, each with its own lines.
        {"debug_print(obj.setanchor('pts', 4, 'inout', 'line'))",
         "4",
         {{10, 20, 0}, {30, 40, 0}, {50, 60, 0}, {70, 80, 0}},
         Plane,
         {1, 1, 2, 2},
         "pts",
         8,
         {{none, MarkerColor::AnchorIn}, {none, MarkerColor::AnchorOut}}},
        // A point beyond the numbers lies at zero; every point has its line to the origin.
        {"debug_print(obj.setanchor('pts', 5, 'star'))",
         "5",
         {{10, 20, 0}, {30, 40, 0}, {50, 60, 0}, {70, 80, 0}, {0, 0, 0}},
         Plane,
         {0, 0, 0, 0, 0},
         "pts",
         10,
         std::vector<Line>(5, {white, MarkerColor::None})},
        {"debug_print(obj.setanchor('missing', 1))", "1", {{0, 0, 0}}, Plane, {0}, "missing", 2, {}},
        // The tracks hold one value each: one point.
        {"debug_print(obj.setanchor('track', 0, 'xyz'))", "1", {{5, 6, 7}}, Space, {0}, "track", 3, {}},
        // A table draws lines only: from 0 to 1, and from the last to the origin.
        {"debug_print(obj.setanchor({1, 2, 3, 4}, 2, 'arm'))",
         "2",
         {},
         0,
         {},
         "",
         0,
         {{white, MarkerColor::None}, {white, MarkerColor::None}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_THAT(run(row.body), ElementsAre(row.result));
        const auto points = ofKind(Anchor::kKindPointMedium);
        // Has to stop the test on a mismatch, because the loop indexes the row's points and sets
        // by the same i.
        ASSERT_EQ(points.size(), row.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const AnchorItem& point = *points[i];
            EXPECT_EQ(point.id, int32_t(i));
            // The set number is or-ed into the flags: 0 without 'inout', 1 for the in half and 2
            // for the out half.
            EXPECT_EQ(point.flags, row.flags | row.sets[i]);
            EXPECT_EQ(point.effect, effect);
            EXPECT_EQ(point.object, object);
            EXPECT_EQ((Point{point.currentPoint[0], point.currentPoint[1], point.currentPoint[2]}),
                      row.points[i]);
            EXPECT_EQ(point.targetName, row.target);
            EXPECT_EQ(point.arrayLength, row.length);
        }
        std::vector<Line> lines;
        for (const AnchorItem* line : ofKind(Anchor::kKindPath)) {
            // Each line is a path item of its own with two ends, not one path through all points.
            EXPECT_EQ(line->points.size(), 2u);
            // Two different fields despite the spelling: colour holds the four components, color
            // the marker style.
            lines.push_back({line->colour, line->color});
        }
        EXPECT_EQ(lines, row.lines);
    }
}

// Each row breaks one condition for offering anchors and expects an empty list, while the script
// still gets its count of 3. The last case differs: a filter missing from the object's effects
// returns no value at all.
TEST_F(ScriptAnchorsTest, OnlyTheEditedObjectGetsAnchors) {
    const struct {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"another object has the focus", [&] { scene->focusObject = Edit::Object::create(0, 200, 300); }},
        {"the effect is locked", [&] { effect->locked = true; }},
        {"the layer is locked", [&] { scene->reserveLayer(0).layer->lock = true; }},
        {"the frame is not rendered for editing", [&] { render.anchors = nullptr; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Everything is put back first, so that a row fails its one condition only and not one
        // left over from the row before.
        scene->focusObject = object;
        effect->locked = false;
        scene->reserveLayer(0).layer->lock = false;
        render.anchors = &list;
        row.change();
        // The count comes back all the same.
        EXPECT_THAT(run("debug_print(obj.setanchor('pts', 3, 'line'))"), ElementsAre("3"));
        EXPECT_TRUE(list.items().empty());
    }
    // Undoes the last row's change, so that the missing effect is the only reason left for an
    // empty list.
    render.anchors = &list;
    scene->focusObject = object;
    effect->locked = false;
    scene->reserveLayer(0).layer->lock = false;
    // An effect that is none of the object's offers nothing and gives no count.
    object->effects = {std::make_shared<RecordingOutput>()};
    // select('#', ...) counts the returned values, which tells no result apart from a returned
    // nil.
    EXPECT_THAT(run("debug_print(select('#', obj.setanchor('pts', 3, 'line')))"), ElementsAre("0"));
    EXPECT_TRUE(list.items().empty());
}

// Each row sets the array, runs the script to get the points offered, then drags one of them by
// (20, -10) and reads the array back.
TEST_F(ScriptAnchorsTest, DraggingAPointMovesItsNumbersInTheArray) {
    const std::vector<float> eight{10, 20, 30, 40, 50, 60, 70, 80};
    const struct {
        const char* body;
        std::vector<float> before;
        int32_t point;
        std::vector<float> after;
    } rows[] = {
        {"obj.setanchor('pts', 4)", eight, 1, {10, 20, 50, 30, 50, 60, 70, 80}},
        // Three per point: z stays, since a drag moves across the screen.
        {"obj.setanchor('pts', 2, 'xyz')", {10, 20, 0, 40, 50, 0}, 1, {10, 20, 0, 60, 40, 0}},
        // The array is brought to the length the points need, padded with zeros.
        {"obj.setanchor('pts', 5)", eight, 4, {10, 20, 30, 40, 50, 60, 70, 80, 20, -10}},
        // Fewer points than numbers: the numbers beyond them are cut.
        {"obj.setanchor('pts', 2)", eight, 0, {30, 10, 30, 40}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        // Set before the run, because the points are offered from these numbers; it also wipes out
        // what the previous row's drag left.
        effect->setParamArray("pts", row.before);
        run(row.body);
        // In the first row point 1 owns the numbers at index 2 and 3, so 30, 40 become 50, 30.
        // With 'xyz' it owns index 3 to 5, and 40, 50, 0 become 60, 40, 0.
        EXPECT_TRUE(drag(row.point, 20, -10));
        EXPECT_THAT(effect->getParamArray("pts"), ElementsAreArray(row.after));
    }
}

// With 'track' the points come from the track values, one for each point in time, so dragging one
// must change the x and y tracks at that place and leave the rest.
TEST_F(ScriptAnchorsTest, DraggingATrackPointMovesTheTracksAtItsSectionOnly) {
    // One section mark splits the object in two, which gives three track points: start, section
    // and end.
    object->sections = {50};
    for (int d = 0; d < 3; ++d) {
        EffectItemNumber& track = *effect->getTrackItem(d);
        // Makes room for the three values before they are stored. Track d then holds 100 * d + 10
        // * p at point p, so each value shows where it came from: 120 is track 1, point 2.
        track.values.assign(3, 0);
        for (int32_t p = 0; p < 3; ++p)
            track.storeValue(100.0 * d + 10.0 * p, p);
    }
    EXPECT_THAT(run("debug_print(obj.setanchor('track', 0))"), ElementsAre("3"));
    const auto points = ofKind(Anchor::kKindPointMedium);
    ASSERT_EQ(points.size(), 3u);
    // x is 0 + 10 and y is 100 + 10. z stays 0, although track 2 holds 210 there, because the call
    // did not ask for 'xyz'.
    EXPECT_EQ(points[1]->currentPoint, (Anchor::Point4{10, 110, 0, 1}));
    EXPECT_TRUE(drag(1, 20, -10));
    // Only the middle of the first two tracks differs from what was stored: 10 + 20 = 30 and 110 -
    // 10 = 100.
    const std::vector<double> moved[] = {{0, 30, 20}, {100, 100, 120}, {200, 210, 220}};
    for (int d = 0; d < 3; ++d) {
        const EffectItemNumber& track = *effect->getTrackItem(d);
        for (int32_t p = 0; p < 3; ++p)
            EXPECT_NEAR(track.valueAt(p), moved[d][p], 0.05) << "track" << d << " point " << p;
    }
    // A press changes nothing and is not taken.
    auto press = Anchor::AnchorEventRecord::fromItem(*points[1], list, Anchor::AnchorEventRecord::kPress);
    EXPECT_FALSE(effect->anchorEvent(press));
}

// Whether the picture comes back follows the draw state at the end of the script, not whether
// something was drawn. obj.draw() sets the state, and the 'draw_state' option can override it in
// both directions, as the last two rows show.
TEST_F(ScriptAnchorsTest, AScriptThatDrewTheObjectLeavesNoPictureAndDrawsTheOutputAnchors) {
    MediaGpu::shared();
    auto output = std::make_shared<RecordingOutput>();
    // Two outputs stand before the script and the counters checked are those of the second, the
    // one nearest to the script; drawing through the first would leave them at zero.
    object->effects = {std::make_shared<RecordingOutput>(), output, effect};
    render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
    const struct {
        const char* body;
        bool picture; // the run gives the picture back
        int outputs;
    } rows[] = {
        {"", true, 0},
        {"obj.draw()", false, 1},
        {"obj.draw() obj.setoption('draw_state', false)", true, 1},
        {"obj.setoption('draw_state', true)", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        // Done here and not through run(), which passes no picture and expects none back.
        folder.writeFile(dataPath("Script/Anchors.anm2"), std::string(Header) + row.body + "\n");
        registry->registerScriptEffects();
        output->outputs = 0;
        output->anchorSizes.clear();
        // The state outlives a run in the render object, so it is cleared for each row along with
        // the counters.
        render.drawn = false;
        render.view.frame = nullptr;
        auto image = std::make_unique<Media::RenderBuffer>();
        image->width = 40;
        image->height = 20;
        auto frame = std::make_unique<Media::RenderBuffer>();
        // The view only borrows the frame, which the local pointer owns; the pointer is cleared at
        // the end of the row, before the frame is freed.
        render.view.frame = frame.get();
        const Media::RenderBufferPtr result = effect->filterVideo(render, std::move(image));
        EXPECT_EQ(result != nullptr, row.picture);
        EXPECT_EQ(render.drawn, !row.picture);
        EXPECT_EQ(output->outputs, row.outputs);
        using Sizes = std::vector<std::array<int32_t, 2>>;
        // The output's anchors are drawn once, with the size of the picture passed in, exactly in
        // the rows that keep the picture back. The last row expects them even though the output
        // drew nothing.
        EXPECT_EQ(output->anchorSizes, (row.picture ? Sizes{} : Sizes{{40, 20}}));
        render.view.frame = nullptr;
    }
}

} // namespace
