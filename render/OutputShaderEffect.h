#pragma once

#include "effect/Matrix.h"
#include "effect/OutputView.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ShaderResource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Media {
class VertexList;
class ResourceBuffer;
} // namespace Media
namespace Render {
struct RenderObject;
}

namespace Effect {

// The constant block of the object drawing passes, laid out as the shaders' buffer.
struct ObjectConstants {
    Matrix projection;      // transpose of World x ViewProjection
    float alpha = 1.0f;     //
    int32_t blend = 0;      //
    float pictureSize[2]{}; // read by the one-colour pass only
    Matrix normalWorld;     // inverse of World, read by the shader as the normal matrix
    float shine = 0.0f;     //
    float padding1[3]{};    //
};
static_assert(sizeof(ObjectConstants) == 160);

// Mix-in through which effects place a picture into the frame. All of it runs on the thread that renders
// the frame, under one Direct3D draw scope per draw: the shared constant blocks and the bind cache are
// not guarded otherwise.
class OutputShaderEffect : protected Resource::ShaderStateResource, protected Resource::ShaderResource {
public:
    // The view comes from the render object (its output or control effect).
    void drawObject(Render::RenderObject& render, Media::RenderBuffer& frame, Media::RenderBuffer* picture);
    // The same with the view the caller has already computed for the render object.
    void drawObject(Render::RenderObject& render, const OutputView& view, Media::RenderBuffer& frame,
                    Media::RenderBuffer* picture);
    void drawSimple(Render::RenderObject& render, Media::RenderBuffer& frame, Media::RenderBuffer* picture);
    void drawSimple(Render::RenderObject& render, const OutputView& view, Media::RenderBuffer& frame,
                    Media::RenderBuffer* picture);
    void drawPolygon(const OutputView& placement, Media::ResourceBuffer& target,
                     Media::ResourceBuffer* picture, const std::shared_ptr<Media::VertexList>& vertexList);
    void drawPolygon(const OutputView& placement, Media::ResourceBuffer& target, Media::RenderBuffer* picture,
                     const std::shared_ptr<Media::VertexList>& vertexList);
    void drawOffscreen(Render::RenderObject& render, Media::ResourceBuffer& target,
                       Media::RenderBuffer* picture);
    void drawOffscreen(Render::RenderObject& render, Media::RenderBuffer& target,
                       Media::RenderBuffer* picture);
    void drawTransformed(const OutputView& placement, Media::RenderBuffer& frame,
                         Media::RenderBuffer* picture, bool keepBlending);
    // light is a 48-byte record of the frame's light list.
    void drawShadow(const Media::LightRecord& light, Render::RenderObject& render,
                    Media::ResourceBuffer& shadowMap, Media::RenderBuffer* picture,
                    const std::shared_ptr<Media::VertexList>& vertexList);
    // corners: the frame's corner vectors clockwise from the top left.
    void applyLights(Render::RenderObject& camera, Media::RenderBuffer& frame,
                     const std::array<std::array<float, 3>, 4>& corners);
    void compositeTransparent(Media::RenderBuffer& frame);

protected:
    OutputShaderEffect() = default;

    void bindStates(const Media::SamplerState* sampler, bool hideBackFace, bool hasOwnVertexList);
    // How the flat pass may sample a picture: a texel per pixel, one filtered sample, or over the
    // footprint as the general program decides per pixel.
    enum class FlatSampling { Texel, Once, Footprint };
    // The list's flat pass; for blend mode 0 its program without the other modes, sampling as given.
    void bindFlatPass(const Media::VertexList& list, int32_t blend, FlatSampling sampling);
    void updateConstants(const ObjectConstants& block);
    // Blend mode 0 of a one-colour picture without the texture fetch, or a clear of the frame when the
    // picture covers it whole and the result is its colour everywhere; false where only the general
    // pass gives today's pixels. The constants are uploaded and the states bound.
    bool drawOneColour(const OutputView& view, const Matrix& worldViewProjection, Media::RenderBuffer& frame,
                       const Media::RenderBuffer& picture, const Media::VertexList& quad);
    void prepareTarget(Media::RenderBuffer& frame);
    void drawVertexList(Media::RenderBuffer* picture, const Media::VertexList& vertexList);
    // The object drawing under a camera: the depth pass, or with lights the lit pass and the
    // shadows of the first eight shadow-casting lights. The constants are uploaded and the states bound.
    void drawUnderCamera(Render::RenderObject& render, const OutputView& view, Media::RenderBuffer& frame,
                         Media::RenderBuffer* picture, const Media::VertexList& vertexList, bool lit);

    // Found, not required, when the effect is made: effects are also made where no device exists (the
    // registration of the built-in effects in tests); every draw asserts it.
    Media::Direct3DService* service = System::findService<Media::Direct3DService>();
    // The block updateConstants writes: a class's common one when it has one, else the shader list's.
    Media::ConstantBufferCommon* commonConstants = nullptr;

private:
    template <typename Picture>
    void drawPolygonWith(const OutputView& placement, Media::ResourceBuffer& target, Picture* picture,
                         const std::shared_ptr<Media::VertexList>& vertexList);
    template <typename Target>
    void drawOffscreenInto(Render::RenderObject& render, Target& target, Media::RenderBuffer* picture);
    void bindBlendState(const Media::BlendState* state);
    void drawWithPicture(const std::shared_ptr<Gpu::View>& picture, const Media::VertexList& vertexList);
};

// Row-vector helpers shared with the anchors and the render code.
Matrix multiplyMatrix(const Matrix& a, const Matrix& b);
Matrix lookToMatrix(const std::array<float, 3>& eye, const std::array<float, 3>& direction,
                    const std::array<float, 3>& up);

} // namespace Effect
