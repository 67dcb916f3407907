/*
 * Checks how lists of vertices are packed for drawing, how one list is appended to another through
 * a matrix, and what reaches the pixels. Packing turns quads into a strip or a triangle list and
 * can add a normal to each vertex, in which case a folded quad is cut along its other diagonal.
 * Most packing tests put a vertex's number into one of its fields and read the numbers back as the
 * order. The last tests draw on a 4 by 4 target and compare which pixels were covered.
 */
#include "media/VertexList.h"

#include "MediaGpu.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <typeinfo>
#include <vector>

namespace {

using namespace Media;

// Positions are multiplied as rows, so a matrix carries its translation in the fourth row, as the
// other matrices below do.
constexpr Matrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Vertex i carries i in `u`, so the packed order can be read back.
template <class List> std::shared_ptr<List> numbered(size_t count) {
    // Works for lists whose vertex is x, y, z, u, v, alpha and a reserved field, where `u` is the
    // fourth float.
    auto list = std::make_shared<List>();
    for (size_t i = 0; i < count; ++i) {
        list->vertices.push_back({0, 0, 0, static_cast<float>(i), 0, 1, 0});
    }
    return list;
}

std::vector<int> packedOrder(const PackedVertices& packed) {
    std::vector<int> order;
    // A packed vertex has 7 floats, or 10 when a normal sits at 3 to 5. The field that carries the
    // number is therefore at 3 without a normal and at 6 with one.
    const size_t floats = packed.stride / sizeof(float);
    for (size_t i = 0; i < packed.count(); ++i) {
        order.push_back(static_cast<int>(packed.data[i * floats + (floats == 10 ? 6 : 3)]));
    }
    return order;
}

// One quad becomes a strip in the order 0, 1, 3, 2. Any other count gives a triangle list, each
// quad as 0, 1, 3 and 3, 1, 2. Vertices that do not complete a quad or a triangle are dropped: six
// quad vertices give one quad, but as a list, since the strip is for exactly four.
TEST(VertexList, PackingOrder) {
    constexpr uint32_t list = PackedVertices::TriangleList;
    constexpr uint32_t strip = PackedVertices::TriangleStrip;
    struct Case {
        bool quads;
        size_t count;
        uint32_t topology;
        std::vector<int> order;
    } cases[] = {
        {true, 0, list, {}},
        {true, 3, list, {}},
        {true, 4, strip, {0, 1, 3, 2}},
        {true, 6, list, {0, 1, 3, 3, 1, 2}},
        {true, 8, list, {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}},
        {false, 0, list, {}},
        {false, 2, list, {}},
        {false, 3, list, {0, 1, 2}},
        {false, 7, list, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.quads ? "quads " : "triangles ") << c.count);
        std::shared_ptr<VertexList> vertices;
        if (c.quads) {
            vertices = numbered<VertexListQuadPosUv>(c.count);
        } else {
            vertices = numbered<VertexListTrianglePosUv>(c.count);
        }
        // This speaks of the stored vertices, not the packed ones: three vertices in a quad list
        // pack to nothing, yet the list is not empty.
        EXPECT_EQ(vertices->empty(), c.count == 0);
        for (bool withNormal : {false, true}) {
            const PackedVertices packed = withNormal ? vertices->packWithNormal() : vertices->pack();
            // 40 bytes are ten floats and 28 are seven.
            EXPECT_EQ(packed.stride, withNormal ? 40u : 28u);
            EXPECT_EQ(packed.topology, c.topology);
            EXPECT_EQ(packedOrder(packed), c.order);
        }
    }
}

