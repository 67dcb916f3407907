/*
 * Draws objects, polygons and plain pictures into frames and resource buffers through Direct3D.
 * Apart from drawSimple, which only shifts a picture by whole pixels, the draws fill an object
 * constant block, bind states through the service's cache, set the target, pick a pixel shader and
 * end in drawWithPicture, which unbinds textures and target again. drawObject branches to the
 * camera path, a one-colour shortcut or the flat path. Order matters: the copy a blend mode reads
 * is taken before the target is bound, a special blend state follows bindStates, and bindFlatPass
 * reads the shader that the vertex list has just left in the cache.
 */
#include "render/OutputShaderEffect.h"

#include "effect/RenderMath.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"
#include "media/VertexList.h"
#include "render/ControlSources.h"
#include "render/ObjectPasses.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Effect {

namespace {

constexpr size_t kOverBlend = 0;    // premultiplied over
constexpr size_t kReplaceBlend = 4; // blending off
// The two samplers are defaults, used only when a view brings none: one for the built quad, one
// for an object's own vertex list.
constexpr size_t kQuadSampler = 0;
constexpr size_t kVertexListSampler = 1;
constexpr size_t kCullBackRasterizer = 1;

// The object drawing knows the modes below 20 only; the higher ones belong to the script drawing.
int32_t objectBlend(int32_t blend) {
    // A negative or script-only mode falls back to 0, plain over, rather than failing.
    // drawPolygonWith passes its mode on without this step.
    return blend >= 0 && blend < kScriptOnlyBlendFirst ? blend : 0;
}

// A vector of no length comes back unchanged instead of as NaN, so the result is not always of
// unit length.
std::array<float, 3> normalise(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f)
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Swapping the arguments flips the sign of the result; lookToMatrix relies on the order for the
// direction of its axes.
std::array<float, 3> cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The frame's pixels as they are before the draw, for the blend modes that read them.
std::unique_ptr<Media::ResourceBuffer> copyOf(Media::RenderBuffer& frame) {
    auto copy = frame.toResourceBuffer(true);
    // Callers bind the copy's shaderResourceView member directly, so it has to be created here.
    copy->createShaderResourceView();
    return copy;
}

std::unique_ptr<Media::ResourceBuffer> copyOf(Media::ResourceBuffer& target) {
    auto copy = target.clone();
    copy->createShaderResourceView();
    return copy;
}

// Whether the quad of `picture` through `worldViewProjection` covers every pixel centre of the frame.
bool coversFrame(const Matrix& worldViewProjection, const Media::RenderBuffer& picture,
                 const Media::RenderBuffer& frame) {
    // Takes the bounding box of the four projected corners. That equals the quad only when it is
    // not turned, so the caller asks landsTexelOnPixel first; a turned quad could leave the
    // frame's corners bare and still pass.
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (int corner = 0; corner < 4; ++corner) {
        const float u = float(corner & 1), v = float(corner >> 1);
        const auto clip = worldViewProjection.transform(
            {(u - 0.5f) * float(picture.width), (v - 0.5f) * float(picture.height), 0, 1});
        // From clip space to frame pixels: after the division by w, x runs from -1 to 1 over the
        // width, and y is flipped because clip space points up. In a frame 1920 wide, x / w = 0 is
        // pixel position 960.
        const float x = (clip[0] / clip[3] + 1) * 0.5f * float(frame.width);
        const float y = (1 - clip[1] / clip[3]) * 0.5f * float(frame.height);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // Pixel centres lie at halves, so a frame 1920 wide needs left at most 0.5 and right at least
    // 1919.5.
    return left <= 0.5f && top <= 0.5f && right >= float(frame.width) - 0.5f &&
           bottom >= float(frame.height) - 0.5f;
}

const std::shared_ptr<Gpu::View>& viewOf(Media::RenderBuffer& picture) {
    return picture.createShaderResourceView();
}

// Together with the overload above, this lets the templates below take either kind of picture;
// here the view is made only if the buffer has none yet.
const std::shared_ptr<Gpu::View>& viewOf(Media::ResourceBuffer& picture) {
    if (!picture.shaderResourceView)
        picture.createShaderResourceView();
    return picture.shaderResourceView;
}

} // namespace

void OutputShaderEffect::drawObject(Render::RenderObject& render, Media::RenderBuffer& frame,
                                    Media::RenderBuffer* picture) {
    drawObject(render, render.getOutputView(), frame, picture);
}

void OutputShaderEffect::drawObject(Render::RenderObject& render, const OutputView& view,
                                    Media::RenderBuffer& frame, Media::RenderBuffer* picture) {
    assert(service && "an object is drawn without a Direct3D service");
    // An object without a picture is still drawn if it has a vertex list. Past this check, a
    // missing vertex list means that there is a picture, which the quad below depends on for its
    // size.
    if (view.alpha <= 0.0f || (!picture && !render.vertexList))
        return;
    // Opened before the first use of the context and held until the return, so the camera passes
    // called from here run under it too.
    Media::Direct3DService::DrawScope scope(*service);
    const Render::FoundControls controls(view);
    const Render::CameraSource* camera = controls.camera;
    const bool lit = camera && !frame.lights.empty();
    const Matrix world = objectWorld(view, controls);
    if (camera && view.orientation != 0)
        render.drawnIn3D = true;
    const Matrix viewProjection =
        Render::getViewProjection(view, controls.view(), float(frame.width), float(frame.height));
    ObjectConstants block;
    // World comes first because these matrices act on row vectors, with the translation in the
    // last row. The object block takes the product transposed.
    block.projection = (world * viewProjection).transposed();
    block.blend = objectBlend(view.blend);
    block.alpha = view.alpha;
    if (picture) {
        block.pictureSize[0] = float(picture->width);
        block.pictureSize[1] = float(picture->height);
    }
    if (lit) {
        // Normals turn with the inverse transpose of the world. The projection above is stored
        // transposed, so the inverse stored as it is already stands for that in the same layout. A
        // world flattened by a zero scale has no inverse and gets a default matrix.
        block.normalWorld = world.inverse().value_or(Matrix{});
        block.shine = view.shine;
    }
    updateConstants(block);
    bindStates(view.sampler, view.hideBackFace, render.vertexList != nullptr);

    std::unique_ptr<Media::ResourceBuffer> copy;
    // A mode other than 0 mixes with what is already in the frame. Direct3D does not let a
    // resource be read while it is the render target, so the shader reads a copy from slot 1,
    // taken before the frame is bound.
    if (block.blend != 0) {
        copy = copyOf(frame);
        service->context->setShaderResource(Gpu::ShaderStage::Pixel, 1, copy->shaderResourceView);
    }
    const Media::VertexList& vertexList =
        render.vertexList ? *render.vertexList
                          : *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
    // The block, the states and any copy bound so far serve the camera path as well; the flat
    // shortcuts below are for objects without a camera.
    if (camera) {
        drawUnderCamera(render, view, frame, picture, vertexList, lit);
        return;
    }
    // When drawOneColour returns false it has bound nothing, so the general path simply goes on
    // from here.
    if (!render.vertexList && block.blend == 0 && picture->oneColour() &&
        drawOneColour(view, world * viewProjection, frame, *picture, vertexList))
        return;
    service->setRenderTarget(frame);
    // Footprint is the general choice, and the cheaper ones need proof. Centred and unscaled in a
    // frame 1920 wide, a picture 200 wide starts at pixel 860 and can be copied texel by texel;
    // one 201 wide starts at 859.5, fails that test and is tried for a single filtered sample.
    // With a blend mode the choice has no effect, since bindFlatPass then keeps the vertex list's
    // own shader.
    FlatSampling sampling = FlatSampling::Footprint;
    if (!render.vertexList) {
        const Matrix m = world * viewProjection;
        if (landsTexelOnPixel(m, picture->width, picture->height, frame.width, frame.height))
            sampling = FlatSampling::Texel;
        else if (samplesOnce(m, picture->width, picture->height, frame.width, frame.height))
            sampling = FlatSampling::Once;
    } else if (picture && block.blend == 0 &&
               listSamplesOnce(world * viewProjection, vertexList, picture->width, picture->height,
                               frame.width, frame.height)) {
        // Many small quads (particles) would otherwise pay the footprint test on every pixel.
        sampling = FlatSampling::Once;
    }
    bindFlatPass(vertexList, block.blend, sampling);
    drawVertexList(picture, vertexList);
}

void OutputShaderEffect::drawSimple(Render::RenderObject& render, Media::RenderBuffer& frame,
                                    Media::RenderBuffer* picture) {
    drawSimple(render, render.getOutputView(), frame, picture);
}

void OutputShaderEffect::drawSimple(Render::RenderObject& render, const OutputView& view,
                                    Media::RenderBuffer& frame, Media::RenderBuffer* picture) {
    assert(service && "an object is drawn without a Direct3D service");
    // Vertex lists are not looked at here, so an object without a picture draws nothing even if it
    // has one.
    if (!picture || view.alpha <= 0.0f)
        return;
    // The render object's own placement, not the view's: the view may carry the output's additions.
    const auto offset = [](uint32_t pictureSize, uint32_t frameSize, float center, float position) {
        // The number that leads from a frame pixel to the picture's texel. A picture 200 wide in a
        // frame 1920 wide, with centre 0 and position 100, gives -860 - 100 = -960: frame pixel
        // 960 shows texel 0. Halves round away from zero, so -859.5 becomes -860 and texels are
        // never mixed.
        const float exact = (float(pictureSize) - float(frameSize)) * 0.5f + (center - position);
        return static_cast<int32_t>(std::lround(exact));
    };
    const int32_t offsetX = offset(picture->width, frame.width, render.view.centerX, render.view.x);
    const int32_t offsetY = offset(picture->height, frame.height, render.view.centerY, render.view.y);
    // Blend mode and alpha do come from the view passed in, unlike the placement.
    const int32_t blend = objectBlend(view.blend);

    Media::Direct3DService::DrawScope scope(*service);
    auto& context = *service->context;
    std::unique_ptr<Media::ResourceBuffer> copy;
    Media::PixelShader* shader = &shaderList->multiplyAlphaOffset;
    // Both branches fill the same small buffer but with different layouts, alpha first or blend
    // mode first, so the constants and the shader have to be chosen together.
    if (blend == 0) {
        const Shader::AlphaOffsetConstants constants{view.alpha, {offsetX, offsetY}, 0};
        shaderList->smallConstants.update(&constants);
    } else {
        copy = copyOf(frame);
        const Shader::BlendModeConstants constants{blend, view.alpha, {offsetX, offsetY}};
        shaderList->smallConstants.update(&constants);
        shader = &shaderList->blendModesOffset;
    }
    context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, shaderList->smallConstants.buffer);
    service->setRenderTarget(frame);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, viewOf(*picture));
    if (copy)
        context.setShaderResource(Gpu::ShaderStage::Pixel, 1, copy->shaderResourceView);
    Shader::drawQuad(Shader::QuadPipeline::Position, *shader,
                     (*blendStates)[kOverBlend].createResource().get(), nullptr);
    // Direct3D drops a texture binding whose resource is still bound as a target. Clearing both
    // roles lets the next draw read this frame or draw into this picture.
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

