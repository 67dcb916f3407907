/*
 * Renders small scenes and checks what scene change scripts and camera scripts do to the picture
 * and to the log. The fixture starts the services and then the worker, and each test builds its
 * scene from objects placed on layers. A script effect is made from its source text and goes into
 * the effect list of such an object, so it runs when a frame in that object's range is rendered.
 * The returned pixels are compared by column, while script prints and warnings are read back from
 * the log. That log gathers lines across renders, so tests that loop over rows clear it before
 * each render.
 */
#include "../objects/ObjectSceneFixture.h"
#include "../render/SolidInput.h"
#include "objects/CameraControl.h"
#include "objects/CameraScript.h"
#include "objects/OutputEffects.h"
#include "objects/SceneChangeScript.h"
#include "script/ScriptPluginService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Width and height of the scene as well as of the returned frame, so a pixel is found at y * W +
// x. The expected columns in the tests are worked out from a width of 64, with the centre between
// columns 31 and 32.
constexpr int32_t W = 64;
constexpr int32_t H = 48;
const Pixel red{1, 0, 0, 1};
const Pixel green{0, 1, 0, 1};
const Pixel blue{0, 0, 1, 1};
// Expected where no object covers the frame: transparent, not opaque black.
const Pixel empty{0, 0, 0, 0};

// A script effect as discovery makes it from a file section, run with the default language.
template <typename T> std::shared_ptr<T> script(const char16_t* name, const std::string& text) {
    auto effect = std::make_shared<T>(name);
    effect->createCommonResource();
    effect->setScript({name, text}, u"", nullptr, nullptr);
    return effect;
}

class SceneScriptsTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        // The scene gets its size before the worker starts. TearDown goes the other way round: the
        // worker stops first, while the services it may use are still there.
        startServices();
        scene().width = W;
        scene().height = H;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // Both start and end belong to the object's range: 100 to 103 is four frames. The effects and
    // the control flag are set on the object already in the scene, so updateLayerObjects comes
    // last, when the object is complete.
    std::shared_ptr<Edit::Object> place(int32_t layer, int32_t start, int32_t end, Edit::EffectList effects,
                                        bool control = false) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, start, end);
        object->effects = std::move(effects);
        object->isControl = control;
        scene().updateLayerObjects();
        return object;
    }
    // A picture of the frame's size in one colour, in the columns [first, last).
    void solid(int32_t layer, int32_t start, int32_t end, Pixel color, uint32_t first = 0,
               uint32_t last = W) {
        auto input = std::make_shared<TestSupport::SolidInput>();
        input->color = color;
        input->first = first;
        input->last = last;
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        // The input comes first in the list because it makes the picture that the output then
        // draws.
        place(layer, start, end, {input, output});
    }

    // Picks the script prints by the address of their log type, not by its text, and keeps them in
    // log order.
    std::vector<std::string> printed() const {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::Script)
                lines.push_back(line.message);
        return lines;
    }
    std::vector<std::string> warnings() const {
        // Lines starting with "Setting::" are dropped, so that a test can demand an empty list or
        // exactly one warning of its own.
        std::vector<std::string> lines = log.of(System::Log::Type::Warn);
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Setting::"); });
        return lines;
    }

    // As a member it exists before SetUp and until after TearDown, so it outlasts the worker
    // started and stopped there.
    Plugin::ScriptPluginService languages;
};

// Compares one row with the colour expected for each column. It returns after the first mismatch
// so that a wrong picture gives one message instead of 64. The check sees any failure of the
// running test, so after an earlier one only column 0 is compared. The size assertion guards the
// indexing and leaves just this function, not the calling test.
void expectRow(const std::vector<Pixel>& frame, int32_t y, const std::function<Pixel(int32_t)>& expected) {
    ASSERT_EQ(frame.size(), size_t(W * H));
    for (int32_t x = 0; x < W; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        MediaGpu::expectPixel(frame[size_t(y * W + x)], expected(x), 0.01f);
        if (testing::Test::HasFailure())
            return;
    }
}

// The old picture keeps the left part of the frame that the progress has not reached yet: a quad of the
// frame's height from its left edge, textured with the same part of the old picture.
const std::string kWipe = R"(
local p = obj.getvalue("scenechange")
debug_print(string.format("progress %.3f", p))
local x = -obj.w / 2 + obj.w * (1 - p)
local u = obj.w * (1 - p)
obj.drawpoly(-obj.w / 2, -obj.h / 2, 0, x, -obj.h / 2, 0, x, obj.h / 2, 0, -obj.w / 2, obj.h / 2, 0,
             0, 0, u, 0, u, obj.h, 0, obj.h)
)";

