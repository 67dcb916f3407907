/*
 * Converts vertex lists into the float layout the GPU takes and draws them. Layout tells the
 * shared templates where each vertex type keeps its fields; quadShape and triangleShape compute
 * the size of the result, and writeQuads and writeTriangles fill exactly that much. The pack
 * methods write into memory of their own, while the draw methods of quads and triangles write
 * straight into upload buffers that all lists share, under a DrawScope. The shaders are bound by
 * separate methods, one for each pass.
 */
#include "media/VertexList.h"

#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace Media {

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged, so a degenerate triangle gets a zero normal rather than the
// NaN of 0 / 0.
Vec3 normalize(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0) {
        return v;
    }
    // The squares can overflow although the components are finite: 1e20 squared exceeds the float
    // range. Dividing by infinity would give a zero vector, which would pass for the degenerate
    // case above, so the result is NaN.
    if (std::isinf(length)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    return {v.x / length, v.y / length, v.z / length};
}

// Where the fields of a vertex type sit, seen as an array of floats: the position at 0, the
// normal (if any) at 3, then a block of four floats whose `opacity`-th float is the opacity; a
// textured type draws with the texture shaders of the passes, the others with the colour shaders.
template <class Vertex> struct Layout;
template <> struct Layout<XYZ_UV> {
    static constexpr bool textured = true;
    static constexpr bool hasNormal = false;
    // Counted from the start of the block, which is at 3 without a normal: the opacity is float 3
    // + 2 = 5 of the vertex.
    static constexpr int opacity = 2;
};
template <> struct Layout<XYZ_COL> {
    static constexpr bool textured = false;
    static constexpr bool hasNormal = false;
    static constexpr int opacity = 3;
};
template <> struct Layout<XYZ_UV_NORM> {
    static constexpr bool textured = true;
    static constexpr bool hasNormal = true;
    // The block starts at 6 behind a normal, so the opacity is float 6 + 2 = 8.
    static constexpr int opacity = 2;
};
template <> struct Layout<XYZ_COL_NORM> {
    static constexpr bool textured = false;
    static constexpr bool hasNormal = true;
    static constexpr int opacity = 3;
};

template <class Vertex> using Floats = std::array<float, sizeof(Vertex) / sizeof(float)>;

template <class Vertex> Floats<Vertex> floatsOf(const Vertex& vertex) {
    // 28 bytes are 3 position and 4 block floats; 40 bytes have 3 normal floats between them. A
    // vertex type of another size stops the build here instead of being packed wrongly.
    static_assert(sizeof(Vertex) == 28 || sizeof(Vertex) == 40);
    Floats<Vertex> floats;
    // Copying the bytes avoids reading the struct through a float pointer, which the aliasing
    // rules do not cover for the whole object.
    std::memcpy(floats.data(), &vertex, sizeof(Vertex));
    return floats;
}

template <class Vertex> Vertex vertexOf(const Floats<Vertex>& floats) {
    Vertex vertex;
    std::memcpy(&vertex, floats.data(), sizeof(Vertex));
    return vertex;
}

template <class Vertex> constexpr size_t blockStart = Layout<Vertex>::hasNormal ? 6 : 3;

template <class Vertex> Vec3 position(const Vertex& vertex) {
    return {vertex.x, vertex.y, vertex.z};
}

// Writes one vertex as the GPU takes it, with `normal` when given, else without any; returns the end.
template <class Vertex> float* put(float* out, const Vertex& vertex, const Vec3* normal) {
    const Floats<Vertex> floats = floatsOf(vertex);
    out = std::copy(floats.begin(), floats.begin() + 3, out);
    if (normal) {
        *out++ = normal->x;
        *out++ = normal->y;
        *out++ = normal->z;
    }
    // Skips the normal stored in the vertex, if it has one; a normal reaches the output only
    // through the parameter.
    const auto block = floats.begin() + blockStart<Vertex>;
    return std::copy(block, block + 4, out);
}