void OutputShaderEffect::drawPolygon(const OutputView& placement, Media::ResourceBuffer& target,
                                     Media::ResourceBuffer* picture,
                                     const std::shared_ptr<Media::VertexList>& vertexList) {
    // Both overloads end in one template; what differs between the picture types is how viewOf
    // gets the view.
    drawPolygonWith(placement, target, picture, vertexList);
}

void OutputShaderEffect::drawPolygon(const OutputView& placement, Media::ResourceBuffer& target,
                                     Media::RenderBuffer* picture,
                                     const std::shared_ptr<Media::VertexList>& vertexList) {
    drawPolygonWith(placement, target, picture, vertexList);
}

template <typename Picture>
void OutputShaderEffect::drawPolygonWith(const OutputView& placement, Media::ResourceBuffer& target,
                                         Picture* picture,
                                         const std::shared_ptr<Media::VertexList>& vertexList) {
    assert(service && "a polygon is drawn without a Direct3D service");
    // Alpha is not tested here, so a polygon with alpha 0 still goes through the whole draw,
    // unlike in drawObject.
    if (!picture && !vertexList)
        return;
    Media::Direct3DService::DrawScope scope(*service);
    ObjectConstants block;
    // The placement goes through the default camera for the target's size; no controls are looked
    // up, so a camera or group does not move a polygon.
    block.projection = (Render::getObjectMatrix(placement) *
                        Render::makeDefaultCamera(placement, float(target.width), float(target.height)))
                           .transposed();
    block.blend = placement.blend;
    block.alpha = placement.alpha;
    updateConstants(block);
    bindStates(placement.sampler, placement.hideBackFace, vertexList != nullptr);

    std::unique_ptr<Media::ResourceBuffer> copy;
    if (block.blend != 0) {
        copy = copyOf(target);
        service->context->setShaderResource(Gpu::ShaderStage::Pixel, 1, copy->shaderResourceView);
    }
    // The script-only modes write their result in place of the target's pixels, so blending is
    // switched off. This has to follow bindStates, which sets the over state each time.
    if (block.blend >= kScriptOnlyBlendFirst)
        bindBlendState((*blendStates)[kReplaceBlend].createResource().get());
    const Media::VertexList& list =
        vertexList ? *vertexList
                   : *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
    service->setRenderTarget(target);
    bindFlatPass(list, block.blend, FlatSampling::Footprint);
    drawWithPicture(picture ? viewOf(*picture) : nullptr, list);
}