// The value of each field is its place in the full layout, so 4, 5 and 6 are the normal. A type
// that stores normals passes them on unchanged in packWithNormal() and loses them in pack(); a
// type without them is already in the packed layout.
TEST(VertexList, PackedFieldsOfEachType) {
    const std::vector<float> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<float> withoutNormal = {1, 2, 3, 7, 8, 9, 10};
    auto uvNorm = std::make_shared<VertexListTrianglePosUvNorm>();
    uvNorm->vertices.assign(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto colorNorm = std::make_shared<VertexListQuadPosColorNorm>();
    colorNorm->vertices.assign(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto color = std::make_shared<VertexListTrianglePosColor>();
    color->vertices.assign(3, {1, 2, 3, 7, 8, 9, 10});
    struct Case {
        const char* name;
        std::shared_ptr<VertexList> list;
        bool withNormal;
        std::vector<float> first;
    } cases[] = {
        {"uv norm, no normal", uvNorm, false, withoutNormal},
        {"uv norm, normal", uvNorm, true, all},
        {"colour norm, no normal", colorNorm, false, withoutNormal},
        {"colour norm, normal", colorNorm, true, all},
        {"colour, copied", color, false, withoutNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PackedVertices packed = c.withNormal ? c.list->packWithNormal() : c.list->pack();
        // The stride is in bytes, so dividing by four gives the floats of the first vertex.
        const std::vector<float> first(packed.data.begin(), packed.data.begin() + packed.stride / 4);
        EXPECT_EQ(first, c.first);
    }
}

// The normal is the unit vector opposite to the cross product of the edges from corner 0 to
// corners 1 and 2. For the tilted triangle, (0,0,3) × (4,0,0) is (0,12,0), which gives (0,-1,0). A
// triangle without area gets a zero normal, while one whose products overflow a float gets NaN on
// all three axes.
TEST(VertexList, FaceNormalsAndFoldSplit) {
    const float huge = 3e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the folded quad the halves 0, 1, 3 and 3, 1, 2 face opposite ways, so the cut moves to
    // the diagonal from 0 to 2 and the strip becomes 1, 2, 0, 3. A half without area is no fold:
    // that quad keeps 0, 1, 3, 2 and takes its normal from the other half.
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> corners;
        std::array<float, 3> normal;
        std::vector<int> order; // four-vertex strip for quads
    } cases[] = {
        {"flat quad", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, -1}, {0, 1, 3, 2}},
        {"reversed quad", {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, {0, 0, 1}, {0, 1, 3, 2}},
        {"folded quad", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {2, 2, 0}}, {0, 0, -1}, {1, 2, 0, 3}},
        {"one half degenerate", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}}, {0, 0, -1}, {0, 1, 3, 2}},
        {"quad in x = 0", {{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}}, {-1, 0, 0}, {0, 1, 3, 2}},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, -1}, {0, 1, 2}},
        {"tilted triangle", {{0, 0, 0}, {0, 0, 3}, {4, 0, 0}}, {0, -1, 0}, {0, 1, 2}},
        {"point triangle", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 0, 0}, {0, 1, 2}},
        {"overflowing triangle", {{0, 0, 0}, {huge, 0, 0}, {0, huge, 0}}, {nan, nan, nan}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<VertexList> vertices;
        if (c.corners.size() == 4) {
            auto quad = std::make_shared<VertexListQuadPosUv>();
            for (size_t i = 0; i < 4; ++i) {
                const auto& p = c.corners[i];
                quad->vertices.push_back({p[0], p[1], p[2], static_cast<float>(i), 0, 1, 0});
            }
            vertices = quad;
        } else {
            // This type has no `u`, so the number travels in the red field, which is also the
            // seventh float once the normal is added.
            auto triangle = std::make_shared<VertexListTrianglePosColor>();
            for (size_t i = 0; i < 3; ++i) {
                const auto& p = c.corners[i];
                triangle->vertices.push_back({p[0], p[1], p[2], static_cast<float>(i), 0, 0, 1});
            }
            vertices = triangle;
        }
        const PackedVertices packed = vertices->packWithNormal();
        EXPECT_EQ(packedOrder(packed), c.order);
        for (size_t i = 0; i < packed.count(); ++i) {
            for (size_t axis = 0; axis < 3; ++axis) {
                // Ten floats to a vertex, with the normal after the three of the position.
                const float got = packed.data[i * 10 + 3 + axis];
                // NaN is not equal even to itself, so it needs a check of its own.
                if (std::isnan(c.normal[axis])) {
                    EXPECT_TRUE(std::isnan(got)) << "vertex " << i << " axis " << axis;
                } else {
                    EXPECT_FLOAT_EQ(got, c.normal[axis]) << "vertex " << i << " axis " << axis;
                }
            }
        }
    }
}