template <class Vertex> float* putStored(float* out, const Vertex& vertex, bool withNormal) {
    if constexpr (Layout<Vertex>::hasNormal) {
        const Vec3 normal{vertex.nx, vertex.ny, vertex.nz};
        return put(out, vertex, withNormal ? &normal : nullptr);
    } else {
        // A type without a stored normal has nothing to write here; writeQuads and writeTriangles
        // give it a face normal through put instead.
        assert(!withNormal);
        return put(out, vertex, nullptr);
    }
}

// One quad's corners in strip order (a, b, c, d), making the triangles (a, b, c) and (c, b, d),
// and its face normal. A folded quad is split along its other diagonal.
struct QuadSplit {
    std::array<int, 4> strip;
    Vec3 normal;
};

// The corners run round the quad's edge. The default split cuts it along corners 1 and 3, into (0,
// 1, 3) and (3, 1, 2), and the two cross products are the normals of these triangles.
QuadSplit splitQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
    const Vec3 first = cross(p3 - p0, p1 - p0);
    const Vec3 second = cross(p2 - p3, p1 - p3);
    // The products are added at full length, so the larger triangle weighs more. For corners
    // (0,0,0), (1,0,0), (1,1,0), (0,1,0) both are (0,0,-1), and so is the result.
    const Vec3 normal = normalize(first + second);
    // A negative dot product means that the two triangles face more than 90 degrees apart. The
    // strip then cuts along corners 0 and 2, giving (1, 2, 0) and (0, 2, 3).
    if (dot(first, second) < 0) {
        return {{1, 2, 0, 3}, normal};
    }
    return {{0, 1, 3, 2}, normal};
}

// Positions within the strip, not corners: with the strip 0, 1, 3, 2 they yield the corners 0, 1,
// 3 and 3, 1, 2.
constexpr std::array<int, 6> stripToList = {0, 1, 2, 2, 1, 3};

// How a list is laid out for the GPU: the stride, the topology and the number of vertices.
struct PackShape {
    uint32_t stride;
    uint32_t topology;
    size_t vertices;

    // The stride is in bytes: 4 vertices of 28 bytes make 28 floats.
    size_t floats() const { return vertices * stride / sizeof(float); }
};

// Exactly one quad becomes a strip of 4 vertices; any other count becomes a list with 6 per quad.
// Left-over vertices are dropped by the division: 9 vertices make 2 quads and 12 packed vertices,
// and 5 make one quad, packed as a list.
template <class Vertex> PackShape quadShape(const std::vector<Vertex>& vertices, bool withNormal) {
    const bool strip = vertices.size() == 4;
    return {withNormal ? 40u : 28u, strip ? PackedVertices::TriangleStrip : PackedVertices::TriangleList,
            vertices.size() / 4 * (strip ? 4 : 6)};
}

template <class Vertex> PackShape triangleShape(const std::vector<Vertex>& vertices, bool withNormal) {
    // Rounds down to whole triangles: 8 vertices give 6. The stride depends on the request alone,
    // so a type with stored normals still packs to 28 bytes without them.
    return {withNormal ? 40u : 28u, PackedVertices::TriangleList, vertices.size() / 3 * 3};
}

// Writes the packed quads from `out` on, quadShape's floats in all.
template <class Vertex> void writeQuads(const std::vector<Vertex>& vertices, bool withNormal, float* out) {
    const size_t quads = vertices.size() / 4;
    // Must be the same test as in quadShape, which sized the memory behind out.
    const bool strip = vertices.size() == 4;
    // Normals stored in the vertices take precedence; a face normal is computed only for types
    // that have none.
    const bool faceNormal = withNormal && !Layout<Vertex>::hasNormal;
    for (size_t k = 0; k < quads; ++k) {
        const Vertex* corner = &vertices[4 * k];
        // This split stays whenever no face normal is computed, so the check for folded quads
        // applies only to types without normals that are packed with them.
        QuadSplit split{{0, 1, 3, 2}, {}};
        if (faceNormal) {
            split =
                splitQuad(position(corner[0]), position(corner[1]), position(corner[2]), position(corner[3]));
        }
        for (size_t i = 0; i < (strip ? 4 : 6); ++i) {
            const Vertex& vertex = corner[split.strip[strip ? i : stripToList[i]]];
            out = faceNormal ? put(out, vertex, &split.normal) : putStored(out, vertex, withNormal);
        }
    }
}