void OutputShaderEffect::drawOffscreen(Render::RenderObject& render, Media::ResourceBuffer& target,
                                       Media::RenderBuffer* picture) {
    drawOffscreenInto(render, target, picture);
}

void OutputShaderEffect::drawOffscreen(Render::RenderObject& render, Media::RenderBuffer& target,
                                       Media::RenderBuffer* picture) {
    drawOffscreenInto(render, target, picture);
}

template <typename Target>
void OutputShaderEffect::drawOffscreenInto(Render::RenderObject& render, Target& target,
                                           Media::RenderBuffer* picture) {
    assert(service && "an object is drawn without a Direct3D service");
    if (!picture && !render.vertexList)
        return;
    // Only the position and sampler of the view are used. Its alpha, blend mode and back-face
    // hiding do not reach the block or the states, so the object lands in the target without them.
    const OutputView view = render.getOutputView();
    Media::Direct3DService::DrawScope scope(*service);
    const Render::FoundControls controls(view);
    ObjectConstants block;
    block.projection =
        (Render::getViewMatrix(view, controls.view()) *
         Render::getViewProjection(view, controls.view(), float(target.width), float(target.height)))
            .transposed();
    updateConstants(block);
    bindStates(view.sampler, false, render.vertexList != nullptr);
    const Media::VertexList& list =
        render.vertexList ? *render.vertexList
                          : *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
    service->setRenderTarget(target);
    bindFlatPass(list, block.blend, FlatSampling::Footprint);
    drawWithPicture(picture ? viewOf(*picture) : nullptr, list);
}

