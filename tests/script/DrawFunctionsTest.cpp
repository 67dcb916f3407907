/*
 * Runs short Lua scripts that call obj.draw and obj.drawpoly, once under each of two Lua
 * libraries, and checks what reaches the object's output effect. The fixture gives one object an
 * input effect and a recording output, and run() executes a script, returns the text of what it
 * raised and keeps the instance's drawn flag. The recording output appends one entry per call and
 * run() does not empty that list, so tests that loop over rows clear it themselves. The pixel
 * tests put a real output in the second effect slot, point the view at a GPU buffer and read
 * single pixels back.
 */
#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "effect/BuiltinEffect.h"
#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "objects/OutputEffects.h"
#include "render/OutputShaderEffect.h"
#include "render/ResourceCache.h"
#include "script/LuaInstance.h"
#include "script/LuaState.h"
#include "script/ScriptContext.h"
#include "timeline/Object.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <typeinfo>

namespace {

using namespace LuaTestSupport;
using ::testing::HasSubstr;

// What the object's output was asked to draw.
struct Drawing {
    // Copied at the moment of the call, so later changes to the render object do not alter a
    // recorded entry.
    OutputView view;
    // Shared with the drawing code, not copied: it keeps the vertices alive after the run, and a
    // later write into the same list would show up here. Null when the script used obj.draw.
    std::shared_ptr<Media::VertexList> list;
    bool image = false;
};

// Fills the first effect slot of the object. It adds no behaviour of its own; the pictures in
// these tests come from replaceBuffer, not from this effect.
class PictureInput : public BuiltinEffect<PictureInput> {
public:
    ZELTO_EFFECT_HEAD(u"画像ファイル", 0x0101, 1, u"テスト")
};

// Stands in the output slot and draws nothing. It notes the view, the vertex list and whether a
// picture came along, which is enough to check placement and vertices without reading pixels.
class RecordingOutput : public BuiltinEffect<RecordingOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer&,
                     Media::RenderBuffer* image) override {
        drawings.push_back({render.view, render.vertexList, image != nullptr});
    }
    // Hands the placement back unchanged, so the values a test expects follow from the fixture's x
    // of 5 and the script alone.
    OutputView getOutputView(Render::RenderObject& render) override { return render.view; }
    std::vector<Drawing> drawings;
};

// Draws with the object drawing of the built-in outputs; made after the device.
class ShaderOutput : public BuiltinEffect<ShaderOutput>, public OutputShaderEffect {
public:
    // Carries the same head values as RecordingOutput, so that it can take the recorder's slot in
    // the object while the calls go on to drawObject.
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                     Media::RenderBuffer* image) override {
        drawObject(render, frame, image);
    }
    OutputView getOutputView(Render::RenderObject& render) override { return render.view; }
};

// A working-format render buffer of one colour.
std::unique_ptr<Media::RenderBuffer> uniform(uint32_t width, uint32_t height, MediaGpu::Pixel p) {
    // The colour is put into a source texture first and then copied into the frame buffer. Both
    // are made with the same width and height, and the copy runs while the draw scope is held.
    auto source = MediaGpu::filled(width, height, p);
    auto buffer = MediaGpu::frame(width, height);
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
    return buffer;
}

// The floats of every vertex of the list, record after record.
template <class Vertex> bool appendVertices(const Media::VertexList& list, std::vector<float>& out) {
    // The cast succeeds only for a list of exactly this vertex type. On a mismatch nothing is
    // appended and false tells the caller to try the next type.
    const auto* typed = dynamic_cast<const Media::VertexListTemplate<Vertex>*>(&list);
    if (!typed) {
        return false;
    }
    for (const Vertex& vertex : typed->vertices) {
        // Assumes a vertex consists of floats only. A textured vertex comes out as seven numbers:
        // x, y, z, u, v and then the 1 and 0 that the expected rows show at the end.
        float fields[sizeof(Vertex) / sizeof(float)];
        std::memcpy(fields, &vertex, sizeof(Vertex));
        out.insert(out.end(), std::begin(fields), std::end(fields));
    }
    return true;
}

std::vector<float> floatsOf(const Media::VertexList& list) {
    std::vector<float> out;
    // The chain stops at the first type that matches, so one list is appended once. A list of none
    // of the four types gives an empty vector, which then fails the comparison in the test.
    appendVertices<Media::XYZ_UV>(list, out) || appendVertices<Media::XYZ_COL>(list, out) ||
        appendVertices<Media::XYZ_UV_NORM>(list, out) || appendVertices<Media::XYZ_COL_NORM>(list, out);
    return out;
}

