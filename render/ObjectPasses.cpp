/*
 * Decodes light records, tests how a picture's texels fall on the frame's pixels, and issues the
 * GPU passes that fill shadow maps, light a frame and resolve its transparent layer. A light's
 * index in the frame's list also picks its entry in the constant block, its shadow map and its
 * texture slot, so the list must keep its order from the shadow passes to the lighting pass. The
 * bind helpers share the service's bind cache and skip what is already current, so they rely on
 * its entries matching the context. Passes release the views they bound, because a picture written
 * by one is read by another. Matrix products read left to right, from source space to target
 * space.
 */
#include "render/ObjectPasses.h"

#include "media/Buffers.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "media/VertexList.h"
#include "render/OutputShaderEffect.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Effect {

namespace {

constexpr size_t kOverBlend = 0;      // premultiplied over
constexpr size_t kReplaceBlend = 4;   // blending off
constexpr size_t kMultiplyBlend = 11; // target colour times the output, target alpha kept
constexpr size_t kShadowSampler = 7;  // linear, white border: outside a map nothing casts shadow
constexpr size_t kSolidRasterizer = 0;
constexpr uint32_t kFirstShadowSlot = 2; // after the normal and depth pictures

constexpr int32_t kAmbientLight = 0;

const Resource::SharedShaderLists& lists() {
    return Resource::sharedShaderLists();
}

Media::Direct3DService& service() {
    return Media::Direct3DService::Get();
}

// The cache holds a plain pointer and compares addresses, so two states with equal descriptions
// still count as different. The entry is written only after the context has the state.
void bindBlend(size_t index) {
    const Media::BlendState* state = (*lists().blendStates)[index].createResource().get();
    Media::BindCache& cache = service().cache();
    if (cache.currentBlendState == state)
        return;
    service().context->setBlendState(state->desc, nullptr);
    cache.currentBlendState = state;
}

void bindSolidRasterizer() {
    const Media::RasterizerState* state =
        (*lists().rasterizerStates)[kSolidRasterizer].createResource().get();
    Media::BindCache& cache = service().cache();
    if (cache.currentRasterizerState == state)
        return;
    service().context->setRasterizerState(state->desc);
    cache.currentRasterizerState = state;
}

// The cache entry stands for slot 0 of the pixel stage, the slot this function sets. The sampler's
// address is kept, so the object must outlive its time as the current one.
void bindSampler(const Media::SamplerState& sampler) {
    Media::BindCache& cache = service().cache();
    if (cache.currentSampler == &sampler)
        return;
    service().context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler.sampler);
    cache.currentSampler = &sampler;
}

void bindPixelShader(Media::PixelShader& shader) {
    Media::BindCache& cache = service().cache();
    if (cache.currentPixelShader == &shader)
        return;
    service().context->setPixelShader(shader.shader);
    cache.currentPixelShader = &shader;
}

// Makes the view on first use. The result refers to the buffer's own member, not a copy, which
// lets drawShadowPass build a span over it.
const std::shared_ptr<Gpu::View>& unorderedAccessOf(Media::ResourceBuffer& buffer) {
    if (!buffer.unorderedAccessView)
        buffer.createUnorderedAccessView();
    return buffer.unorderedAccessView;
}

const std::shared_ptr<Gpu::View>& shaderResourceOf(Media::ResourceBuffer& buffer) {
    if (!buffer.shaderResourceView)
        buffer.createShaderResourceView();
    return buffer.shaderResourceView;
}

// Copies row by row without transposing; a caller that needs the other layout transposes first, as
// makeLightingBlock does.
void copyMatrix(float (&to)[4][4], const Matrix& from) {
    for (int row = 0; row < 4; ++row)
        std::copy(from.m[row].begin(), from.m[row].end(), to[row]);
}

// One layer of the frame lit: `target` multiplied through its normal and depth pictures.
template <typename Target>
void lightLayer(Target& target, Media::ResourceBuffer& normals, Media::ResourceBuffer& depths) {
    auto& context = *service().context;
    service().setRenderTarget(target);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, shaderResourceOf(normals));
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, shaderResourceOf(depths));
    service().drawVertexBuffer(lists().shaderList->normalStrip);
    // Direct3D does not allow a resource to be bound for reading and writing at once, and the
    // camera passes write these pictures through unordered access.
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