void OutputShaderEffect::drawTransformed(const OutputView& placement, Media::RenderBuffer& frame,
                                         Media::RenderBuffer* picture, bool keepBlending) {
    assert(service && "a picture is drawn without a Direct3D service");
    if (!picture)
        return;
    Media::Direct3DService::DrawScope scope(*service);
    ObjectConstants block;
    // Of the placement, only the matrix, the default camera, alpha and the sampler count; its
    // blend mode and back-face hiding are left out.
    block.projection = (Render::getObjectMatrix(placement) *
                        Render::makeDefaultCamera(placement, float(frame.width), float(frame.height)))
                           .transposed();
    block.alpha = placement.alpha;
    updateConstants(block);
    bindStates(placement.sampler, false, false);
    // Without blending, the quad's pixels overwrite the frame, transparent ones included, while
    // pixels outside the quad stay. It comes after bindStates, which would put the over state
    // back.
    if (!keepBlending)
        bindBlendState((*blendStates)[kReplaceBlend].createResource().get());
    const Media::VertexList& quad =
        *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
    service->setRenderTarget(frame);
    bindFlatPass(quad, block.blend, FlatSampling::Footprint);
    drawVertexList(picture, quad);
}

void OutputShaderEffect::bindStates(const Media::SamplerState* sampler, bool hideBackFace,
                                    bool hasOwnVertexList) {
    // The cache mirrors what is bound on the context so that repeated states are skipped. Each
    // bind has to update both, or a later draw would skip a state that it needs.
    Media::BindCache& cache = service->cache();
    auto& context = *service->context;
    if (!sampler)
        sampler =
            (*samplerStates)[hasOwnVertexList ? kVertexListSampler : kQuadSampler].createResource().get();
    if (cache.currentSampler != sampler) {
        context.setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
        cache.currentSampler = sampler;
    }
    // Every call returns to the over state, so a draw that wants another one binds it afterwards.
    bindBlendState((*blendStates)[kOverBlend].createResource().get());
    const Media::RasterizerState* rasterizer =
        (*rasterizerStates)[hideBackFace ? kCullBackRasterizer : 0].createResource().get();
    if (cache.currentRasterizerState != rasterizer) {
        context.setRasterizerState(rasterizer->desc);
        cache.currentRasterizerState = rasterizer;
    }
}