// The object of the run: a 40 × 20 picture placed at x 5, drawn by a recording output.
class DrawFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        LuaRunTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before any GPU work starts.
        if (IsSkipped()) {
            return;
        }
        MediaGpu::shared();
        frame = std::make_unique<Media::RenderBuffer>();
        // Slot 0 is the input and slot 1 the output. The pixel tests rely on this order when they
        // replace effects[1].
        own->effects = {std::make_shared<PictureInput>(), output};
        render.setObject(own);
        render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, own);
        // A plain pointer: the fixture's frame member owns the buffer and must stay alive while
        // the view refers to it.
        render.view.frame = frame.get();
        render.view.x = 5;
        // Kept as the starting point for every run; run() and the tests that build their own
        // instance copy it back into the view first.
        placement = render.view;
    }

    // Runs the effect script, with the picture or without; what it raised, else "".
    std::string run(std::string_view source, bool withImage = true) {
        // Starts from the saved placement, so that one row's view cannot leak into the next. This
        // also puts the fixture's own frame back, which is why tests with another target do not
        // use this method.
        render.view = placement;
        auto instance = effectRun(lookAlike);
        if (withImage) {
            // Only the size is set, no pixels. The recorder merely looks at whether a picture is
            // there, and drawpoly divides texture pixels by this size: 10 of 40 becomes 0.25.
            auto image = std::make_unique<Media::RenderBuffer>();
            image->width = 40;
            image->height = 20;
            instance->replaceBuffer(std::move(image));
        }
        std::string raised;
        try {
            instance->executeEffect(source);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        // Read after a failure too, so that tests can check that a script which raised has not
        // been marked as drawn.
        drawn = instance->drawn();
        return raised;
    }

    // The same object that sits in own->effects, kept here with its concrete type so that tests
    // can read the recorded drawings.
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    std::shared_ptr<Edit::Object> own = Edit::Object::create(0, 0, 10);
    std::unique_ptr<Media::RenderBuffer> frame;
    OutputView placement;
    bool drawn = false;
};