// Writes the packed triangles from `out` on, triangleShape's floats in all.
template <class Vertex>
void writeTriangles(const std::vector<Vertex>& vertices, bool withNormal, float* out) {
    const size_t triangles = vertices.size() / 3;
    // No face normal is needed here, so the vertices go out one by one in their own order. The
    // bound leaves out an incomplete last triangle.
    if (!withNormal || Layout<Vertex>::hasNormal) {
        for (size_t k = 0; k < triangles * 3; ++k)
            out = putStored(out, vertices[k], withNormal);
        return;
    }
    for (size_t k = 0; k < triangles; ++k) {
        const Vertex* corner = &vertices[3 * k];
        const Vec3 p0 = position(corner[0]);
        // The same orientation as in splitQuad: for (0,0,0), (1,0,0), (0,1,0) the normal is
        // (0,0,-1). All three corners receive it.
        const Vec3 normal = normalize(cross(position(corner[2]) - p0, position(corner[1]) - p0));
        for (int i = 0; i < 3; ++i) {
            out = put(out, corner[i], &normal);
        }
    }
}

template <class Write> PackedVertices packInto(const PackShape& shape, const Write& write) {
    PackedVertices packed;
    packed.stride = shape.stride;
    packed.topology = shape.topology;
    packed.data.resize(shape.floats());
    // The writer gets no length, so it must fill exactly the floats that the shape announced.
    write(packed.data.data());
    return packed;
}

