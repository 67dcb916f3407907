/*
 * Runs a text object and a figure object directly, without a player, and checks the pictures and
 * calls that come out. The fixture brings up settings, Direct2D, a test font and the figure list
 * in that order, then hands each test a render context built by contextAt. A test sets the
 * object's items, calls inputVideo with that context, and looks at the returned picture, at the
 * centre written back into the context, or at the pieces a recording output received. The last
 * tests send file and edit events to the figure instead, and check the state it is left in.
 */
#include "../media/MediaGpu.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementLookup.h"
#include "effect/SectionPosition.h"
#include "media/Direct2DService.h"
#include "media/Figure.h"
#include "media/FontManager.h"
#include "media/RenderBuffer.h"
#include "media/ResourceHolder.h"
#include "objects/FigureLoad.h"
#include "objects/TextInput.h"
#include "render/RenderObject.h"
#include "support/TempFolder.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// Components run red, green, blue, alpha as floats from 0 to 1, so kNone is a fully transparent
// pixel and kGreen an opaque one.
const Pixel kNone{0, 0, 0, 0};
const Pixel kGreen{0, 1, 0, 1};
// About five steps of an 8-bit channel (0.02 x 255 = 5.1), so a pixel that is only half covered
// still fails.
constexpr float kTolerance = 0.02f;

// The menus' fonts and figures: the test font and the holder's figures.
class MenuLists : public ResourceLists {
public:
    // The font and figure lists belong to the item classes, not to one item, so they outlive a
    // test. The constructor body runs after provider_ has registered this object, so a list built
    // from then on comes from here.
    explicit MenuLists(std::vector<std::u16string> figures) : figures_(std::move(figures)) { reset(); }
    // Drops the lists again while provider_ is still registered, since members are destroyed after
    // this body. Names from this test therefore do not reach the next one.
    ~MenuLists() override { reset(); }
    std::vector<std::u16string> fontNames() const override { return {u"Zelto Test"}; }
    std::vector<std::u16string> figureNames() const override { return figures_; }
    std::vector<std::u16string> transitionNames() const override { return {}; }

private:
    static void reset() {
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
    }
    std::vector<std::u16string> figures_;
    // Declared last so that it is destroyed first: the registration ends before figures_ goes
    // away.
    System::Provider<ResourceLists> provider_{*this};
};

// Stands in for the dialogs, so that an error becomes an entry in a list a test can compare
// instead of a window. A relink question is answered yes at once.
class PostedErrors : public Edit::EditDialogs {
public:
    void postError(const std::u16string& text) override { posted.push_back(text); }
    bool confirmRelink(const std::u16string&) override { return true; }
    std::vector<std::u16string> posted;

private:
    // Registered for as long as the object lives, so a test must create it before the call whose
    // errors it wants to see.
    System::Provider<Edit::EditDialogs> provider_{*this};
};