// Red until frame 99 below blue from frame 100, the scene change over frames 100 to 103: progress 0.25,
// 0.5, 0.75 at frames 100, 101, 102.
TEST_F(SceneScriptsTest, TheScriptDrawsBothScenesAtItsProgress) {
    solid(0, 0, 99, red);
    solid(1, 100, 199, blue);
    place(2, 100, 103, {script<SceneChangeScript>(u"Wipe", kWipe)});
    const struct {
        int32_t frame;
        int32_t oldColumns;
        const char* printed;
    } rows[] = {{100, 48, "progress 0.250"}, {101, 32, "progress 0.500"}, {102, 16, "progress 0.750"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frame);
        log.clear();
        const std::vector<Pixel> frame = render(row.frame);
        // The top, middle and bottom rows (0, 24 and 47) together show that the quad spans the
        // full height.
        for (int32_t y : {0, H / 2, H - 1})
            expectRow(frame, y, [&](int32_t x) { return x < row.oldColumns ? red : blue; });
        // Exactly one line may match, so the script has to run once per rendered frame, no more.
        EXPECT_THAT(printed(), ElementsAre(HasSubstr(row.printed)));
        EXPECT_THAT(warnings(), IsEmpty());
    }
}

// A failing script is logged; what it drew before the error stays, and nothing of the old picture
// reaches the frame otherwise.
TEST_F(SceneScriptsTest, AFailingScriptKeepsWhatItDrewAndLogs) {
    solid(0, 0, 99, red);
    solid(1, 100, 199, blue);
    // All rows render frame 101, at progress 0.5. The wipe then covers 64 * 0.5 = 32 columns
    // before the error is raised; the other two scripts draw nothing, so the new scene fills the
    // row.
    const struct {
        const char* name;
        std::string text;
        int32_t oldColumns;
        bool fails;
    } rows[] = {
        {"fails at once", "error(\"boom\")", 0, true},
        {"fails after drawing", kWipe + "error(\"boom\")", 32, true},
        {"draws nothing", "local p = obj.getvalue(\"scenechange\")", 0, false},
    };
    std::shared_ptr<Edit::Object> change;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's object holds the same frames of layer 2, so it has to go before the
        // next one is placed.
        if (change)
            Edit::LayerObjectManager::removeObject(scene().getLayer(2), Edit::ObjectHandle(change));
        change = place(2, 100, 103, {script<SceneChangeScript>(u"Fail", row.text)});
        log.clear();
        const std::vector<Pixel> frame = render(101);
        expectRow(frame, H / 2, [&](int32_t x) { return x < row.oldColumns ? red : blue; });
        if (row.fails)
            EXPECT_THAT(
                warnings(),
                ElementsAre(AllOf(HasSubstr("Effect::SceneChangeScript::controlVideo: script exception: "),
                                  HasSubstr("boom"))));
        else
            EXPECT_THAT(warnings(), IsEmpty());
    }
}

// A scene change script draws into its draw target with its own drawing: the old picture drawn into the
// temporary buffer and brought back as the object's picture covers the frame.
TEST_F(SceneScriptsTest, ASceneChangeDrawsIntoItsDrawTarget) {
    solid(0, 0, 99, red);
    solid(1, 100, 199, blue);
    place(2, 100, 103,
          {script<SceneChangeScript>(u"Target",
                                     "obj.setoption('drawtarget', 'tempbuffer', obj.w, obj.h) obj.draw() "
                                     "obj.setoption('drawtarget', 'framebuffer') "
                                     "obj.copybuffer('obj', 'tmp') obj.draw()")});
    const std::vector<Pixel> frame = render(101);
    // The script never reads its progress, so red covers all columns even at the halfway frame,
    // where the wipe would leave half of them blue.
    expectRow(frame, H / 2, [](int32_t) { return red; });
    EXPECT_THAT(warnings(), IsEmpty());
}

