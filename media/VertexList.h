#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// Vertex types: every field a 32-bit float, in this order; the same layout is the GPU layout.
// `reserved` is written 0 and read by no shader.
struct XYZ_UV {
    float x, y, z, u, v, alpha, reserved;
};
struct XYZ_COL {
    float x, y, z, r, g, b, a;
};
struct XYZ_UV_NORM {
    float x, y, z, nx, ny, nz, u, v, alpha, reserved;
};
struct XYZ_COL_NORM {
    float x, y, z, nx, ny, nz, r, g, b, a;
};

// Four rows of four floats; a position is the row vector (x, y, z, 1) times the matrix.
using Matrix4 = std::array<std::array<float, 4>, 4>;

// Vertices as the GPU takes them: 28-byte vertices (position, four floats) or 40-byte vertices
// (position, normal, four floats), drawn as a triangle list or a four-vertex strip.
struct PackedVertices {
    static constexpr uint32_t TriangleList = 4;
    static constexpr uint32_t TriangleStrip = 5;

    uint32_t stride = 28;
    uint32_t topology = TriangleList;
    std::vector<float> data;

    uint32_t count() const { return static_cast<uint32_t>(data.size() * sizeof(float) / stride); }
};

class VertexList {
public:
    virtual ~VertexList();

    // Draws the list with the bound pipeline state, under the caller's DrawScope or one of its
    // own; a list too short for one primitive draws nothing.
    virtual void draw() const;
    // The same with a normal per vertex, for the lit pass.
    virtual void drawWithNormal() const;
    // Bind the vertex shader with its input layout and the pixel shader of one pass for the list's
    // vertex type, through the service's bind cache, under the caller's DrawScope. Flat: no depth;
    // depth: the frame's depth and transparent layer; lit: also its normals; shadow: a light's map.
    virtual void bindFlatShader() const = 0;
    virtual void bindDepthShader() const = 0;
    virtual void bindLitShader() const = 0;
    virtual void bindShadowShader() const = 0;
    // A new, empty list of the same kind.
    virtual std::shared_ptr<VertexList> makeEmpty() const = 0;
    virtual bool empty() const = 0;
    virtual size_t size() const = 0;
    // Room for `more` vertices beyond the present ones, for a builder that knows its count.
    virtual void reserve(size_t more) = 0;
    // Appends the source's vertices through `matrix`, scaling their opacity by `alphaFactor`.
    // A source of another vertex type is ignored.
    virtual void appendTransformed(const std::shared_ptr<VertexList>& source, const Matrix4& matrix,
                                   float alphaFactor) = 0;
    // The list packed for drawing without normals (28-byte vertices).
    virtual PackedVertices pack() const = 0;
    // The list packed with a normal per vertex (40-byte vertices); lists without stored normals
    // get one face normal per primitive.
    virtual PackedVertices packWithNormal() const = 0;
};

// The vertices of one type; builders reserve and append to `vertices` directly.
template <class Vertex> class VertexListTemplate : public VertexList {
public:
    void bindFlatShader() const override;
    void bindDepthShader() const override;
    void bindLitShader() const override;
    void bindShadowShader() const override;
    bool empty() const override { return vertices.empty(); }
    size_t size() const override { return vertices.size(); }
    void reserve(size_t more) override;
    void appendTransformed(const std::shared_ptr<VertexList>& source, const Matrix4& matrix,
                           float alphaFactor) override;

    std::vector<Vertex> vertices;
};

// Quads of four consecutive vertices; `Self` is the concrete class that makeEmpty makes.
template <class Vertex, class Self> class VertexListQuadTemplate : public VertexListTemplate<Vertex> {
public:
    void draw() const override;
    void drawWithNormal() const override;
    PackedVertices pack() const override;
    PackedVertices packWithNormal() const override;
    std::shared_ptr<VertexList> makeEmpty() const override { return std::make_shared<Self>(); }
};

// Triangles of three consecutive vertices.
template <class Vertex, class Self> class VertexListTriangleTemplate : public VertexListTemplate<Vertex> {
public:
    void draw() const override;
    void drawWithNormal() const override;
    PackedVertices pack() const override;
    PackedVertices packWithNormal() const override;
    std::shared_ptr<VertexList> makeEmpty() const override { return std::make_shared<Self>(); }
};

class VertexListQuadPosUv : public VertexListQuadTemplate<XYZ_UV, VertexListQuadPosUv> {
public:
    // Overwrites the shared quad centred on the origin with the given size and returns it; the
    // list stays owned by its process-wide holder. One object for every thread: the caller holds a
    // Direct3DService::DrawScope from this call through the draw that uses it.
    static VertexListQuadPosUv* makeCenteredQuad(uint32_t width, uint32_t height);
};
class VertexListQuadPosColor : public VertexListQuadTemplate<XYZ_COL, VertexListQuadPosColor> {};
class VertexListTrianglePosUv : public VertexListTriangleTemplate<XYZ_UV, VertexListTrianglePosUv> {};
class VertexListTrianglePosColor : public VertexListTriangleTemplate<XYZ_COL, VertexListTrianglePosColor> {};
class VertexListQuadPosUvNorm : public VertexListQuadTemplate<XYZ_UV_NORM, VertexListQuadPosUvNorm> {};
class VertexListQuadPosColorNorm : public VertexListQuadTemplate<XYZ_COL_NORM, VertexListQuadPosColorNorm> {};
class VertexListTrianglePosUvNorm
    : public VertexListTriangleTemplate<XYZ_UV_NORM, VertexListTrianglePosUvNorm> {};
class VertexListTrianglePosColorNorm
    : public VertexListTriangleTemplate<XYZ_COL_NORM, VertexListTrianglePosColorNorm> {};
// The class of the shared centred quad; its makeEmpty gives a plain VertexListQuadPosUv.
class VertexListQuadPosUvCommon : public VertexListQuadPosUv {};

} // namespace Media