// The first quad is flat and the second, with its last corner at (2, 2), is folded. Only the
// second changes its cut, so the choice is made for each quad and not for the whole list.
TEST(VertexList, FoldedQuadsSplitAlongTheOtherDiagonalInTriangleLists) {
    auto quads = std::make_shared<VertexListQuadPosUv>();
    const float corners[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}, {2, 2}};
    for (size_t i = 0; i < 8; ++i) {
        quads->vertices.push_back({corners[i][0], corners[i][1], 0, static_cast<float>(i), 0, 1, 0});
    }
    // For the second quad 5, 6, 4 and 4, 6, 7 share the edge from 4 to 6, where the usual cut
    // shares the one from 5 to 7.
    EXPECT_EQ(packedOrder(quads->packWithNormal()), (std::vector<int>{0, 1, 3, 3, 1, 2, 5, 6, 4, 4, 6, 7}));
    // Without normals the split never changes.
    EXPECT_EQ(packedOrder(quads->pack()), (std::vector<int>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
}

TEST(VertexList, AppendTransformedMovesScalesAndFilters) {
    // A vertex already in the target, to show that appending adds behind it.
    auto target = std::make_shared<VertexListQuadPosUv>();
    target->vertices.push_back({9, 9, 9, 9, 9, 1, 0});

    auto otherType = std::make_shared<VertexListQuadPosColor>();
    otherType->vertices.push_back({1, 2, 3, 1, 1, 1, 1});
    // A list with colour vertices cannot go into one with texture coordinates; the call leaves the
    // target as it was and raises no error.
    target->appendTransformed(otherType, identity, 0.5f);
    ASSERT_EQ(target->vertices.size(), 1u);

    auto triangle = std::make_shared<VertexListTrianglePosUv>();
    triangle->vertices.push_back({1, 2, 3, 0.25f, 0.75f, 0.8f, 0});
    // Triangles are accepted by a quad list, because only the kind of vertex has to agree. The
    // last argument multiplies the opacity: 0.8 × 0.5 is 0.4.
    target->appendTransformed(triangle, identity, 0.5f);
    ASSERT_EQ(target->vertices.size(), 2u);
    const XYZ_UV kept = target->vertices[1];
    EXPECT_EQ((std::array<float, 7>{kept.x, kept.y, kept.z, kept.u, kept.v, kept.alpha, kept.reserved}),
              (std::array<float, 7>{1, 2, 3, 0.25f, 0.75f, 0.4f, 0}));

    // Scale by 2, move by (1, 2, 3), with a fourth column that the position is divided by.
    const Matrix4 moved = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 2}}};
    target->appendTransformed(triangle, moved, 1);
    // The fourth component comes to 2, so x is (1 × 2 + 1) / 2 = 1.5, y is (2 × 2 + 2) / 2 = 3 and
    // z is (3 × 2 + 3) / 2 = 4.5.
    const XYZ_UV placed = target->vertices[2];
    EXPECT_EQ((std::array<float, 4>{placed.x, placed.y, placed.z, placed.alpha}),
              (std::array<float, 4>{1.5f, 3, 4.5f, 0.8f}));

    // Appending a list to itself doubles it.
    target->appendTransformed(target, identity, 1);
    // Source and target are the same vector here, so its growth must neither lengthen the run
    // being copied nor disturb what is still to be read. Vertex 5 is the copy of vertex 2.
    ASSERT_EQ(target->vertices.size(), 6u);
    EXPECT_EQ(target->vertices[5].x, 1.5f);
}