// The full-frame strip of the lighting pass: each corner carries its view ray.
void fillCorners(Media::VertexBufferCommon& strip, const std::array<std::array<float, 3>, 4>& corners) {
    // Clip-space corners in strip order: top left, top right, bottom left, bottom right. Strip
    // vertex 2 is thus the bottom left, which is corner 3 when counting clockwise from the top
    // left.
    constexpr float positions[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    constexpr size_t cornerOf[4] = {0, 1, 3, 2}; // strip order of the clockwise corners
    constexpr size_t floatsPerVertex = 10;
    assert(strip.buffer && strip.stride == floatsPerVertex * sizeof(float) && strip.count == 4);
    // Zeroed because only five of the ten floats get position and ray values: x and y at 0 and 1,
    // the ray at 3 to 5. Depth and the last four floats stay 0.
    float vertices[4 * floatsPerVertex] = {};
    for (size_t i = 0; i < 4; ++i) {
        float* vertex = vertices + i * floatsPerVertex;
        vertex[0] = positions[i][0];
        vertex[1] = positions[i][1];
        std::copy(corners[cornerOf[i]].begin(), corners[cornerOf[i]].end(), vertex + 3);
    }
    std::memcpy(strip.buffer->data(), vertices, sizeof vertices);
}

} // namespace

// The record is packed bytes: type at 0, direction at 4, colour at 16, size at 32, depth at 36.
// memcpy reads them without asking for alignment. makeLightingBlock hands the same bytes on to the
// shader whole, so the layout is shared with it.
LightFields readLight(const Media::LightRecord& record) {
    LightFields fields;
    std::memcpy(&fields.type, &record[0], 4);
    std::memcpy(fields.direction.data(), &record[4], 12);
    std::memcpy(fields.color.data(), &record[16], 16);
    std::memcpy(&fields.size, &record[32], 4);
    std::memcpy(&fields.depth, &record[36], 4);
    return fields;
}

// Returns positions in the light list, not a running count: if lights 0 and 2 of three are
// shadowed, the result is {0, 2}. Lights past kMaxLights are left out, as in makeLightingBlock.
std::vector<size_t> shadowCasters(const std::vector<Media::LightRecord>& lights) {
    std::vector<size_t> casters;
    for (size_t i = 0; i < std::min(lights.size(), kMaxLights); ++i)
        if (readLight(lights[i]).type == kShadowedLight)
            casters.push_back(i);
    return casters;
}

// Projects the corners of a picture centred on the origin and accepts only an unscaled, unrotated,
// upright rectangle on whole pixels. If a 100 by 50 picture has its first corner at (10, 20), the
// others must land at (110, 20), (10, 70) and (110, 70).
bool landsTexelOnPixel(const Matrix& worldViewProjection, uint32_t width, uint32_t height,
                       uint32_t frameWidth, uint32_t frameHeight) {
    // Far below the sampler's sub-texel steps: the filtered sample is the texel.
    constexpr float kSlack = 1e-4f;
    const float w = float(width), h = float(height);
    std::array<float, 2> origin{};
    float depth = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const float u = float(corner & 1), v = float(corner >> 1);
        const auto clip = worldViewProjection.transform({(u - 0.5f) * w, (v - 0.5f) * h, 0, 1});
        // Written as negations so that a NaN also fails. The depth must lie within 0 to w,
        // Direct3D's clip range, or part of the picture would be cut off.
        if (!(clip[3] > 0) || !(clip[2] >= 0) || !(clip[2] <= clip[3]))
            return false;
        // Equal w at all corners rules out perspective, under which matching corners would not
        // prove that the texels between them match.
        if (corner == 0)
            depth = clip[3];
        else if (std::fabs(clip[3] - depth) > depth * 1e-6f)
            return false;
        const float x = (clip[0] / clip[3] + 1) * 0.5f * float(frameWidth);
        const float y = (1 - clip[1] / clip[3]) * 0.5f * float(frameHeight);
        // The first corner is rounded and then checked against its own rounding below, so a shift
        // of half a pixel is rejected: 10.5 rounds to 11 and misses by 0.5.
        if (corner == 0)
            origin = {std::round(x), std::round(y)};
        if (std::fabs(x - (origin[0] + u * w)) > kSlack || std::fabs(y - (origin[1] + v * h)) > kSlack)
            return false;
    }
    return true;
}

