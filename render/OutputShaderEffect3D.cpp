// The object drawing under a camera: depth and lit passes, shadows, lighting and the transparent layer.
#include "effect/RenderMath.h"
#include "media/StateLists.h"
#include "media/VertexList.h"
#include "render/ControlSources.h"
#include "render/ObjectPasses.h"
#include "render/OutputShaderEffect.h"
#include "render/RenderObject.h"

#include <cassert>

namespace Effect {

namespace {

// Fallback indices into the shared sampler list, used when the view carries no sampler of its own:
// the first for a plain quad, the second for an object that has its own vertex list.
constexpr size_t kQuadSampler = 0;
constexpr size_t kVertexListSampler = 1;

// One object into the shadow map of one light of its camera.
void castShadow(const Media::LightRecord& record, const OutputView& view, bool ownVertexList,
                Media::ResourceBuffer& shadowMap, Media::RenderBuffer* picture,
                const Media::VertexList& vertexList) {
    const LightFields light = readLight(record);
    // applyLights derives its light matrices through the same call from the same light fields.
    // Depths stored here and lookups made there have to agree on one light space, so change both
    // together.
    const Matrix lightViewProjection =
        Render::RenderObject::getLightMatrix(view, light.direction, light.size, light.depth);
    const Media::SamplerState* sampler = view.sampler;
    if (!sampler) {
        auto& samplers = *Resource::sharedShaderLists().samplerStates;
        sampler = samplers[ownVertexList ? kVertexListSampler : kQuadSampler].createResource().get();
    }
    // Vectors are rows here, so the world matrix comes first and the light's matrix second; the
    // product is transposed last. Without a picture a null view is passed and the vertex list is
    // drawn untextured.
    drawShadowPass((objectWorld(view, Render::FoundControls(view)) * lightViewProjection).transposed(),
                   *sampler, shadowMap, picture ? picture->createShaderResourceView() : nullptr, vertexList);
}

} // namespace

void OutputShaderEffect::drawUnderCamera(Render::RenderObject& render, const OutputView& view,
                                         Media::RenderBuffer& frame, Media::RenderBuffer* picture,
                                         const Media::VertexList& vertexList, bool lit) {
    // Held until the function returns, so the shadow passes at the end run under the same scope as
    // the lit pass.
    Media::Direct3DService::DrawScope scope(*service);
    if (!lit) {
        bindCameraTargets(frame, false);
        vertexList.bindDepthShader();
        drawVertexList(picture, vertexList);
        return;
    }
    auto& context = *service->context;
    bindCameraTargets(frame, true);
    vertexList.bindLitShader();
    if (picture)
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->createShaderResourceView());
    vertexList.drawWithNormal();
    // Direct3D does not allow a resource to be bound for reading and writing at once. Both pixel
    // slots and the render targets are let go here, before the shadow passes bind targets of their
    // own.
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
    // An object drawn with a blend mode is lit but casts no shadow.
    if (view.blend != 0)
        return;
    // The index serves twice and must not be renumbered: caster 2 reads frame.lights[2] and draws
    // into shadow buffer 2.
    for (size_t i : shadowCasters(frame.lights))
        castShadow(frame.lights[i], view, render.vertexList != nullptr, frame.getShadowBuffer(i), picture,
                   vertexList);
}

void OutputShaderEffect::drawShadow(const Media::LightRecord& light, Render::RenderObject& render,
                                    Media::ResourceBuffer& shadowMap, Media::RenderBuffer* picture,
                                    const std::shared_ptr<Media::VertexList>& vertexList) {
    const OutputView view = render.getOutputView();
    // A fully transparent object leaves no shadow. The second test also protects the quad below,
    // which takes its size from the picture when no vertex list is given.
    if (view.alpha <= 0.0f || (!picture && !vertexList))
        return;
    Media::Direct3DService::DrawScope scope(*service);
    const Media::VertexList& list =
        vertexList ? *vertexList
                   : *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
    castShadow(light, view, vertexList != nullptr, shadowMap, picture, list);
}

void OutputShaderEffect::applyLights(Render::RenderObject& camera, Media::RenderBuffer& frame,
                                     const std::array<std::array<float, 3>, 4>& corners) {
    // The camera render object is the camera control's own object.
    OutputView view = camera.view;
    // Works on a copy of the view that names the control itself as its camera, so that findCamera
    // resolves to this control.
    view.camera = camera.object;
    const Render::CameraSource* source = Render::RenderObject::findCamera(view);
    assert(source && "lights are applied by a camera control");
    const std::optional<Matrix> toWorld =
        pixelToWorld(source->viewProjection(view), float(frame.width), float(frame.height));
    // Lighting needs each pixel's place in the world; without that matrix the frame stays as it
    // is.
    if (!toWorld)
        return;
    // The callback supplies the matrix of a light in this camera's view, matching the one
    // castShadow drew with.
    const Shader::LightingConstants block =
        makeLightingBlock(frame.lights, *toWorld, [&](const LightFields& light) {
            return Render::RenderObject::getLightMatrix(view, light.direction, light.size, light.depth);
        });
    drawLighting(frame, block, corners);
}

void OutputShaderEffect::compositeTransparent(Media::RenderBuffer& frame) {
    resolveTransparentLayer(frame);
}

} // namespace Effect