TEST(VertexList, AppendTransformedCarriesNormalsAndColourOpacity) {
    auto source = std::make_shared<VertexListQuadPosColorNorm>();
    source->vertices.push_back({1, 1, 1, 0, 1, 0, 0.2f, 0.4f, 0.6f, 0.8f});
    auto target = std::make_shared<VertexListTrianglePosColorNorm>();
    // The move by 5 shifts the position from 1 to 6 but leaves the normal alone, while the stretch
    // by 3 acts on both. Of the colour only the alpha is scaled, from 0.8 to 0.4.
    const Matrix4 stretch = {{{1, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    target->appendTransformed(source, stretch, 0.5f);
    ASSERT_EQ(target->vertices.size(), 1u);
    const XYZ_COL_NORM v = target->vertices[0];
    // The normal goes through the matrix as a difference of points and is not renormalised.
    EXPECT_EQ((std::array<float, 10>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.r, v.g, v.b, v.a}),
              (std::array<float, 10>{6, 3, 1, 0, 3, 0, 0.2f, 0.4f, 0.6f, 0.4f}));
}

// Each call returns the same object with new corners, so a pointer from an earlier call shows the
// later size. Callers use the quad before asking for the next one and do not delete it.
TEST(VertexList, CenteredQuadIsSharedAndRewritten) {
    VertexListQuadPosUv* first = VertexListQuadPosUv::makeCenteredQuad(3, 5);
    VertexListQuadPosUv* quad = VertexListQuadPosUv::makeCenteredQuad(1920, 1080);
    EXPECT_EQ(first, quad);
    EXPECT_EQ(typeid(*quad), typeid(VertexListQuadPosUvCommon));
    // Each row is x, y, u, v. The quad is centred on the origin, so 1920 by 1080 reaches from -960
    // to 960 and from -540 to 540.
    const float expected[4][4] = {{-960, -540, 0, 0}, {960, -540, 1, 0}, {960, 540, 1, 1}, {-960, 540, 0, 1}};
    ASSERT_EQ(quad->vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const XYZ_UV& v = quad->vertices[i];
        EXPECT_EQ(
            (std::array<float, 7>{v.x, v.y, v.z, v.u, v.v, v.alpha, v.reserved}),
            (std::array<float, 7>{expected[i][0], expected[i][1], 0, expected[i][2], expected[i][3], 1, 0}))
            << "corner " << i;
    }
    // An odd size keeps its half in float.
    EXPECT_EQ(VertexListQuadPosUv::makeCenteredQuad(3, 1)->vertices[0].x, -1.5f);
}

// The shared quad's class is the exception: it makes an ordinary quad list, so that filling the
// new list cannot touch the shared one.
TEST(VertexList, MakeEmptyGivesAFreshListOfTheSameClass) {
    struct Case {
        std::shared_ptr<VertexList> list;
        const std::type_info& made;
    } cases[] = {
        {std::make_shared<VertexListQuadPosUv>(), typeid(VertexListQuadPosUv)},
        {std::make_shared<VertexListQuadPosColor>(), typeid(VertexListQuadPosColor)},
        {std::make_shared<VertexListTrianglePosUv>(), typeid(VertexListTrianglePosUv)},
        {std::make_shared<VertexListTrianglePosColor>(), typeid(VertexListTrianglePosColor)},
        {std::make_shared<VertexListQuadPosUvNorm>(), typeid(VertexListQuadPosUvNorm)},
        {std::make_shared<VertexListQuadPosColorNorm>(), typeid(VertexListQuadPosColorNorm)},
        {std::make_shared<VertexListTrianglePosUvNorm>(), typeid(VertexListTrianglePosUvNorm)},
        {std::make_shared<VertexListTrianglePosColorNorm>(), typeid(VertexListTrianglePosColorNorm)},
        {std::make_shared<VertexListQuadPosUvCommon>(), typeid(VertexListQuadPosUv)},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<VertexList> made = c.list->makeEmpty();
        EXPECT_EQ(typeid(*made), c.made) << typeid(*c.list).name();
        EXPECT_TRUE(made->empty());
        EXPECT_NE(made, c.list);
    }
    // The same through the real shared object, which holds four vertices at this point: the new
    // list is a different object and starts empty.
    VertexListQuadPosUv* shared = VertexListQuadPosUv::makeCenteredQuad(2, 2);
    const std::shared_ptr<VertexList> made = shared->makeEmpty();
    EXPECT_NE(made.get(), shared);
    EXPECT_TRUE(made->empty());
}

// A suite of its own, since GoogleTest does not allow TEST and TEST_F to share a suite name.
class VertexListDraw : public MediaGpu::Test {};

// Draws `list` in white into a cleared 4 by 4 target and returns which pixels it covered.
std::vector<bool> covered(const VertexList& list) {
    // Declared first, so the scope stays open across making the target, drawing and reading back.
    Direct3DService::DrawScope scope;
    auto target = MediaGpu::whiteFillTarget(4, 4);
    list.draw();
    std::vector<bool> result;
    for (const MediaGpu::Pixel& pixel : MediaGpu::read(*target)) {
        // Coverage is read from the alpha, which must be exactly 1.
        result.push_back(pixel.a == 1.0f);
    }
    return result;
}

// The corners run round the quad from the top left, the order in which the packing expects them;
// going across instead would make it fold over.
void addQuad(VertexListQuadPosUv& list, float left, float top, float right, float bottom) {
    list.vertices.insert(list.vertices.end(), {{left, top, 0, 0, 0, 1, 0},
                                               {right, top, 0, 1, 0, 1, 0},
                                               {right, bottom, 0, 1, 1, 1, 0},
                                               {left, bottom, 0, 0, 1, 1, 0}});
}

TEST_F(VertexListDraw, QuadsCoverTheirArea) {
    // Sixteen pixels in rows from the top. The y axis points up, so a quad from y 1 down to 0
    // fills the first two rows.
    const std::vector<bool> topHalf = {true,  true,  true,  true,  true,  true,  true,  true,
                                       false, false, false, false, false, false, false, false};
    VertexListQuadPosUv single;
    addQuad(single, -1, 1, 1, 0);
    EXPECT_EQ(covered(single), topHalf);
    // Drawn again through the same strip with other corners.
    VertexListQuadPosUv bottom;
    addQuad(bottom, -1, 0, 1, -1);
    // Reading the pixels backwards turns the upper half into the lower one.
    std::vector<bool> bottomHalf(topHalf.rbegin(), topHalf.rend());
    EXPECT_EQ(covered(bottom), bottomHalf);

    // Two quads that touch only at the centre. They are packed as a triangle list, and any
    // triangle joining them would colour pixels in the two quarters that must stay clear.
    VertexListQuadPosUv two;
    addQuad(two, -1, 1, 0, 0);
    addQuad(two, 0, 0, 1, -1);
    EXPECT_EQ(covered(two), (std::vector<bool>{true, true, false, false, true, true, false, false, false,
                                               false, true, true, false, false, true, true}));

    // Drawing an empty list is allowed and covers nothing.
    EXPECT_EQ(covered(VertexListQuadPosUv{}), std::vector<bool>(16, false));
}

} // namespace