void OutputShaderEffect::bindFlatPass(const Media::VertexList& list, int32_t blend, FlatSampling sampling) {
    // Binds the list's general shader and leaves it in the cache, where the comparisons below tell
    // a textured list from a coloured one.
    list.bindFlatShader();
    if (blend != 0)
        return;
    Media::BindCache& cache = service->cache();
    Media::PixelShader* pass = nullptr;
    // For plain over, the general shader is swapped for a narrower one. The sampling choice
    // matters to textured lists only; a coloured list has a single variant.
    if (cache.currentPixelShader == &shaderList->flatTexturePixelShader)
        pass = sampling == FlatSampling::Texel  ? &shaderList->flatTextureCopyPixelShader
               : sampling == FlatSampling::Once ? &shaderList->flatTextureSinglePixelShader
                                                : &shaderList->flatTextureOverPixelShader;
    else if (cache.currentPixelShader == &shaderList->flatColorPixelShader)
        pass = &shaderList->flatColorOverPixelShader;
    // A list that bound some other shader keeps it.
    if (!pass)
        return;
    // Recording the variant matters: if the cache still named the general shader, a later list
    // could take it as bound and draw with this one.
    service->context->setPixelShader(pass->shader);
    cache.currentPixelShader = pass;
}

bool OutputShaderEffect::drawOneColour(const OutputView& view, const Matrix& worldViewProjection,
                                       Media::RenderBuffer& frame, const Media::RenderBuffer& picture,
                                       const Media::VertexList& quad) {
    // The caller has checked that the picture has one colour; without that, this would dereference
    // an empty value.
    const std::array<float, 4>& colour = *picture.oneColour();
    // On whole pixels no edge is filtered, so any sampler gives the same colour. Off them, only
    // the default sampler with one sample per pixel is accepted; other cases return false before
    // anything is bound.
    const bool texel =
        landsTexelOnPixel(worldViewProjection, picture.width, picture.height, frame.width, frame.height);
    // The faded edges are those of the default sampler's transparent border, sampled once a pixel.
    if (!texel && (view.sampler || !samplesOnce(worldViewProjection, picture.width, picture.height,
                                                frame.width, frame.height)))
        return false;
    // Colours are premultiplied, so alpha scales all four channels: (0.5, 0, 0, 0.5) at alpha 0.5
    // becomes (0.25, 0, 0, 0.25).
    std::array<float, 4> drawn;
    for (size_t i = 0; i < 4; ++i)
        drawn[i] = colour[i] * view.alpha;
    // Over a frame of one colour that is transparent or hidden, covering every pixel, the result is
    // the picture's colour: a clear.
    const std::optional<std::array<float, 4>> under = frame.oneColour();
    // Over adds the frame times (1 - alpha) to the picture. That term vanishes when the frame is
    // all zero or when the drawn alpha reaches 1.
    const bool hides = under && (*under == std::array<float, 4>{} || drawn[3] >= 1.0f);
    if (texel && hides && frame.renderTargetView && coversFrame(worldViewProjection, picture, frame)) {
        service->context->clearRenderTarget(*frame.renderTargetView, drawn.data());
        // Keeps the frame's record in step with the clear, so the next one-colour picture can take
        // this shortcut too.
        frame.markOneColour(drawn);
        return true;
    }
    service->setRenderTarget(frame);
    quad.bindFlatShader();
    Media::BindCache& cache = service->cache();
    // The quad's own binding has just set a pixel shader; the solid one takes its place and needs
    // no texture.
    if (cache.currentPixelShader != &shaderList->flatSolidPixelShader) {
        service->context->setPixelShader(shaderList->flatSolidPixelShader.shader);
        cache.currentPixelShader = &shaderList->flatSolidPixelShader;
    }
    // Holds the colour before alpha, in slot 1; the object block in slot 0 already carries the
    // alpha. The buffer is local to this call, so the slot is emptied after the draw.
    Media::ConstantBufferCommon constants;
    constants.create(colour.data(), sizeof colour);
    service->context->setConstantBuffer(Gpu::ShaderStage::Pixel, 1, constants.buffer);
    drawWithPicture(nullptr, quad);
    service->context->setConstantBuffer(Gpu::ShaderStage::Pixel, 1, nullptr);
    return true;
}

