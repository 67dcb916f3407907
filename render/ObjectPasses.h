#pragma once

#include "effect/Matrix.h"
#include "effect/OutputView.h"
#include "media/RenderBuffer.h"
#include "media/ShaderList.h"
#include "render/ControlSources.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Media {
class VertexList;
struct SamplerState;
} // namespace Media

// The GPU steps of the object drawing under a camera, on the shared shader and state lists. They run on
// the thread that renders the frame, under its Direct3D draw scope.
namespace Effect {

// The fields of a camera light's record that the drawing reads.
struct LightFields {
    int32_t type = 0;                 // 0 ambient, 1 directional, 2 directional casting shadows
    std::array<float, 3> direction{}; // from a surface towards the light
    std::array<float, 4> color{};     // r, g, b scaled by the strength; the level left unlit
    float size = 0.0f, depth = 0.0f;  // the square and depth range the shadow map covers
};
LightFields readLight(const Media::LightRecord& record);

// The lights taken by the lighting pass: the first eight of the frame.
constexpr size_t kMaxLights = 8;
constexpr int32_t kShadowedLight = 2;

// The positions in the frame's list of the lights whose shadow maps objects are drawn into.
std::vector<size_t> shadowCasters(const std::vector<Media::LightRecord>& lights);

// From a frame pixel (x, y) and its depth to the world, for a camera's view-projection; nothing when
// the view-projection cannot be inverted.
std::optional<Matrix> pixelToWorld(const Matrix& viewProjection, float width, float height);

// The camera option that turns a picture parallel to the camera's image plane.
constexpr uint32_t kFaceCamera = 3;
// Whether the centred quad of a picture `width` × `height` lands texel on pixel in a frame through
// `worldViewProjection`: its corners on whole pixels, neither scaled, turned nor mirrored, at one depth
// inside the depth range, so that every pixel centre it covers falls on a texel centre.
bool landsTexelOnPixel(const Matrix& worldViewProjection, uint32_t width, uint32_t height,
                       uint32_t frameWidth, uint32_t frameHeight);

// Whether the centred quad of a picture, drawn without perspective through `worldViewProjection`, covers
// so little of it per pixel that the object sampling takes one filtered sample everywhere (a picture
// shrunk, or turned and enlarged enough, is sampled over its footprint instead).
bool samplesOnce(const Matrix& worldViewProjection, uint32_t width, uint32_t height, uint32_t frameWidth,
                 uint32_t frameHeight);

// The same for a textured vertex list drawn with a picture `width` × `height`: every triangle of it,
// each on its own, drawn without perspective and sampled once. Triangles that cover no area are passed.
bool listSamplesOnce(const Matrix& worldViewProjection, const Media::VertexList& list, uint32_t width,
                     uint32_t height, uint32_t frameWidth, uint32_t frameHeight);

// World of a view as the object drawing makes it: the object matrix, the group's world, and turned
// towards the camera when the view asks for it.
Matrix objectWorld(const OutputView& view, const Render::FoundControls& controls);

// The lighting pass's block: the records as they are, the ambient term (ambient colours plus the
// product of every taken light's unlit level) and, for shadowed lights, the map from a pixel and its
// depth to the light's clip space through `lightViewProjection` of the record.
Shader::LightingConstants
makeLightingBlock(const std::vector<Media::LightRecord>& lights, const Matrix& pixelToWorld,
                  const std::function<Matrix(const LightFields&)>& lightViewProjection);

// Binds the frame as the render target with its depth and transparent layer from unordered-access
// slot 1 and, for lit drawing, its two normal pictures after them; each is made on first use.
void bindCameraTargets(Media::RenderBuffer& frame, bool lit);

// Draws `vertexList` into a light's shadow map with the shadow pass. `lightProjection` is
// transpose(World x the light's view-projection); the object block (its alpha) is bound already.
void drawShadowPass(const Matrix& lightProjection, const Media::SamplerState& sampler,
                    Media::ResourceBuffer& shadowMap, const std::shared_ptr<Gpu::View>& picture,
                    const Media::VertexList& vertexList);

// Multiplies the frame and its transparent layer by their lighting, the shadowed lights through their
// shadow maps (made, without shadow, for a light no object was drawn into). `corners` are the view
// rays of the frame's corners clockwise from the top left.
void drawLighting(Media::RenderBuffer& frame, const Shader::LightingConstants& block,
                  const std::array<std::array<float, 3>, 4>& corners);

// Composites the transparent layer over the frame where it lies in front of the opaque surfaces.
void resolveTransparentLayer(Media::RenderBuffer& frame);

// Empties the transparent layer and the normal pictures of a frame whose camera objects so far are lit and
// composited: the objects drawn after them are lit and composited alone, over the frame as it now is. The
// opaque depth stays, so that they are still hidden behind the nearer surfaces drawn before.
void clearSettledLayers(Media::RenderBuffer& frame);

} // namespace Effect