// Data folders, the drawing services, the test fonts and the figure list.
class InputObjectsTest : public MediaGpu::Test {
protected:
    // The order matters: the style file and the folder variables are in place before
    // SettingService is created, and the figure holder exists before its names are copied into the
    // menu lists.
    void SetUp() override {
        MediaGpu::Test::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        // Text objects that name no font of their own get the one test font, which keeps the glyph
        // measurements in the tests fixed.
        Setting::DefaultFamily = u"Zelto Test";
        direct2d.emplace();
        fonts = Media::FontManager::registerFont(
            Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
        holder = std::make_unique<Resource::ResourceHolder>();
        lists.emplace(holder->figures->names());
        scene.width = 640;
        scene.height = 360;
    }

    void TearDown() override {
        // Undoes SetUp in reverse, so that each service goes while those created before it are
        // still there. The base class comes last because it was set up first.
        lists.reset();
        holder.reset();
        fonts.reset();
        direct2d.reset();
        settings.reset();
        MediaGpu::Test::TearDown();
    }

    // The context of an object from frame 0 to 10 at `frame`.
    Render::RenderObject contextAt(int32_t frame) const {
        // Gives just the fields a lone object needs. Tests that draw through an output add the
        // object, the object list and the frame themselves.
        Render::RenderObject render;
        // A borrowed pointer into the fixture, so the context must not outlive the test.
        render.scene = &scene;
        render.objectFrames = {0, 10, {}};
        render.frame = frame;
        render.time = frame;
        // Derived from the range and frame set above, so a test that moves an item over time gets
        // its place between the values from here. Frame 5 of 0 to 10 lies halfway.
        getSectionPosition(render.section, render.objectFrames, frame, frame);
        return render;
    }

    static std::vector<Pixel> pixels(Media::RenderBuffer& buffer) { return MediaGpu::read(buffer); }

    static void expectAt(const std::vector<Pixel>& pixels, uint32_t width, uint32_t x, uint32_t y,
                         const Pixel& expected) {
        // Adds the coordinates to a failure message, as the pixel comparison itself does not know
        // them.
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        // The pixels lie row by row without gaps, so width must be the picture's own: in a picture
        // 10 wide, (5, 8) is element 85.
        MediaGpu::expectPixel(pixels[y * width + x], expected, kTolerance);
    }

    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    std::optional<Media::Direct2DService> direct2d;
    std::unique_ptr<Media::FontManager> fonts;
    std::unique_ptr<Resource::ResourceHolder> holder;
    std::optional<MenuLists> lists;
    Edit::Scene scene{0, 0};
};

// Size 10 on the test font: "A" is a box 1 px inside its 10 px advance, 8 px tall, in a 10 × 10 picture.
TEST_F(InputObjectsTest, TheAlignmentPutsItsPointOfTheTextAtThePosition) {
    // Alignments 0 to 8 read as a 3 x 3 grid, column first: column = alignment % 3, row =
    // alignment / 3. The centre is (column - 1) x width / 2 and (row - 1) x height / 2. Alignment
    // 8 on a 200 x 50 text gives (100, 25), alignment 1 on 20 x 10 gives (0, -5). The value 15
    // lies outside the grid and is expected to act like 0.
    struct Case {
        int32_t alignment;
        float size;
        std::u16string text;
        uint32_t width, height;
        float centerX, centerY;
    };
    const Case cases[] = {
        {0, 10, u"A", 10, 10, -5, -5},      {4, 10, u"A", 10, 10, 0, 0},   {8, 10, u"AA", 20, 10, 10, 5},
        {8, 50, u"AAAA", 200, 50, 100, 25}, {1, 10, u"AA", 20, 10, 0, -5}, {15, 10, u"A", 10, 10, -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        TextInput input;
        // The second argument is the index of the value, and an item that does not move has only
        // index 0.
        input.size.storeValue(c.size, 0);
        input.alignment.value = c.alignment;
        input.text.text = c.text;
        Render::RenderObject render = contextAt(0);
        const Media::RenderBufferPtr picture = input.inputVideo(render);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        // inputVideo reports the alignment through the context and not in the picture, whose size
        // is the same for all alignments.
        EXPECT_FLOAT_EQ(render.view.centerX, c.centerX);
        EXPECT_FLOAT_EQ(render.view.centerY, c.centerY);
    }
}

TEST_F(InputObjectsTest, TextIsDrawnInItsColourAndNothingForNoText) {
    TextInput input;
    input.size.storeValue(10, 0);
    // Green is left at its default, and the probes below rely on that being full.
    input.color.red = input.color.blue = 0;
    input.text.text = u"A";
    Render::RenderObject render = contextAt(0);
    const Media::RenderBufferPtr picture = input.inputVideo(render);
    ASSERT_TRUE(picture);
    const auto drawn = pixels(*picture);
    // Pairs of neighbours around the edges of the box: columns 1 to 8 are inside and 0 and 9
    // outside, row 0 is inside and row 8 is the first one below it.
    const std::pair<std::pair<uint32_t, uint32_t>, Pixel> probes[] = {{{0, 4}, kNone},  {{1, 4}, kGreen},
                                                                      {{8, 4}, kGreen}, {{9, 4}, kNone},
                                                                      {{5, 0}, kGreen}, {{5, 8}, kNone}};
    for (const auto& [point, expected] : probes)
        expectAt(drawn, 10, point.first, point.second, expected);
    input.text.text.clear();
    EXPECT_FALSE(input.inputVideo(render));
    // A part that writes nothing leaves nothing to draw.
    input.text.text = u"<?x = 1?>";
    // The text is not empty here, so the decision to draw nothing has to be taken on what the
    // script part leaves, not on what was typed.
    EXPECT_FALSE(input.inputVideo(render));
}

TEST_F(InputObjectsTest, FigureSizeAndAspectGiveThePictureSize) {
    // A positive aspect takes its percentage off the width, a negative one off the height: 100 at
    // 50 gives 50 x 100, at -50 it gives 100 x 50. At 100 the width is 0 and there is no picture.
    struct Case {
        const char* name;
        std::vector<double> size; // two values move linearly over the object
        double aspect;
        int32_t frame;
        uint32_t width, height; // 0: no picture
    };
    // Moving sizes are worked out first and rounded afterwards. From 10 to 11 at frame 2 of 10 is
    // 10.2, which rounds up to 11. From 0 to 1 at frame 5 is 0.5, and that gives no picture
    // instead of rounding up to 1.
    const Case cases[] = {
        {"aspect 50 narrows", {100}, 50, 0, 50, 100},
        {"aspect -50 lowers", {100}, -50, 0, 100, 50},
        {"aspect 100 leaves nothing", {100}, 100, 0, 0, 0},
        {"size 0.5 while moving from 0 to 1 draws nothing", {0, 1}, 0, 5, 0, 0},
        {"size 10.2 rounds up", {10, 11}, 0, 2, 11, 11},
        {"size 0 draws nothing", {0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FigureLoad figure;
        if (c.size.size() > 1)
            figure.size.setMovement(MovementLookup::current().findMovement(u"直線移動"));
        // Makes room for both values before the loop writes index 1.
        figure.size.values.resize(c.size.size());
        for (size_t i = 0; i < c.size.size(); ++i)
            figure.size.storeValue(c.size[i], static_cast<int32_t>(i));
        figure.aspect.storeValue(c.aspect, 0);
        Render::RenderObject render = contextAt(c.frame);
        const Media::RenderBufferPtr picture = figure.inputVideo(render);
        // A width of 0 in the table demands a null result, not an empty picture. The assertion
        // also keeps the size checks below from running on null.
        ASSERT_EQ(picture != nullptr, c.width != 0);
        if (!picture)
            continue;
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
    }
}

TEST_F(InputObjectsTest, AFilledSquareTakesTheColour) {
    FigureLoad figure;
    // Figure 2 is the square, as the display name at the end confirms.
    figure.figure.value = 2;
    figure.size.storeValue(20, 0);
    figure.color.red = figure.color.blue = 0;
    Render::RenderObject render = contextAt(0);
    const Media::RenderBufferPtr picture = figure.inputVideo(render);
    ASSERT_TRUE(picture);
    const auto drawn = pixels(*picture);
    // Both extreme corners are probed as well as the middle, so a fill that stops a pixel short of
    // the edge is noticed.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {10u, 10u}, {19u, 19u}})
        expectAt(drawn, 20, x, y, kGreen);
    EXPECT_EQ(System::toUtf8String(figure.getDisplayName()), "四角形");
}

// Figures that are one colour over their whole picture are cleared straight into the object's picture;
// they must give the pixels and size the figure's own drawing gives, as must the figures drawn as before.
// Drawn for an object drawing that allows it, the clear is put off until the pixels are read; a copy of
// that object's context gets its picture cleared at once.
TEST_F(InputObjectsTest, FilledFiguresGiveThePixelsOfTheirDrawing) {
    struct Case {
        const char* name;
        int32_t figure;
        double size, aspect, line;
        std::array<uint8_t, 3> color;
        bool oneColour; // cleared to its colour rather than drawn
    };
    const Case cases[] = {
        {"background, dark", 0, 100, 0, 4000, {0, 0, 0}, true},
        {"background, full", 0, 100, 0, 4000, {255, 255, 255}, true},
        {"background, thin line still fills", 0, 100, 0, 0, {1, 0, 255}, false},
        {"filled square", 2, 20, 0, 4000, {32, 32, 64}, true},
        {"square, line just half its height", 2, 20, -50, 5, {255, 0, 1}, true},
        {"outlined square", 2, 20, 0, 3, {255, 255, 255}, false},
        {"circle", 3, 20, 0, 4000, {0, 255, 0}, false},
    };
    // Each figure runs through all three routes, and only the route may change when the clear
    // happens, never the pixels.
    struct Route {
        const char* name;
        bool deferring; // the context allows the clear to be put off
        bool copied;    // the figure is given a copy of that context
    };
    const Route routes[] = {{"cleared at once", false, false},
                            {"clear put off", true, false},
                            {"a copy of a context putting it off", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FigureLoad figure;
        figure.figure.value = c.figure;
        figure.size.storeValue(c.size, 0);
        figure.aspect.storeValue(c.aspect, 0);
        figure.lineWidth.storeValue(c.line, 0);
        figure.color.red = c.color[0];
        figure.color.green = c.color[1];
        figure.color.blue = c.color[2];
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            Render::RenderObject render = contextAt(0);
            if (route.deferring)
                render.clearsDeferredFor = &render;
            // The copy is taken after the pointer is set, so its clearsDeferredFor still names the
            // first context and not itself. That mismatch is how a copy is told from the context
            // that allowed the delay.
            Render::RenderObject copy = render;
            Render::RenderObject& used = route.copied ? copy : render;
            const Media::RenderBufferPtr picture = figure.inputVideo(used);
            // The reference: the figure's own drawing, which the shortcut in inputVideo has to
            // match.
            const auto drawn = figure.drawPicture(used);
            ASSERT_TRUE(picture && drawn);
            // Must come before the pixels are read, because reading carries out the waiting clear.
            EXPECT_EQ(picture->clearPending(), c.oneColour && route.deferring && !route.copied);
            // The colour stays known whether or not the clear has happened yet, so this does not
            // depend on the route.
            EXPECT_EQ(bool(picture->oneColour()), c.oneColour);
            ASSERT_EQ(picture->width, drawn->width);
            ASSERT_EQ(picture->height, drawn->height);
            const auto got = pixels(*picture), want = MediaGpu::read(*drawn);
            // Stops at the first wrong pixel, as one bad fill would otherwise report every pixel.
            // The tolerance is 0: both ways must agree exactly.
            for (size_t i = 0; i < got.size() && !HasFailure(); ++i) {
                SCOPED_TRACE(i);
                MediaGpu::expectPixel(got[i], want[i], 0);
            }
        }
    }
}

// An output that records where each piece would go.
class RecordingOutput : public BuiltinEffect<RecordingOutput> {
public:
    ZELTO_EFFECT_HEAD(u"記録出力", 0x102, 1, u"テスト")

    struct Piece {
        // One call of outputVideo. Rotation has a default so that the tables of upright characters
        // can leave it out.
        int32_t index, frameOffset;
        float x, y;
        uint32_t width;
        float rotation = 0;
        // Compares floats exactly, which suits whole and half pixel positions. The path test
        // compares with a tolerance instead.
        bool operator==(const Piece&) const = default;
    };
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer&,
                     Media::RenderBuffer* image) override {
        // Takes the values out at once, since the same context may be changed for the next
        // character. The image must not be null.
        pieces.push_back({render.index, render.frameOffset, render.view.x, render.view.y, image->width,
                          render.view.rotationZ});
        // Reports that something was drawn, which the tests then look for in the context they
        // passed in.
        render.drawn = true;
    }
    // The path of movement: a straight line from (50, 50), moving (pathX, pathY) a frame.
    OutputView getOutputView(Render::RenderObject& render) override {
        // Starts from the current view so that only the position follows the path and the rest is
        // kept.
        OutputView view = render.view;
        view.x = 50 + static_cast<float>(render.time) * pathX;
        view.y = 50 + static_cast<float>(render.time) * pathY;
        return view;
    }
    std::vector<Piece> pieces;
    float pathX = 0, pathY = 0;
};

TEST_F(InputObjectsTest, EveryCharacterBecomesAnObjectOfItsOwn) {
    using Piece = RecordingOutput::Piece;
    // A piece's place is its centre in the block plus the shift of the alignment. For the centred
    // 20 x 10 block the shift is (-10, -5), so centres (5, 5) and (15, 5) become (-5, 0) and (5,
    // 0). With ten characters a second the second one appears a tenth of a second later, which is
    // the offset of 3 frames. The expected centre is that of the whole block, as for text drawn in
    // one picture.
    struct Case {
        const char* name;
        int32_t alignment;
        double speed;
        std::vector<Piece> pieces;
        float centerX, centerY;
    };
    // "AB" at size 10: centres 5 and 15 in a 20 × 10 block; each cell keeps a pixel of room on both sides.
    const Case cases[] = {
        {"left top", 0, 0, {{0, 0, 5, 5, 12}, {1, 0, 15, 5, 12}}, -10, -5},
        {"centre", 4, 0, {{0, 0, -5, 0, 12}, {1, 0, 5, 0, 12}}, 0, 0},
        {"right bottom", 8, 0, {{0, 0, -15, -5, 12}, {1, 0, -5, -5, 12}}, 10, 5},
        {"ten characters a second count from their appearance",
         0,
         10,
         {{0, 0, 5, 5, 12}, {1, 3, 15, 5, 12}},
         -10,
         -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = std::make_shared<TextInput>();
        auto output = std::make_shared<RecordingOutput>();
        input->size.storeValue(10, 0);
        input->displaySpeed.storeValue(c.speed, 0);
        input->alignment.value = c.alignment;
        input->perCharacter.value = true;
        input->text.text = u"AB";
        auto object = Edit::Object::create(0, 0, 10);
        // The text object reaches the output through the object's effect list, so both must be in
        // it before inputVideo runs.
        object->effects = {input, output};
        const auto frame = MediaGpu::frame(4, 4);
        // Late enough for the second character, which appears at frame 3 in the timed case.
        Render::RenderObject render = contextAt(10);
        render.object = object;
        render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
        // A raw pointer: the frame above has to stay alive until the drawing is done.
        render.view.frame = frame.get();
        // No picture comes back because the characters have already gone to the output one by one.
        EXPECT_FALSE(input->inputVideo(render));
        EXPECT_EQ(output->pieces, c.pieces);
        EXPECT_EQ(render.num, 2);
        EXPECT_TRUE(render.drawn);
        EXPECT_TRUE(render.transformFixed);
        // The position is as it was before the call, so the place of the last character does not
        // leak into whatever follows.
        EXPECT_FLOAT_EQ(render.view.x, 0);
        EXPECT_FLOAT_EQ(render.view.centerX, c.centerX);
        EXPECT_FLOAT_EQ(render.view.centerY, c.centerY);
    }
}

TEST_F(InputObjectsTest, CharactersFollowThePathOfMovement) {
    using Piece = RecordingOutput::Piece;
    // The path to the right gives x = 50 + 25 x 2 = 100 and 50 + 75 x 2 = 200, with y = 50 + 5. On
    // the path downwards the characters turn by 90 degrees and the 5 below the line turns with
    // them, to 5 on the left: x = 45. A path that stands still has no direction, so nothing turns
    // and both characters share one place.
    struct Case {
        const char* name;
        float pathX, pathY;
        std::vector<Piece> pieces;
    };
    // "AB" at size 10 on an object of 100 frames: the line is 20 long, the centres lie at 5 and 15 (frames
    // 25 and 75) and 5 below the top; a cell is 12 wide.
    const Case cases[] = {
        {"a path to the right", 2, 0, {{0, 0, 100, 55, 12}, {1, 0, 200, 55, 12}}},
        {"a path downwards turns the characters", 0, 2, {{0, 0, 45, 100, 12, 90}, {1, 0, 45, 200, 12, 90}}},
        {"a still path keeps them upright", 0, 0, {{0, 0, 50, 55, 12}, {1, 0, 50, 55, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = std::make_shared<TextInput>();
        auto output = std::make_shared<RecordingOutput>();
        output->pathX = c.pathX;
        output->pathY = c.pathY;
        input->size.storeValue(10, 0);
        input->perCharacter.value = input->onPath.value = true;
        input->text.text = u"AB";
        auto object = Edit::Object::create(0, 0, 100);
        object->effects = {input, output};
        const auto frame = MediaGpu::frame(4, 4);
        Render::RenderObject render = contextAt(0);
        // Replaces the 10 frames contextAt assumes. The path is spread over the object's range, so
        // with 10 frames the first character would sit at frame 2.5 and not 25.
        render.objectFrames = object->frames();
        render.object = object;
        render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
        render.view.frame = frame.get();
        EXPECT_FALSE(input->inputVideo(render));
        // Guards the loop below, which indexes the recorded pieces by the expected count.
        ASSERT_EQ(output->pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& actual = output->pieces[i];
            const Piece& expected = c.pieces[i];
            EXPECT_EQ(actual.index, expected.index);
            EXPECT_NEAR(actual.x, expected.x, 1e-3f);
            EXPECT_NEAR(actual.y, expected.y, 1e-3f);
            EXPECT_NEAR(actual.rotation, expected.rotation, 1e-3f);
        }
        EXPECT_TRUE(render.drawn);
        EXPECT_TRUE(render.transformFixed);
    }
}

// Filled with white, so a green result can only come from the figure's own colour.
const char kGreenSquare[] = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                            "<rect width='10' height='10' fill='#ffffff'/></svg>";

TEST_F(InputObjectsTest, ADroppedSvgFileIsDrawnInTheColour) {
    folder.writeFile("a.SVG", kGreenSquare);
    FigureLoad figure;
    figure.size.storeValue(16, 0);
    figure.color.red = figure.color.blue = 0;
    EffectEventRecord drop;
    drop.kind = EffectEventRecord::kFileSet;
    drop.path = folder.wide("a.SVG");
    EXPECT_TRUE(figure.acceptFile(drop));
    // Taking the file over switches the figure to value -1, which stands for a file, and makes the
    // file's name the display name.
    EXPECT_TRUE(figure.handleEvent(drop));
    EXPECT_EQ(figure.figure.value, -1);
    EXPECT_EQ(figure.getDisplayName(), u"a.SVG");
    Render::RenderObject render = contextAt(0);
    const Media::RenderBufferPtr picture = figure.inputVideo(render);
    ASSERT_TRUE(picture);
    // The size item decides, not the 10 x 10 written in the svg.
    EXPECT_EQ(picture->width, 16u);
    expectAt(pixels(*picture), 16, 8, 8, kGreen);

    // An empty drop changes nothing.
    drop.path.clear();
    // The event still counts as handled, although the file chosen before is kept.
    EXPECT_TRUE(figure.handleEvent(drop));
    EXPECT_EQ(figure.getDisplayName(), u"a.SVG");
}

TEST_F(InputObjectsTest, ABrokenSvgChosenFallsBackToTheCircle) {
    folder.writeFile("broken.svg", "<svg");
    folder.writeFile("good.svg", kGreenSquare);
    struct Case {
        const char* file;
        bool kept;
    };
    // A file that cannot be parsed and one that does not exist take the same way out: the value
    // goes back to 1, the path is emptied and one error is posted.
    for (const Case c : {Case{"good.svg", true}, Case{"broken.svg", false}, Case{"missing.svg", false}}) {
        SCOPED_TRACE(c.file);
        // Created anew for each case, so that errors from the case before are not counted.
        PostedErrors errors;
        FigureLoad figure;
        figure.figure.path = folder.wide(c.file);
        figure.figure.value = -1;
        EffectEventRecord edited;
        edited.kind = EffectEventRecord::kItemChanged;
        // The handler learns from this pointer which item was edited, and the path and value are
        // already set when it is called.
        edited.item = &figure.figure;
        EXPECT_EQ(figure.handleEvent(edited), c.kept);
        EXPECT_EQ(figure.figure.value, c.kept ? -1 : 1);
        EXPECT_EQ(figure.figure.path.empty(), !c.kept);
        const std::vector<std::u16string> expected =
            c.kept ? std::vector<std::u16string>{}
                   : std::vector<std::u16string>{u"このファイルには対応していません"};
        EXPECT_EQ(errors.posted, expected);
    }
}

TEST_F(InputObjectsTest, FiguresAcceptSvgFilesInAnyCase) {
    // The last entry has the right letters but no dot, so it has no extension and is refused.
    const std::pair<std::u16string, bool> cases[] = {
        {u"a.svg", true}, {u"a.SVG", true}, {u"dir/a.Svg", true}, {u"a.png", false}, {u"svg", false},
    };
    FigureLoad figure;
    for (const auto& [path, accepted] : cases) {
        EffectEventRecord record;
        record.path = path;
        EXPECT_EQ(figure.acceptFile(record), accepted) << System::toUtf8String(path);
    }
    EffectEventRecord other;
    other.kind = EffectEventRecord::kSplit;
    // Events the figure has no use for are answered with false and not swallowed.
    EXPECT_FALSE(figure.handleEvent(other));
}

} // namespace