// Multiplies the point as a row vector, so the translation sits in row 3 of the matrix, and then
// divides by the fourth component. That component is 1 when the last column is (0, 0, 0, 1); if it
// is 0, the result is infinite or NaN and is passed on as such.
Vec3 transform(Vec3 p, const Matrix4& m) {
    std::array<float, 4> r;
    for (int c = 0; c < 4; ++c) {
        r[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c];
    }
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// Made before start-up; filled and drawn by one rendering thread at a time, under its DrawScope.
std::shared_ptr<VertexListQuadPosUvCommon> sharedCenteredQuad = [] {
    auto quad = std::make_shared<VertexListQuadPosUvCommon>();
    quad->vertices.resize(4, XYZ_UV{});
    return quad;
}();

Shader::ShaderList& shaderList() {
    Shader::ShaderList* list = Resource::sharedShaderLists().shaderList;
    assert(list && "the shared shader list is registered before anything is drawn");
    return *list;
}

// The four-vertex strips of single quads, one per stride, overwritten for every draw: a draw copies
// its vertices when it is recorded. Used only under a DrawScope.
Media::VertexBufferCommon& stripBuffer(uint32_t stride) {
    Shader::ShaderList& list = shaderList();
    // Chosen by stride alone, so coloured vertices without normals go through textureStrip as
    // well.
    return stride == 40 ? list.normalStrip : list.textureStrip;
}

// The upload buffer of the triangle lists, overwritten by every draw like the strips and grown by
// doubling, so that a frame of many lists makes no buffer per draw. Used only under a DrawScope.
VertexBufferCommon& listBuffer(size_t bytes) {
    static VertexBufferCommon list;
    const size_t held = list.buffer ? list.buffer->size() : 0;
    // Growing drops the old contents, which is fine because each draw writes its data anew. With
    // 1000 bytes held, a need of 1200 makes 2000, and a need of 5000 makes 5000.
    if (held < bytes)
        list.buffer = std::make_shared<Gpu::Buffer>(std::max(bytes, held * 2));
    list.topology = VertexBufferCommon::TriangleList;
    return list;
}

// Packs straight into the upload buffer of its topology, so that a draw makes no copy of its own.
template <class Write> void drawShaped(const PackShape& shape, const Write& write) {
    // An empty list leaves before the scope is taken and the buffers are touched.
    if (shape.vertices == 0) {
        return;
    }
    // Taken before the shared buffers are fetched and held to the end of the function, so that no
    // other draw can overwrite them between the write and the draw call.
    Direct3DService::DrawScope scope;
    Direct3DService& service = Direct3DService::Get();
    const size_t bytes = shape.floats() * sizeof(float);
    if (shape.topology == PackedVertices::TriangleStrip) {
        assert(shape.vertices == 4);
        VertexBufferCommon& strip = stripBuffer(shape.stride);
        // The strips have a fixed size of four vertices, 112 or 160 bytes, and never grow.
        assert(strip.buffer->size() == bytes);
        write(reinterpret_cast<float*>(strip.buffer->data()));
        service.drawVertexBuffer(strip);
        return;
    }
    VertexBufferCommon& list = listBuffer(bytes);
    write(reinterpret_cast<float*>(list.buffer->data()));
    // The buffer may be longer than this draw needs, with older data behind it, so the count
    // limits what is drawn. Count and stride have to be set every time, because the previous list
    // left its own.
    list.count = static_cast<uint32_t>(shape.vertices);
    list.stride = shape.stride;
    service.drawVertexBuffer(list);
}

// The shaders of the four passes for one vertex type, as members of the shader list.
struct PassShaders {
    // Pointers to members let the tables below be constants, although the shader list itself is
    // only reached at run time.
    VertexShader Shader::ShaderList::*flatVertex;
    PixelShader Shader::ShaderList::*flatPixel;
    VertexShader Shader::ShaderList::*depthVertex;
    PixelShader Shader::ShaderList::*depthPixel;
    VertexShader Shader::ShaderList::*litVertex;
    PixelShader Shader::ShaderList::*litPixel;
    VertexShader Shader::ShaderList::*shadowVertex;
    PixelShader Shader::ShaderList::*shadowPixel;
};

constexpr PassShaders textureShaders{
    &Shader::ShaderList::flatTextureVertexShader,   &Shader::ShaderList::flatTexturePixelShader,
    &Shader::ShaderList::depthTextureVertexShader,  &Shader::ShaderList::depthTexturePixelShader,
    &Shader::ShaderList::litTextureVertexShader,    &Shader::ShaderList::litTexturePixelShader,
    &Shader::ShaderList::shadowTextureVertexShader, &Shader::ShaderList::shadowTexturePixelShader,
};
constexpr PassShaders colorShaders{
    &Shader::ShaderList::flatColorVertexShader,   &Shader::ShaderList::flatColorPixelShader,
    &Shader::ShaderList::depthColorVertexShader,  &Shader::ShaderList::depthColorPixelShader,
    &Shader::ShaderList::litColorVertexShader,    &Shader::ShaderList::litColorPixelShader,
    &Shader::ShaderList::shadowColorVertexShader, &Shader::ShaderList::shadowColorPixelShader,
};

template <class Vertex> constexpr const PassShaders& shadersOf() {
    // Only texture or colour decides; whether the vertex type stores a normal has no influence on
    // the shaders.
    return Layout<Vertex>::textured ? textureShaders : colorShaders;
}

void bindPair(VertexShader Shader::ShaderList::*vertex, PixelShader Shader::ShaderList::*pixel) {
    Shader::ShaderList& list = shaderList();
    (list.*vertex).bind();
    PixelShader& shader = list.*pixel;
    Direct3DService& service = Direct3DService::Get();
    // Skips the context call when this pixel shader is already set. The comparison goes by
    // address, so it relies on the shaders staying in place within the list.
    if (service.cache().currentPixelShader == &shader) {
        return;
    }
    service.context->setPixelShader(shader.shader);
    // Recorded along with the context call above; if the two went apart, a later bind could be
    // skipped while another shader is set.
    service.cache().currentPixelShader = &shader;
}

} // namespace

VertexList::~VertexList() = default;