// Tells whether a pixel step covers less than about one texel along each picture axis. Drawn at
// its own size the footprint is 1 and passes; at half size it is 2 and fails; turned by 45 degrees
// at its own size it is about 1.41 and fails too.
bool samplesOnce(const Matrix& worldViewProjection, uint32_t width, uint32_t height, uint32_t frameWidth,
                 uint32_t frameHeight) {
    // The shader's limit in texels a pixel, with room for the rounding of its own derivatives.
    constexpr float kLimit = 1.05f - 1e-3f;
    const float w = float(width), h = float(height);
    std::array<std::array<float, 2>, 3> pixels{};
    float depth = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const float u = float(corner & 1), v = float(corner >> 1);
        const auto clip = worldViewProjection.transform({(u - 0.5f) * w, (v - 0.5f) * h, 0, 1});
        if (!(clip[3] > 0))
            return false;
        if (corner == 0)
            depth = clip[3];
        else if (std::fabs(clip[3] - depth) > depth * 1e-6f)
            return false;
        // Without perspective the picture becomes a parallelogram, so three corners fix the
        // mapping. The fourth is visited only for its w.
        if (corner < 3)
            pixels[size_t(corner)] = {(clip[0] / clip[3] + 1) * 0.5f * float(frameWidth),
                                      (1 - clip[1] / clip[3]) * 0.5f * float(frameHeight)};
    }
    // Pixels per unit of u and of v, inverted to texture units per pixel.
    const float xu = pixels[1][0] - pixels[0][0], yu = pixels[1][1] - pixels[0][1];
    const float xv = pixels[2][0] - pixels[0][0], yv = pixels[2][1] - pixels[0][1];
    const float determinant = xu * yv - xv * yu;
    // A picture seen edge-on has no area and the mapping no inverse; NaN ends here as well.
    if (!(std::fabs(determinant) > 0))
        return false;
    // The inverse of the 2 by 2 matrix of pixel steps. A 100 by 100 picture over 200 by 200 pixels
    // has determinant 40000, dudx 200 / 40000 = 0.005, and so half a texel per pixel.
    const float dudx = yv / determinant, dudy = -xv / determinant;
    const float dvdx = -yu / determinant, dvdy = xu / determinant;
    return w * (std::fabs(dudx) + std::fabs(dudy)) < kLimit &&
           h * (std::fabs(dvdx) + std::fabs(dvdy)) < kLimit;
}

// The test of samplesOnce for geometry with its own texture coordinates, made triangle by
// triangle. One failing triangle rejects the list; a list without triangles passes.
bool listSamplesOnce(const Matrix& worldViewProjection, const Media::VertexList& list, uint32_t width,
                     uint32_t height, uint32_t frameWidth, uint32_t frameHeight) {
    constexpr float kLimit = 1.05f - 1e-3f; // as samplesOnce
    const Media::PackedVertices packed = list.pack();
    const size_t floats = packed.stride / sizeof(float);
    const size_t count = packed.count();
    // Floats 0 to 2 of a vertex are read as its position and 3 and 4 as u and v, so a shorter
    // vertex cannot be judged.
    if (floats < 5)
        return false;
    struct Corner {
        float x, y, w, u, v;
    };
    std::vector<Corner> corners(count);
    for (size_t i = 0; i < count; ++i) {
        const float* vertex = packed.data.data() + i * floats;
        const auto clip = worldViewProjection.transform({vertex[0], vertex[1], vertex[2], 1});
        if (!(clip[3] > 0))
            return false;
        corners[i] = {(clip[0] / clip[3] + 1) * 0.5f * float(frameWidth),
                      (1 - clip[1] / clip[3]) * 0.5f * float(frameHeight), clip[3], vertex[3], vertex[4]};
    }
    const bool strip = packed.topology == Media::PackedVertices::TriangleStrip;
    // The check for three vertices keeps the unsigned subtraction from wrapping. In a plain list
    // leftover vertices are ignored: 7 make 2 triangles.
    const size_t triangles = strip ? (count >= 3 ? count - 2 : 0) : count / 3;
    for (size_t t = 0; t < triangles; ++t) {
        // In a strip each vertex but the last two starts a triangle. Winding alternates there,
        // which does not matter since only absolute values are compared.
        const Corner* a = &corners[strip ? t : 3 * t];
        const Corner &b = a[1], &c = a[2];
        // Perspective would let the footprint change across the triangle.
        if (std::fabs(b.w - a->w) > a->w * 1e-6f || std::fabs(c.w - a->w) > a->w * 1e-6f)
            return false;
        const float xb = b.x - a->x, yb = b.y - a->y, xc = c.x - a->x, yc = c.y - a->y;
        const float determinant = xb * yc - xc * yb;
        if (determinant == 0)
            continue; // no pixel is drawn of it
        // Infinity and NaN pass the comparison with 0 above and are caught here.
        if (!std::isfinite(determinant))
            return false;
        // Texture units per pixel: the uv steps along the two edges over the pixel steps.
        const float ub = b.u - a->u, vb = b.v - a->v, uc = c.u - a->u, vc = c.v - a->v;
        // Solves for the u step per pixel from two edges. With b 100 pixels to the right and c 50
        // pixels down, u rising by 1 along b only, the determinant is 5000 and dudx 50 / 5000 =
        // 0.01: one texel per pixel for a picture 100 wide.
        const float dudx = (ub * yc - uc * yb) / determinant, dudy = (uc * xb - ub * xc) / determinant;
        const float dvdx = (vb * yc - vc * yb) / determinant, dvdy = (vc * xb - vb * xc) / determinant;
        if (!(float(width) * (std::fabs(dudx) + std::fabs(dudy)) < kLimit &&
              float(height) * (std::fabs(dvdx) + std::fabs(dvdy)) < kLimit))
            return false;
    }
    return true;
}