// A camera with a camera script on layer 0 over a green band in the columns 20 to 29 on layer 1: the
// default camera shows the band where it lies.
TEST_F(SceneScriptsTest, CameraScriptsMoveTheCameraTheObjectsAreSeenThrough) {
    solid(1, 0, 100, green, 20, 30);
    const std::string move = "local c = obj.getoption(\"camera_param\")\n";
    const std::string set = "\nobj.setoption(\"camera_param\", c)\n";
    // The default eye is 1024 from the picture's plane with a focal length of 1024, so the scale
    // is 1. Doubling the length doubles distances from the centre at 32: edges 20 and 30 go to 32
    // - 24 = 8 and 32 - 4 = 28. Turning the view by 180 degrees, or negating the up vector, takes
    // column x to 63 - x, so 20 to 29 become 34 to 43.
    const struct {
        const char* name;
        std::string text;
        std::vector<int32_t> greenColumns;
        std::vector<int32_t> emptyColumns;
        bool fails;
    } rows[] = {
        {"read and written back", move + set, {20, 25, 29}, {19, 30, 40}, false},
        {"eye and target 10 to the left",
         move + "c.x = c.x - 10 c.tx = c.tx - 10" + set,
         {30, 35, 39},
         {25, 29, 40},
         false},
        {"twice the focal length", move + "c.d = c.d * 2" + set, {10, 20, 26}, {5, 30, 40}, false},
        {"turned half round", move + "c.rz = 180" + set, {34, 38, 43}, {25, 33, 44}, false},
        {"upside down", move + "c.uy = -c.uy" + set, {34, 38, 43}, {25, 33, 44}, false},
        {"a failing script leaves the camera", "error(\"boom\")", {20, 25, 29}, {19, 30, 40}, true},
    };
    std::shared_ptr<Edit::Object> camera;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (camera)
            Edit::LayerObjectManager::removeObject(scene().getLayer(0), Edit::ObjectHandle(camera));
        auto control = std::make_shared<CameraControl>();
        control->initializeItems();
        control->createCommonResource();
        // The camera control stands before the script in the list, so the script finds its
        // parameters to read and change.
        camera = place(0, 0, 100, {control, script<CameraScript>(u"Cam", row.text)}, true);
        log.clear();
        const std::vector<Pixel> frame = render(0);
        for (int32_t x : row.greenColumns)
            MediaGpu::expectPixel(frame[size_t(H / 2 * W + x)], green, 0.01f);
        for (int32_t x : row.emptyColumns)
            MediaGpu::expectPixel(frame[size_t(H / 2 * W + x)], empty, 0.01f);
        if (row.fails)
            EXPECT_THAT(warnings(), ElementsAre(AllOf(
                                        HasSubstr("Effect::CameraScript::preInputVideo: script exception: "),
                                        HasSubstr("boom"))));
        else
            EXPECT_THAT(warnings(), IsEmpty());
    }
}

// The parameters a camera script reads, and that a table without some keys puts them to 0.
TEST_F(SceneScriptsTest, CameraParametersAsTheScriptSeesThem) {
    // Adding 0 to the up vector turns a negative zero into a plain one, which "%g" would otherwise
    // print as "-0". The second call to show reads the parameters back after the write, so it
    // prints what was stored rather than the table passed in.
    const std::string print = R"(
local function show(c)
  debug_print(string.format("%g %g %g %g %g %g %g %g %g %g %g", c.x, c.y, c.z, c.d, c.tx, c.ty, c.tz,
                            c.rz, c.ux + 0, c.uy + 0, c.uz + 0))
end
show(obj.getoption("camera_param"))
obj.setoption("camera_param", {z = -700, ty = 5, uz = 1})
show(obj.getoption("camera_param"))
)";
    auto control = std::make_shared<CameraControl>();
    control->initializeItems();
    control->createCommonResource();
    // Two distinct values show where each item ends up: 3 is printed first as c.x, while 15 comes
    // eighth as c.rz. The target stays at 0, so moving the eye by its item does not take the
    // target along.
    control->x.storeValue(3, 0);
    control->tilt.storeValue(15, 0);
    place(0, 0, 100, {control, script<CameraScript>(u"Show", print)}, true);
    render(0);
    EXPECT_THAT(printed(), ElementsAre(HasSubstr("3 0 -1024 1024 0 0 0 15 0 -1 0"),
                                       HasSubstr("0 0 -700 0 0 5 0 0 0 0 1")));
    EXPECT_THAT(warnings(), IsEmpty());
}

} // namespace