template <class Vertex> void VertexListTemplate<Vertex>::bindFlatShader() const {
    bindPair(shadersOf<Vertex>().flatVertex, shadersOf<Vertex>().flatPixel);
}

template <class Vertex> void VertexListTemplate<Vertex>::bindDepthShader() const {
    bindPair(shadersOf<Vertex>().depthVertex, shadersOf<Vertex>().depthPixel);
}

template <class Vertex> void VertexListTemplate<Vertex>::bindLitShader() const {
    bindPair(shadersOf<Vertex>().litVertex, shadersOf<Vertex>().litPixel);
}

template <class Vertex> void VertexListTemplate<Vertex>::bindShadowShader() const {
    bindPair(shadersOf<Vertex>().shadowVertex, shadersOf<Vertex>().shadowPixel);
}

// The general route for any list that can pack itself: it packs into memory of its own and copies
// that into the upload buffer. Quad and triangle lists have their own versions below, which save
// this copy.
void VertexList::draw() const {
    const PackedVertices packed = pack();
    drawShaped(PackShape{packed.stride, packed.topology, packed.count()},
               [&](float* out) { std::copy(packed.data.begin(), packed.data.end(), out); });
}

void VertexList::drawWithNormal() const {
    const PackedVertices packed = packWithNormal();
    drawShaped(PackShape{packed.stride, packed.topology, packed.count()},
               [&](float* out) { std::copy(packed.data.begin(), packed.data.end(), out); });
}

template <class Vertex> void VertexListTemplate<Vertex>::reserve(size_t more) {
    // more is counted on top of the vertices already held, whereas the vector's reserve expects
    // the total.
    vertices.reserve(vertices.size() + more);
}

template <class Vertex>
void VertexListTemplate<Vertex>::appendTransformed(const std::shared_ptr<VertexList>& source,
                                                   const Matrix4& matrix, float alphaFactor) {
    // A null source or a list of another vertex type yields null here, and the call then changes
    // nothing.
    const auto* from = dynamic_cast<const VertexListTemplate<Vertex>*>(source.get());
    if (!from) {
        return;
    }
    // Counted first: the source may be this list.
    const size_t count = from->vertices.size();
    // Grown geometrically: lists that take many small appends (particles) would otherwise copy themselves
    // on each one.
    if (vertices.capacity() - vertices.size() < count)
        vertices.reserve(std::max(vertices.size() + count, 2 * vertices.capacity()));
    // Since count is fixed, appending a list to itself ends: 3 vertices become 6. The room
    // reserved above keeps push_back from moving the vertices while they are being read.
    for (size_t i = 0; i < count; ++i) {
        Floats<Vertex> floats = floatsOf(from->vertices[i]);
        const Vec3 p{floats[0], floats[1], floats[2]};
        const Vec3 moved = transform(p, matrix);
        if constexpr (Layout<Vertex>::hasNormal) {
            // Moves the tip of the normal and subtracts the moved position, so that a translation
            // cancels out. The length is not restored: a matrix that scales by 2 doubles the
            // normal.
            const Vec3 normal = transform(p + Vec3{floats[3], floats[4], floats[5]}, matrix) - moved;
            floats[3] = normal.x;
            floats[4] = normal.y;
            floats[5] = normal.z;
        }
        floats[0] = moved.x;
        floats[1] = moved.y;
        floats[2] = moved.z;
        // Multiplies the opacity already there, so factors add up over nested appends: 0.5 applied
        // to 0.5 gives 0.25.
        floats[blockStart<Vertex> + Layout<Vertex>::opacity] *= alphaFactor;
        vertices.push_back(vertexOf<Vertex>(floats));
    }
}

template <class Vertex, class Self> PackedVertices VertexListQuadTemplate<Vertex, Self>::pack() const {
    return packInto(quadShape(this->vertices, false),
                    [this](float* out) { writeQuads(this->vertices, false, out); });
}