Matrix objectWorld(const OutputView& view, const Render::FoundControls& controls) {
    const Matrix world = Render::getViewMatrix(view, controls.view());
    if (!controls.camera || view.orientation != kFaceCamera)
        return world;
    // The look-to matrix is taken from the origin, so its inverse turns the object without moving
    // it. It stands on the left to act before the world matrix places the object. If there is no
    // inverse, the object keeps its plain world matrix.
    const auto back = lookToMatrix({0, 0, 0}, controls.camera->lookDirection(view), {0, 1, 0}).inverse();
    return back ? *back * world : world;
}

std::optional<Matrix> pixelToWorld(const Matrix& viewProjection, float width, float height) {
    const std::optional<Matrix> inverse = viewProjection.inverse();
    if (!inverse)
        return std::nullopt;
    // Maps pixel (0, 0) to clip (-1, 1) and (width, height) to (1, -1), then undoes the
    // projection; z passes through as projected depth. With a perspective projection the
    // transformed point still has to be divided by its w.
    return Matrix::scaling(2 / width, -2 / height, 1) * Matrix::translation(-1, 1, 0) * *inverse;
}

// Ambient is the sum of the ambient lights' colours plus the product of all lights' fourth colour
// values. With fourth values 0.5 and 0.4 and one ambient colour of 0.3, a component becomes 0.3 +
// 0.2 = 0.5. Without lights it is 1. The callback is called only for shadowed lights and must not
// be empty if there is one.
Shader::LightingConstants
makeLightingBlock(const std::vector<Media::LightRecord>& lights, const Matrix& pixelToWorld,
                  const std::function<Matrix(const LightFields&)>& lightViewProjection) {
    Shader::LightingConstants block{};
    const size_t count = std::min(lights.size(), kMaxLights);
    float unlit = 1.0f;
    // The shadow maps are stored top row first.
    const Matrix flipY = Matrix::scaling(1, -1, 1);
    for (size_t i = 0; i < count; ++i) {
        std::copy(lights[i].begin(), lights[i].end(), block.source[i]);
        const LightFields light = readLight(lights[i]);
        unlit *= light.color[3];
        if (light.type == kAmbientLight)
            for (int c = 0; c < 3; ++c)
                block.ambient[c] += light.color[c];
        // Takes a pixel to the world, into the light's clip space, and mirrors y. Entries of other
        // lights stay zero, so index i still matches the light list.
        if (light.type == kShadowedLight)
            copyMatrix(block.projection[i], (pixelToWorld * lightViewProjection(light) * flipY).transposed());
    }
    // Added after the loop, since the product is complete only once every light has been seen.
    for (float& component : block.ambient)
        component += unlit;
    block.lightNum = static_cast<int32_t>(count);
    return block;
}

void bindCameraTargets(Media::RenderBuffer& frame, bool lit) {
    std::vector<std::shared_ptr<Gpu::View>> views = {unorderedAccessOf(frame.getDepthBuffer()),
                                                     unorderedAccessOf(frame.getTransparentBuffer()),
                                                     unorderedAccessOf(frame.getTransparentDepthBuffer())};
    // The normal pictures come last so that the first three views keep their places whether or not
    // the frame is lit.
    if (lit) {
        views.push_back(unorderedAccessOf(frame.getNormalBuffer()));
        views.push_back(unorderedAccessOf(frame.getNormalTransparentBuffer()));
    }
    service().setRenderTargetAndUnorderedAccessViews(frame, static_cast<uint32_t>(views.size()),
                                                     views.data());
}