void OutputShaderEffect::bindBlendState(const Media::BlendState* state) {
    Media::BindCache& cache = service->cache();
    // States are compared by address, so an equal state held elsewhere is simply bound again.
    if (cache.currentBlendState == state)
        return;
    service->context->setBlendState(state->desc, nullptr);
    cache.currentBlendState = state;
}

void OutputShaderEffect::updateConstants(const ObjectConstants& block) {
    // An effect with its own buffer uses that, otherwise the shared one. Slot 0 is bound again for
    // each draw because drawSimple puts its small constants into the same pixel slot.
    Media::ConstantBufferCommon& buffer = commonConstants ? *commonConstants : shaderList->objectConstants;
    buffer.update(&block);
    service->context->setConstantBuffer(Gpu::ShaderStage::Vertex, 0, buffer.buffer);
    service->context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, buffer.buffer);
}

void OutputShaderEffect::prepareTarget(Media::RenderBuffer& frame) {
    // Unlit, so the frame's depth and transparent layer are bound but not its normal pictures.
    bindCameraTargets(frame, false);
}

void OutputShaderEffect::drawVertexList(Media::RenderBuffer* picture, const Media::VertexList& vertexList) {
    drawWithPicture(picture ? viewOf(*picture) : nullptr, vertexList);
}

void OutputShaderEffect::drawWithPicture(const std::shared_ptr<Gpu::View>& picture,
                                         const Media::VertexList& vertexList) {
    auto& context = *service->context;
    // With no picture, slot 0 is left alone; it is already empty when the draw before ended here
    // or in drawSimple.
    if (picture)
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture);
    vertexList.draw();
    // Also releases the frame copy in slot 1 and the target, so a draw has to set its render
    // target anew each time before coming here.
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

Matrix multiplyMatrix(const Matrix& a, const Matrix& b) {
    // With row vectors, a is applied first and b second.
    return a * b;
}

Matrix lookToMatrix(const std::array<float, 3>& eye, const std::array<float, 3>& direction,
                    const std::array<float, 3>& up) {
    // No direction looks along +Z, as a target on the eye does.
    const auto r2 = dot(direction, direction) > 0.0f ? normalise(direction) : std::array{0.0f, 0.0f, 1.0f};
    // Up crossed with the view direction gives the side axis, pointing right for the default up
    // and a view along +Z. The test below is written as a negated comparison so that a NaN from
    // the up vector also falls back to the default up.
    auto side = cross(up, r2);
    // An up vector of no length or along the view leaves no side axis: the default up takes its place,
    // and looking along that one, the side a view tilted just off that line from the default camera's
    // side would have.
    if (!(dot(side, side) >= 1e-12f))
        side = cross({0.0f, 1.0f, 0.0f}, r2);
    // Reached when the view runs straight up or down. Both cases give +X: (0, 0, -1) × (0, 1, 0)
    // and (0, 0, 1) × (0, -1, 0) are each (1, 0, 0).
    if (dot(side, side) < 1e-12f)
        side = cross({0.0f, 0.0f, r2[1] > 0.0f ? -1.0f : 1.0f}, r2);
    const auto r0 = normalise(side);
    // Needs no normalising, since both factors have unit length and stand at right angles.
    const auto r1 = cross(r2, r0);
    Matrix m;
    // The axes fill the columns, which is the inverse of the camera's rotation because they are
    // orthonormal.
    for (int row = 0; row < 3; ++row)
        m.m[row] = {r0[row], r1[row], r2[row], 0.0f};
    // Moves the eye to the origin, measured along the camera's axes. An eye at (0, 0, -1024)
    // looking along +Z gives a last row of (0, 0, 1024, 1), so the world's origin lies at depth
    // 1024.
    m.m[3] = {-dot(r0, eye), -dot(r1, eye), -dot(r2, eye), 1.0f};
    return m;
}

} // namespace Effect