template <class Vertex, class Self>
PackedVertices VertexListQuadTemplate<Vertex, Self>::packWithNormal() const {
    // The shape and the writer must be given the same flag, since one sizes the memory that the
    // other fills: a single quad takes 40 floats with normals and 28 without.
    return packInto(quadShape(this->vertices, true),
                    [this](float* out) { writeQuads(this->vertices, true, out); });
}

template <class Vertex, class Self> void VertexListQuadTemplate<Vertex, Self>::draw() const {
    // Writes directly into the upload buffer; the vertices must not change until the call returns.
    drawShaped(quadShape(this->vertices, false),
               [this](float* out) { writeQuads(this->vertices, false, out); });
}

template <class Vertex, class Self> void VertexListQuadTemplate<Vertex, Self>::drawWithNormal() const {
    drawShaped(quadShape(this->vertices, true),
               [this](float* out) { writeQuads(this->vertices, true, out); });
}

template <class Vertex, class Self> PackedVertices VertexListTriangleTemplate<Vertex, Self>::pack() const {
    return packInto(triangleShape(this->vertices, false),
                    [this](float* out) { writeTriangles(this->vertices, false, out); });
}

template <class Vertex, class Self>
PackedVertices VertexListTriangleTemplate<Vertex, Self>::packWithNormal() const {
    return packInto(triangleShape(this->vertices, true),
                    [this](float* out) { writeTriangles(this->vertices, true, out); });
}

template <class Vertex, class Self> void VertexListTriangleTemplate<Vertex, Self>::draw() const {
    drawShaped(triangleShape(this->vertices, false),
               [this](float* out) { writeTriangles(this->vertices, false, out); });
}

template <class Vertex, class Self> void VertexListTriangleTemplate<Vertex, Self>::drawWithNormal() const {
    // Types without stored normals are given one normal for each triangle here, so neighbouring
    // triangles do not share a smoothed one.
    drawShaped(triangleShape(this->vertices, true),
               [this](float* out) { writeTriangles(this->vertices, true, out); });
}

// Fills the one shared quad and returns it without handing over ownership. The next call
// overwrites it, so it has to be used before then, and by one rendering thread at a time.
VertexListQuadPosUv* VertexListQuadPosUv::makeCenteredQuad(uint32_t width, uint32_t height) {
    // Converted before halving, so odd sizes keep their half pixel: a width of 5 reaches from -2.5
    // to 2.5.
    const float w = static_cast<float>(width) / 2;
    const float h = static_cast<float>(height) / 2;
    // The corners run round the edge, as splitQuad expects, with texture coordinate (0, 0) at (-w,
    // -h) and opacity 1. A size of 200 by 100 spans (-100, -50) to (100, 50).
    sharedCenteredQuad->vertices = {
        {-w, -h, 0, 0, 0, 1, 0}, {w, -h, 0, 1, 0, 1, 0}, {w, h, 0, 1, 1, 1, 0}, {-w, h, 0, 0, 1, 1, 0}};
    return sharedCenteredQuad.get();
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. A new vertex type needs its lines here and a Layout of its own.
template class VertexListTemplate<XYZ_UV>;
template class VertexListTemplate<XYZ_COL>;
template class VertexListTemplate<XYZ_UV_NORM>;
template class VertexListTemplate<XYZ_COL_NORM>;
template class VertexListQuadTemplate<XYZ_UV, VertexListQuadPosUv>;
template class VertexListQuadTemplate<XYZ_COL, VertexListQuadPosColor>;
template class VertexListTriangleTemplate<XYZ_UV, VertexListTrianglePosUv>;
template class VertexListTriangleTemplate<XYZ_COL, VertexListTrianglePosColor>;
template class VertexListQuadTemplate<XYZ_UV_NORM, VertexListQuadPosUvNorm>;
template class VertexListQuadTemplate<XYZ_COL_NORM, VertexListQuadPosColorNorm>;
template class VertexListTriangleTemplate<XYZ_UV_NORM, VertexListTrianglePosUvNorm>;
template class VertexListTriangleTemplate<XYZ_COL_NORM, VertexListTrianglePosColorNorm>;

} // namespace Media