// Every TEST_P below therefore runs twice, and its expectations have to hold for both libraries.
INSTANTIATE_TEST_SUITE_P(Libraries, DrawFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(DrawFunctionsTest, DrawPlacesTheObjectOnceMore) {
    // The offsets are added to the placement, the fourth argument scales all three axes and the
    // fifth is the alpha. Setting obj.ox replaces the starting 5 instead of adding to it: -10 +
    // 100 gives 90, not 95. Rotations add up as well: obj.rz = 5 with an argument of 30 gives 35.
    const struct {
        const char* source;
        std::array<float, 10> view; // x, y, z, rx, ry, rz, scale x, y, z, alpha
    } rows[] = {
        {"obj.draw()", {5, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"obj.draw(100)", {105, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        // The variables the script left are the placement drawn from.
        {"obj.ox = -10 obj.alpha = 0.5 obj.draw(100, 2, 3)", {90, 2, 3, 0, 0, 0, 1, 1, 1, 0.5f}},
        {"obj.draw(0, 0, 0, 2, 0.5)", {5, 0, 0, 0, 0, 0, 2, 2, 2, 0.5f}},
        {"obj.rz = 5 obj.draw(1, 2, 3, 1, 1, 10, 20, 30)", {6, 2, 3, 10, 20, 35, 1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        output->drawings.clear();
        ASSERT_EQ(run(row.source), "") << row.source;
        // Has to be an ASSERT, because the next line reads entry 0.
        ASSERT_EQ(output->drawings.size(), 1u) << row.source;
        const Drawing& drawing = output->drawings[0];
        const OutputView& v = drawing.view;
        EXPECT_EQ((std::array<float, 10>{v.x, v.y, v.z, v.rotationX, v.rotationY, v.rotationZ, v.scaleX,
                                         v.scaleY, v.scaleZ, v.alpha}),
                  row.view)
            << row.source;
        EXPECT_TRUE(drawing.image) << row.source;
        EXPECT_EQ(drawing.list, nullptr) << row.source;
        EXPECT_TRUE(drawn) << row.source;
        // The offsets went to a copy: the object keeps its own placement.
        EXPECT_EQ(render.view.scaleX, 1.0f) << row.source;
    }
}

TEST_P(DrawFunctionsTest, DrawsTwiceInOneRun) {
    // Both calls start from x 5, giving -15 and 25. If the first offset were kept, the second
    // drawing would land at 5.
    EXPECT_EQ(run("obj.draw(-20) obj.draw(20)"), "");
    ASSERT_EQ(output->drawings.size(), 2u);
    EXPECT_EQ(output->drawings[0].view.x, -15.0f);
    EXPECT_EQ(output->drawings[1].view.x, 25.0f);
}

TEST_P(DrawFunctionsTest, WithoutAPictureNothingIsDrawn) {
    // Covers obj.draw and the textured forms of drawpoly: plain numbers, a table of vertices and a
    // table of quads. Without a picture they neither raise nor draw. Polygons with vertex colours
    // behave differently and have their own test.
    for (const char* source :
         {"obj.draw()", "obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)",
          "obj.drawpoly({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}})",
          "obj.drawpoly({{0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 40, 0, 40, 20, 0, 20}})"}) {
        EXPECT_EQ(run(source, false), "") << source;
        EXPECT_TRUE(output->drawings.empty()) << source;
        EXPECT_FALSE(drawn) << source;
    }
    // In a movement expression obj.draw is accepted and does nothing, and the expression still
    // yields its value. drawpoly raises there instead.
    EXPECT_EQ(movementValue("obj.draw(1) return 1"), "1.000000");
}

TEST_P(DrawFunctionsTest, PolygonsGetTheirVertexRecords) {
    // The length of an entry picks the list type. One vertex has 5 numbers (position, texture), 7
    // (position, colour), 8 (texture plus normal) or 10 (colour plus normal); a quad entry has 20,
    // 28, 32 or 40, grouped as four positions, then four textures or colours, then four normals.
    // In the records the normal moves in front of the texture or colour. Vertex entries give
    // texture places as fractions, quad entries as pixels, so 80 on a 40 wide picture becomes 2.
    // The second argument is the vertex count for vertex entries, but the alpha for quads.
    const struct {
        const char* source;
        const std::type_info& list;
        std::vector<float> vertices; // the records' floats, one record after another
        float alpha;
    } rows[] = {
        {"obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)",
         typeid(Media::VertexListQuadPosUv),
         {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0},
         1},
        // Pixels of the 40 × 20 picture, clamped to it.
        {"obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 10, 5, 80, 0, 80, 40, -4, 20, 0.5)",
         typeid(Media::VertexListQuadPosUv),
         {0, 0, 0, 0.25f, 0.25f, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0},
         0.5f},
        {"obj.drawpoly({{1, 2, 3, 0.5, 2}, {4, 5, 6, 0, 0}, {7, 8, 9, 1, 1}}, 3, 0.25)",
         typeid(Media::VertexListTrianglePosUv),
         {1, 2, 3, 0.5f, 2, 1, 0, 4, 5, 6, 0, 0, 1, 0, 7, 8, 9, 1, 1, 1, 0},
         0.25f},
        // Texts of numbers are numbers, "0" too.
        {"obj.drawpoly({{1, '2', 3, '0', 0}, {4, 5, 6, 0, ' 1'}, {7, 8, 9, 1, 1}}, 3)",
         typeid(Media::VertexListTrianglePosUv),
         {1, 2, 3, 0, 0, 1, 0, 4, 5, 6, 0, 1, 1, 0, 7, 8, 9, 1, 1, 1, 0},
         1},
        {"obj.drawpoly({{1, 2, 3, 0.1, 0.2, 0.3, 0.4}, {4, 5, 6, 1, 1, 1, 1}, {7, 8, 9, 0, 0, 0, 0}, "
         "{0, 0, 0, 0, 0, 0, 0}})",
         typeid(Media::VertexListQuadPosColor),
         {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.4f, 4, 5, 6, 1, 1, 1, 1, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         1},
        {"obj.drawpoly({{1, 2, 3, 0.5, 0.25, 0, 0, -1}, {4, 5, 6, 1, 1, 0, 1, 0}, {7, 8, 9, 0, 1, 1, 0, 0}}, "
         "3)",
         typeid(Media::VertexListTrianglePosUvNorm),
         {1, 2, 3, 0, 0, -1, 0.5f, 0.25f, 1, 0, 4, 5, 6, 0, 1, 0, 1, 1, 1, 0, 7, 8, 9, 1, 0, 0, 0, 1, 1, 0},
         1},
        {"obj.drawpoly({{1, 2, 3, 0.1, 0.2, 0.3, 0.4, 0, 0, 1}, {4, 5, 6, 1, 1, 1, 1, 0, 1, 0}, "
         "{7, 8, 9, 0, 0, 0, 1, 1, 0, 0}}, 3)",
         typeid(Media::VertexListTrianglePosColorNorm),
         {1, 2, 3, 0, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 4, 5, 6, 0, 1,
          0, 1, 1, 1, 1, 7, 8,    9,    1,    0,    0, 0, 0, 0, 1},
         1},
        // Quad entries: texture pixels divided by the picture's size, unclamped.
        {"obj.drawpoly({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 40, 0, 80, 20, 0, 10}}, 0.5)",
         typeid(Media::VertexListQuadPosUv),
         {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 2, 1, 1, 0, 0, 1, 0, 0, 0.5f, 1, 0},
         0.5f},
        {"obj.drawpoly({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, "
         "0.5}})",
         typeid(Media::VertexListQuadPosColor),
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0.5f},
         1},
        {"obj.drawpoly({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 40, 0, 40, 20, 0, 20, "
         "0, 0, -1, 0, 0, -2, 0, 0, -3, 0, 0, -4}})",
         typeid(Media::VertexListQuadPosUvNorm),
         {0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 1, 0, 0, 0, 0, -2, 1, 0, 1, 0,
          1, 1, 0, 0, 0, -3, 1, 1, 1, 0, 0, 1, 0, 0, 0, -4, 0, 1, 1, 0},
         1},
        {"obj.drawpoly({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, "
         "0.5, "
         "1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0}})",
         typeid(Media::VertexListQuadPosColorNorm),
         {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0,  1, 0, 0, 1, 0, 1,
          1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, -1, 0, 0, 1, 1, 1, 0.5f},
         1},
    };
    for (const auto& row : rows) {
        output->drawings.clear();
        // A script that raised would leave nothing to compare, so the row ends the test here with
        // its source in the message.
        ASSERT_EQ(run(row.source), "") << row.source;
        ASSERT_EQ(output->drawings.size(), 1u) << row.source;
        const Drawing& drawing = output->drawings[0];
        ASSERT_NE(drawing.list, nullptr) << row.source;
        // Dereferencing gives the dynamic type, so this tells triangle lists from quad lists,
        // which floatsOf cannot: both hold the same vertex type.
        EXPECT_EQ(typeid(*drawing.list), row.list) << row.source;
        // Compared exactly. That works for 0.1 too, because the script's double narrows to the
        // same float as 0.1f.
        EXPECT_EQ(floatsOf(*drawing.list), row.vertices) << row.source;
        EXPECT_EQ(drawing.view.alpha, row.alpha) << row.source;
        // Polygon coordinates go into the vertices only; the view keeps the object's own x of 5.
        EXPECT_EQ(drawing.view.x, 5.0f) << row.source;
        EXPECT_TRUE(drawn) << row.source;
    }
}

TEST_P(DrawFunctionsTest, AListTheDrawKeptIsNotWrittenByTheNextCall) {
    // The loop number stands on the diagonal, so call 2 has 2 as the x, y and z of its first,
    // second and third vertex. The recorder holds on to all three lists; if one list were reused,
    // each entry would read 3.
    ASSERT_EQ(run("for i = 1, 3 do obj.drawpoly({{i, 0, 0, 0, 0}, {0, i, 0, 0, 0}, {0, 0, i, 0, 0}}, 3) end"),
              "");
    ASSERT_EQ(output->drawings.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const float n = float(i + 1);
        EXPECT_EQ(floatsOf(*output->drawings[i].list),
                  (std::vector<float>{n, 0, 0, 0, 0, 1, 0, 0, n, 0, 0, 0, 1, 0, 0, 0, n, 0, 0, 1, 0}))
            << i;
    }
}

TEST_P(DrawFunctionsTest, ColouredPolygonsNeedNoPicture) {
    // Entries of seven numbers carry colours and no texture place, so this draws where the
    // textured forms without a picture stay silent. The output gets a null image.
    EXPECT_EQ(
        run("obj.drawpoly({{0, 0, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 0, 0, 1}}, 3)", false),
        "");
    ASSERT_EQ(output->drawings.size(), 1u);
    EXPECT_FALSE(output->drawings[0].image);
    EXPECT_EQ(typeid(*output->drawings[0].list), typeid(Media::VertexListTrianglePosColor));
    EXPECT_TRUE(drawn);
}

TEST_P(DrawFunctionsTest, BadArgumentsRaise) {
    // A well-formed textured vertex, used to surround the one faulty part of a row.
    const std::string vertex = "{0, 0, 0, 0, 0}";
    // The first entry decides the layout, and the others must have the same length: 4 or 6 numbers
    // among fives raise, as does an entry that is no table. Six numbers match no layout even when
    // all entries agree. A count error names entries and vertex count, as in 6/4. With plain
    // numbers the message names the first missing argument: 11 numbers complain about #12, and 15
    // about #16, since texture places once begun must be complete.
    const struct {
        std::string source;
        const char* raised;
    } rows[] = {
        {"obj.drawpoly({})", "argument not table"},
        {"obj.drawpoly({1, 2})", "argument not table"},
        {"obj.drawpoly({" + vertex + "," + vertex + "," + vertex + "," + vertex + "," + vertex + "," +
             vertex + "})",
         "invalid vertex num (6/4)"},
        {"obj.drawpoly({" + vertex + "," + vertex + "," + vertex + "," + vertex + "}, 5)",
         "invalid vertex num (4/5)"},
        {"obj.drawpoly({" + vertex + "," + vertex + "," + vertex + "}, 3, 'a')",
         "bad argument #3 to 'drawpoly'"},
        {"obj.drawpoly({" + vertex + ", {0, 0, 0, 0}, " + vertex + "}, 3)", "invalid number of argument"},
        {"obj.drawpoly({" + vertex + ", {0, 0, 0, 0, 0, 0}, " + vertex + "}, 3)",
         "invalid number of argument"},
        {"obj.drawpoly({" + vertex + ", 7, " + vertex + "}, 3)", "invalid number of argument"},
        {"obj.drawpoly({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 3)",
         "invalid number of argument"},
        {"obj.drawpoly({{0, 0, 0, 'x', 0}, " + vertex + ", " + vertex + "}, 3)", "bad argument"},
        {"obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1)", "bad argument #12 to 'drawpoly'"},
        {"obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1)", "bad argument #16 to 'drawpoly'"},
        {"obj.draw(1, 'x')", "bad argument #2 to 'draw'"},
    };
    for (const auto& row : rows) {
        output->drawings.clear();
        EXPECT_THAT(run(row.source), HasSubstr(row.raised)) << row.source;
        EXPECT_TRUE(output->drawings.empty()) << row.source;
        EXPECT_FALSE(drawn) << row.source;
    }
}

// A table whose entries a metamethod gives, and that metamethod drawing a large table itself: each call
// reads into its own memory, and the outer one still draws what it read.
TEST_P(DrawFunctionsTest, AnEntryThatDrawsWhileItIsReadLeavesTheOuterDrawingWhole) {
    // Entry 2 is removed, so reading it calls the metamethod, which draws the 4000 vertices and
    // returns a vertex of twos. The inner drawing is thus recorded first and the outer one second.
    // Exactly two drawings also means that the missing entry was fetched once.
    ASSERT_EQ(run("local e = {0, 0, 0, 0, 0} local big = {} for i = 1, 4000 do big[i] = {i, 0, 0, 0, 0} end "
                  "local t = setmetatable({e, e, e, e}, {__index = function(_, i) obj.drawpoly(big) "
                  "return {i, i, i, i, i} end}) t[2] = nil obj.drawpoly(t)"),
              "");
    ASSERT_EQ(output->drawings.size(), 2u);
    const std::vector<float> inner = floatsOf(*output->drawings[0].list);
    ASSERT_EQ(inner.size(), 4000u * 7);
    // Seven floats per vertex, so this is the x of the last one, which the script set to 4000.
    EXPECT_EQ(inner[3999 * 7], 4000.0f);
    EXPECT_EQ(floatsOf(*output->drawings[1].list),
              (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 2, 2, 2, 2, 2, 1, 0,
                                  0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
}

// A table whose length claims 2^25 entries while it holds 26: the memory taken follows the entries read.
TEST_P(DrawFunctionsTest, ALengthThatLiesCostsNothing) {
    const struct mallinfo2 before = mallinfo2();
    // Only the keys 1, 2, 4 and so on up to 2^25 exist, and the length operator settles on the
    // largest. Reading stops at entry 3, the first gap. The script catches the error and raises it
    // again with the length in front; level 0 keeps Lua from adding a source position, so the text
    // can be compared exactly.
    EXPECT_EQ(run("local e = {0, 0, 0, 0, 0} local t = {} for i = 25, 0, -1 do t[2 ^ i] = e end "
                  "local ok, message = pcall(obj.drawpoly, t) error(#t .. ' ' .. message, 0)"),
              "33554432 invalid number of argument");
    const struct mallinfo2 after = mallinfo2();
    // glibc counts large mapped blocks in hblkhd and the other allocations in use in uordblks, so
    // the two are added before comparing. The allowance is 64 MiB.
    EXPECT_LT(after.hblkhd + after.uordblks, before.hblkhd + before.uordblks + (std::size_t(64) << 20));
    EXPECT_TRUE(output->drawings.empty());
}

// The scripts' budget holds all but `room` bytes from the call on, until the run ends.
std::size_t squeezed = 0;
int squeeze(Platform::Lua::State* state) {
    Plugin::LuaMemory& memory = Plugin::LuaMemory::process();
    // Goes through the function table of the running script, since the suite runs with two
    // different Lua libraries.
    const auto room = std::size_t(Plugin::ScriptContext::current().api->luaL_checkinteger(state, 1));
    // With a limit of 100, 30 in use and a room of 20, this holds 50. The numbers are unsigned, so
    // the room must not exceed what is still free.
    const std::size_t held = memory.limit() - memory.used() - room;
    // Counted only when the reservation succeeded, so that the later release matches it.
    if (memory.reserve(held)) {
        squeezed += held;
    }
    return 0;
}

// The vertex list is the host's memory and counts with the scripts': with room for the values read but
// not for the list the drawing fails, with a little more it draws.
TEST_P(DrawFunctionsTest, TheListCountsAgainstTheScriptsMemory) {
    // 65536 coloured vertices: values read into buffers that double from 64 entries, then the list.
    constexpr std::size_t entries = 65536, valueBytes = (2 * entries - 64) * 7 * sizeof(float);
    // The slack covers small allocations beside the big ones. It must stay well below half a list:
    // 200000 plus 917504 bytes is still less than the 1835008 the list needs, so the first row is
    // bound to fail.
    constexpr std::size_t listBytes = entries * sizeof(Media::XYZ_COL), slack = 200000;
    const struct {
        std::size_t room;
        const char* raised;
        std::size_t drawings;
    } rows[] = {
        {valueBytes + slack + listBytes / 2, "not enough memory", 0},
        {valueBytes + slack + listBytes + slack, "", 1},
    };
    for (const auto& row : rows) {
        output->drawings.clear();
        render.view = placement;
        // Does not use run(), because squeeze has to be registered in this instance's Lua state
        // before the script starts. No picture is needed, as the vertices are coloured.
        auto instance = effectRun(lookAlike);
        const auto& lua = dynamic_cast<const Plugin::LuaInstance&>(*instance);
        lua.api().lua_pushcclosure(lua.state(), &squeeze, 0);
        // Setting the field pops the function again, so the stack is left as it was found.
        lua.api().lua_setfield(lua.state(), Platform::Lua::GlobalsIndex, "squeeze");
        // The table is built before the squeeze, so its memory is not taken from the room.
        // Collecting first matters: garbage freed during drawpoly would enlarge the room and let
        // the first row draw.
        const std::string source = "local t = {} for i = 1, " + std::to_string(entries) +
                                   " do t[i] = {0, 0, 0, 1, 1, 1, 1} end collectgarbage() collectgarbage() "
                                   "squeeze(" +
                                   std::to_string(row.room) + ") obj.drawpoly(t)";
        const std::string raised = thrownText([&] { instance->executeEffect(source); });
        // The budget belongs to the process, so the held bytes go back whether or not the script
        // raised; otherwise later runs would find it nearly full.
        Plugin::LuaMemory::process().release(squeezed);
        squeezed = 0;
        // An empty text marks the row that has to draw; thrownText then answers with its own
        // wording for no exception.
        if (*row.raised) {
            EXPECT_THAT(raised, HasSubstr(row.raised)) << row.room;
        } else {
            EXPECT_EQ(raised, "(nothing thrown)") << row.room;
        }
        EXPECT_EQ(output->drawings.size(), row.drawings) << row.room;
    }
}

TEST_P(DrawFunctionsTest, PolygonsNeedAnEffectRun) {
    // The kind of run is checked before the arguments: in an effect script the same empty table
    // raises "argument not table".
    EXPECT_THAT(movementValue("obj.drawpoly({}) return 1"), HasSubstr("not effect script."));
    EXPECT_THAT(movementValue("obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0) return 1"),
                HasSubstr("not effect script."));
}

// The real object drawing on lavapipe: a 64 × 48 frame, a 16 × 16 red picture.
TEST_P(DrawFunctionsTest, ThePixelsLandWherePlaced) {
    const MediaGpu::Pixel clear{0, 0, 0, 0}, red{0.5f, 0, 0, 1};
    // Vertex colours are straight: (0, 0.25, 0, 0.5) lands premultiplied.
    const MediaGpu::Pixel green{0, 0.125f, 0, 0.5f};
    // Replaces the recorder for this test, so output->drawings stays empty and only the pixels
    // tell the result.
    own->effects[1] = std::make_shared<ShaderOutput>();
    // Polygon coordinates count from the object's place, column 32 + 5 and row 24. The third row's
    // x from -37 to -5 and y from -24 to 0 therefore cover columns 0 to 31 and rows 0 to 23, and
    // the coloured quad fills the lower half of the frame. An alpha of 0.5 halves the
    // premultiplied red from 0.5 to 0.25.
    const struct {
        const char* source;
        bool withImage;
        std::vector<std::pair<std::array<uint32_t, 2>, MediaGpu::Pixel>> pixels;
    } rows[] = {
        // Centred at 32 + 5 + 10: columns 39 to 54.
        {"obj.draw(10)", true, {{{40, 24}, red}, {{53, 24}, red}, {{37, 24}, clear}, {{56, 24}, clear}}},
        {"obj.draw(-37, 0, 0, 1, 0.5)", true, {{{5, 24}, {0.25f, 0, 0, 0.5f}}, {{20, 24}, clear}}},
        {"obj.drawpoly(-37, -24, 0, -5, -24, 0, -5, 0, 0, -37, 0, 0)",
         true,
         {{{2, 2}, red}, {{30, 20}, red}, {{34, 20}, clear}, {{2, 26}, clear}}},
        {"obj.drawpoly({{-37, 0, 0, 0, 0.25, 0, 0.5}, {27, 0, 0, 0, 0.25, 0, 0.5}, {27, 24, 0, 0, 0.25, 0, "
         "0.5}, "
         "{-37, 24, 0, 0, 0.25, 0, 0.5}})",
         false,
         {{{2, 30}, green}, {{60, 46}, green}, {{30, 20}, clear}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        auto target = uniform(64, 48, clear);
        render.view = placement;
        // Must follow the line above, because the saved placement would put the fixture's frame
        // back.
        render.view.frame = target.get();
        auto instance = effectRun(lookAlike);
        if (row.withImage) {
            instance->replaceBuffer(uniform(16, 16, red));
        }
        ASSERT_NO_THROW(instance->executeEffect(row.source));
        const auto pixels = MediaGpu::read(*target);
        for (const auto& [at, expected] : row.pixels) {
            SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
            // Pixels lie row after row, so column 40 of row 24 is at 24 * 64 + 40.
            MediaGpu::expectPixel(pixels[size_t(at[1]) * 64 + at[0]], expected);
        }
    }
}

// Drawing into the frame's temporary buffer on lavapipe: a 64 × 48 frame, a 16 × 16 red picture, the
// drawing of the standard output and of the movie's output.
TEST_P(DrawFunctionsTest, TheDrawTargetTakesTheDrawingInsteadOfTheFrame) {
    using Pixels = std::vector<std::pair<std::array<uint32_t, 2>, MediaGpu::Pixel>>;
    const MediaGpu::Pixel clear{0, 0, 0, 0}, red{0.5f, 0, 0, 1}, blue{0, 0, 1, 1};
    const MediaGpu::Pixel green{0, 0.125f, 0, 0.5f};
    // Spans 32 by 16 around the centre, so it fills a temporary buffer of that size to its
    // corners.
    const std::string square = "obj.drawpoly({{-16, -8, 0, 0, 0.25, 0, 0.5}, {16, -8, 0, 0, 0.25, 0, 0.5}, "
                               "{16, 8, 0, 0, 0.25, 0, 0.5}, {-16, 8, 0, 0, 0.25, 0, 0.5}})";
    // In the temporary buffer the drawing starts from the buffer's centre, not from x 5. An offset
    // of 8 puts the picture's centre at 16 + 8, columns 16 to 31; an offset of -12 puts it at 4,
    // leaving columns 0 to 11 visible and column 20 to show whether the blue survived.
    const struct {
        std::string source;
        std::array<uint32_t, 2> size; // of the temporary buffer afterwards; 0 × 0 for none
        Pixels temporary;
        Pixels frame;
        // Stays false when the drawing went to the temporary buffer, and becomes true only when
        // the frame got it.
        bool drawn;
    } rows[] = {
        // Centred in the buffer, whatever the object's own placement: columns 8 to 23.
        {"obj.ox = 100 obj.setoption('drawtarget', 'tmp', 32, 16) obj.draw()",
         {32, 16},
         {{{8, 8}, red}, {{23, 8}, red}, {{6, 8}, clear}, {{25, 8}, clear}},
         {{{40, 24}, clear}, {{37, 24}, clear}},
         false},
        {"obj.setoption('dst', 'tempbuffer', 32, 16) obj.draw(8, 0, 0, 1, 0.5)",
         {32, 16},
         {{{17, 8}, {0.25f, 0, 0, 0.5f}}, {{14, 8}, clear}},
         {},
         false},
        {"obj.setoption('drawtarget', 'tmp', 32, 16) " + square,
         {32, 16},
         {{{1, 1}, green}, {{30, 14}, green}},
         {},
         false},
        // Back to the frame: the picture lands at its own place, 5 right of the centre.
        {"obj.setoption('drawtarget', 'tmp', 32, 16) obj.setoption('drawtarget', 'frm') obj.draw()",
         {32, 16},
         {{{16, 8}, clear}},
         {{{30, 24}, red}, {{44, 24}, red}, {{27, 24}, clear}},
         true},
        // Nothing made a temporary buffer this frame: the drawing stays on the frame.
        {"obj.setoption('drawtarget', 'tempbuffer') obj.draw()", {0, 0}, {}, {{{30, 24}, red}}, true},
        // Without a size the buffer is taken as it is; with one it is cleared, also at the same size.
        {"obj.setoption('dst', 'tmp', 32, 16) obj.clearbuffer('tempbuffer', 0x0000ff) "
         "obj.setoption('dst', 'tmp') obj.draw(-12)",
         {32, 16},
         {{{2, 8}, red}, {{20, 8}, blue}},
         {},
         false},
        {"obj.setoption('dst', 'tmp', 32, 16) obj.clearbuffer('tempbuffer', 0x0000ff) "
         "obj.setoption('dst', 'tmp', 32, 16) obj.draw(-12)",
         {32, 16},
         {{{2, 8}, red}, {{20, 8}, clear}},
         {},
         false},
        // A copy into the temporary buffer makes a new one of the frame's size, and the drawing follows it.
        {"obj.setoption('dst', 'tmp', 8, 8) obj.copybuffer('tmp', 'frm') obj.draw()",
         {64, 48},
         {{{32, 24}, red}, {{20, 24}, clear}},
         {{{32, 24}, clear}},
         false},
    };
    const std::shared_ptr<Effect::EffectBase> outputs[] = {std::make_shared<VideoOutput>(),
                                                           std::make_shared<MovieOutput>()};
    for (const auto& drawing : outputs) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(typeid(*drawing).name()) + ": " + row.source);
            own->effects[1] = drawing;
            // A new cache for each row, so no temporary buffer survives from the row before. The
            // row that expects none depends on this.
            Render::ResourceCache cache(-1);
            auto target = uniform(64, 48, clear);
            render.view = placement;
            render.view.frame = target.get();
            render.cache = &cache;
            auto instance = effectRun(lookAlike);
            instance->replaceBuffer(uniform(16, 16, red));
            ASSERT_NO_THROW(instance->executeEffect(row.source));
            EXPECT_EQ(instance->drawn(), row.drawn);
            // Null when the script made no temporary buffer, which the size check below reads as 0
            // × 0.
            const std::shared_ptr<Media::ResourceBuffer> temporary = cache.get("tempbuffer");
            EXPECT_EQ((std::array<uint32_t, 2>{temporary ? temporary->width : 0,
                                               temporary ? temporary->height : 0}),
                      row.size);
            if (temporary) {
                const auto pixels = MediaGpu::read(*temporary);
                for (const auto& [at, expected] : row.temporary) {
                    SCOPED_TRACE("temporary " + std::to_string(at[0]) + "," + std::to_string(at[1]));
                    // Uses the buffer's own width, since the copy from the frame replaces an 8
                    // wide buffer with a 64 wide one.
                    MediaGpu::expectPixel(pixels[size_t(at[1]) * temporary->width + at[0]], expected);
                }
            }
            const auto pixels = MediaGpu::read(*target);
            for (const auto& [at, expected] : row.frame) {
                SCOPED_TRACE("frame " + std::to_string(at[0]) + "," + std::to_string(at[1]));
                MediaGpu::expectPixel(pixels[size_t(at[1]) * 64 + at[0]], expected);
            }
        }
    }
    // The caches were local to the loop, while render belongs to the fixture and must not keep
    // pointing at them.
    render.cache = nullptr;
}

// Only the standard outputs lend their drawing to a draw target; another output draws nothing there.
TEST_P(DrawFunctionsTest, ADrawTargetOfAnotherOutputGetsNothing) {
    Render::ResourceCache cache(-1);
    render.cache = &cache;
    // A picture is present and the target exists, so the recorder stays empty because of the
    // output's kind alone. Neither call raises.
    EXPECT_EQ(
        run("obj.setoption('dst', 'tmp', 8, 8) obj.draw() obj.drawpoly(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)"),
        "");
    EXPECT_TRUE(output->drawings.empty());
    EXPECT_FALSE(drawn);
    // Cleared before the local cache goes out of scope.
    render.cache = nullptr;
}

} // namespace