void drawShadowPass(const Matrix& lightProjection, const Media::SamplerState& sampler,
                    Media::ResourceBuffer& shadowMap, const std::shared_ptr<Gpu::View>& picture,
                    const Media::VertexList& vertexList) {
    Media::Direct3DService::DrawScope scope(service());
    auto& context = *service().context;
    Shader::ShaderList& shaders = *lists().shaderList;
    Shader::LightConstants block;
    // Taken as given, without the transposing that makeLightingBlock does for its own matrices.
    copyMatrix(block.lightProjection, lightProjection);
    shaders.lightConstants.update(&block);
    context.setConstantBuffer(Gpu::ShaderStage::Vertex, 1, shaders.lightConstants.buffer);
    bindSampler(sampler);
    bindBlend(kReplaceBlend);
    bindSolidRasterizer();
    vertexList.bindShadowShader();
    if (picture)
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture);
    // No render target: the map itself is the output, bound where the pass's shaders declare it.
    context.setRenderTargets({}, std::span(&unorderedAccessOf(shadowMap), 1), shadowMap.width,
                             shadowMap.height);
    vertexList.draw();
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    // Releases the map from writing, because drawLighting reads it as a shader resource.
    context.setRenderTargets({}, {}, 0, 0);
}

// The block must have been built from this frame's current lights: lightNum comes from the block
// but the types from the frame, and at() throws if the frame has fewer.
void drawLighting(Media::RenderBuffer& frame, const Shader::LightingConstants& block,
                  const std::array<std::array<float, 3>, 4>& corners) {
    Media::Direct3DService::DrawScope scope(service());
    auto& context = *service().context;
    Shader::ShaderList& shaders = *lists().shaderList;
    // The strip is shared by all frames, so its rays are rewritten before each lighting pass.
    fillCorners(shaders.normalStrip, corners);
    Media::ConstantBufferCommon constants;
    constants.create(&block, sizeof block);
    context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants.buffer);

    std::vector<uint32_t> shadowSlots;
    for (size_t i = 0; i < static_cast<size_t>(block.lightNum); ++i) {
        if (readLight(frame.lights.at(i)).type != kShadowedLight)
            continue;
        // The slot follows the light's index, not the number of maps bound so far: light 3 uses
        // slot 5 even if no light before it casts a shadow.
        const uint32_t slot = kFirstShadowSlot + static_cast<uint32_t>(i);
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, shaderResourceOf(frame.getShadowBuffer(i)));
        shadowSlots.push_back(slot);
    }
    bindSampler(*(*lists().samplerStates)[kShadowSampler].createResource());
    bindSolidRasterizer();
    bindBlend(kMultiplyBlend);
    shaders.lightingVertexShader.bind();
    bindPixelShader(shaders.lightingPixelShader);

    // Each layer is lit with its own normals and depths, which is possible only while
    // resolveTransparentLayer has not yet blended them together.
    lightLayer(frame, frame.getNormalBuffer(), frame.getDepthBuffer());
    lightLayer(frame.getTransparentBuffer(), frame.getNormalTransparentBuffer(),
               frame.getTransparentDepthBuffer());
    // The maps must be free for writing again when the next shadow pass binds them.
    for (uint32_t slot : shadowSlots)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
}

void resolveTransparentLayer(Media::RenderBuffer& frame) {
    Media::Direct3DService::DrawScope scope(service());
    // Binds the views without the normal pictures, which play no part in the resolve.
    bindCameraTargets(frame, false);
    Media::PixelShader& resolve = lists().shaderList->transparentResolvePixelShader;
    resolve.binder(resolve, (*lists().blendStates)[kOverBlend].createResource().get(), nullptr);
    service().context->setRenderTargets({}, {}, 0, 0);
}

// Looks at the members directly and skips a picture the frame does not hold. The frame's own
// colour and its opaque depth are left untouched.
void clearSettledLayers(Media::RenderBuffer& frame) {
    const float empty[4] = {0, 0, 0, 0};
    const float noNormal[4] = {0, 0, 0, -1};
    if (frame.transparentBuffer)
        frame.transparentBuffer->clear(empty);
    if (frame.transparentDepthBuffer) {
        // This clear goes straight to the context, through a view that is made here if the buffer
        // has none yet.
        Media::Direct3DService::DrawScope scope(service());
        service().context->clearUnorderedAccess(*unorderedAccessOf(*frame.transparentDepthBuffer), empty);
    }
    for (Media::ResourceBuffer* normals : {frame.normalBuffer.get(), frame.normalTransparentBuffer.get()})
        if (normals)
            normals->clear(noNormal);
}

} // namespace Effect
