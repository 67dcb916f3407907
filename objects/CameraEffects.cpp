/*
 * Turns item values into what a camera pass draws with: light records on the frame, a glow added
 * to the frame, and settings on the view. The two lights do their work in preInputVideo, where
 * each appends one record through appendLight. The bloom runs in controlVideo instead, because it
 * reads the pixels of the frame it then draws onto. The material and camera options only write to
 * render.view in filterVideo and hand the buffer back unchanged.
 */
#include "objects/CameraEffects.h"

#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "render/RenderObject.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Effect {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// The light type is copied as it stands into the first four bytes of a light record, so these
// numbers are part of the record's layout.
constexpr int32_t kAmbientLight = 0;
constexpr int32_t kParallelLight = 1;
constexpr int32_t kShadowedLight = 2;
constexpr size_t kAddBlend = 14;

struct LightFields {
    int32_t type = kAmbientLight;
    std::array<float, 3> position{};
    std::array<float, 4> color{};
    float range = 0.0f;
    float depth = 0.0f;
};

// Packs the fields at fixed byte offsets: type at 0, position at 4, color at 16, range at 32 and
// depth at 36, 40 bytes in all. A reader of the record depends on these offsets, so a field cannot
// be moved here alone.
void appendLight(Media::RenderBuffer& frame, const LightFields& light) {
    Media::LightRecord record{};
    std::memcpy(&record[0], &light.type, 4);
    std::memcpy(&record[4], light.position.data(), 12);
    std::memcpy(&record[16], light.color.data(), 16);
    std::memcpy(&record[32], &light.range, 4);
    std::memcpy(&record[36], &light.depth, 4);
    frame.lights.push_back(record);
    // One empty shadow entry goes in with the light, so the two lists grow in step and an index
    // into one fits the other.
    frame.shadowBuffers.emplace_back();
}

// The colour item times the brightness in percent, in r, g and b.
std::array<float, 4> scaledColor(const EffectItemColor& color, float brightness) {
    // The brightness arrives as a factor, since the callers have already divided by 100: an item
    // value of 50 comes in as 0.5. The fourth component is left at 0 for the caller to fill.
    const std::array<float, 4> c = color.getValue();
    return {brightness * c[0], brightness * c[1], brightness * c[2], 0.0f};
}

// The unit direction toward a light at the given latitude, longitude and tilt in degrees.
std::array<float, 3> lightDirection(float latitude, float longitude, float tilt) {
    // Latitude and longitude enter negated, the tilt does not. With all three at 0 the turn is the
    // identity and the result is (0, 0, -1), toward negative Z.
    const Matrix turn = Matrix::rotationX(-latitude * kRadiansPerDegree) *
                        Matrix::rotationY(-longitude * kRadiansPerDegree) *
                        Matrix::rotationZ(tilt * kRadiansPerDegree);
    // A w of 0 marks the vector as a direction, which a translation would not move.
    const std::array<float, 4> p = turn.transform({0.0f, 0.0f, -1.0f, 0.0f});
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return {p[0] / length, p[1] / length, p[2] / length};
}

Media::ShaderByteCode shaderCode(const char* name) {
    return Shader::builtinShader(name);
}

struct BoxBlock {
    int32_t range = 0;
    float divide = 0.0f;
    float padding[2]{};
};
// Direct3D takes constant buffers only in multiples of 16 bytes, so a new field has to use up the
// padding or add a whole further row.
static_assert(sizeof(BoxBlock) == 16);

struct BrightBlock {
    float threshold = 1.0f;
    float ratio = 1.0f;
    float limit = 1.0f;
    float padding = 0.0f;
};

} // namespace

void CameraLight::preInputVideo(Render::RenderObject& render) {
    const float brightnessValue = static_cast<float>(brightness.getValue(render)) / 100.0f;
    LightFields light;
    // Only the type tells the two kinds apart; direction, color and range are filled in the same
    // way for both.
    light.type = shadow.value ? kShadowedLight : kParallelLight;
    light.position = lightDirection(static_cast<float>(latitude.getValue(render)),
                                    static_cast<float>(longitude.getValue(render)),
                                    static_cast<float>(tilt.getValue(render)));
    light.color = scaledColor(color, brightnessValue);
    // The fourth component carries what the brightness leaves of 1: 50 percent gives 0.5, and from
    // 100 percent up it stays at 0 instead of going negative.
    light.color[3] = std::max(1.0f - brightnessValue, 0.0f);
    light.range = light.depth = static_cast<float>(shadowRange.value);
    appendLight(*render.view.frame, light);
}

bool CameraLight::handleEvent(EffectEventRecord& record) {
    if (record.kind != EffectEventRecord::kItemChanged)
        return false;
    // The event may come without a scope; it still counts as handled, but no rebuild is requested.
    if (record.scope)
        record.scope->rebuildSetting = true;
    return true;
}

void CameraLightAmbient::preInputVideo(Render::RenderObject& render) {
    // Type, position, range and depth keep their defaults, so the record is an ambient light
    // without direction or shadow.
    LightFields light;
    light.color = scaledColor(color, static_cast<float>(brightness.getValue(render)) / 100.0f);
    appendLight(*render.view.frame, light);
}

CameraLightBloom::CommonResource::CommonResource() {
    horizontal.loadFromMemory(shaderCode("boxSumHorizontal"));
    vertical.loadFromMemory(shaderCode("boxSumVertical"));
    // Created without contents; blur fills it before each pair of draws.
    constants.create(nullptr, sizeof(BoxBlock));
}

void CameraLightBloom::controlVideo(Render::RenderObject& render) {
    const float s = static_cast<float>(strength.getValue(render)) / 100.0f;
    const auto r = static_cast<int32_t>(std::lround(spread.getValue(render)));
    // At no strength or a spread that rounds below 1 the frame stays as it is, and no buffers are
    // made.
    if (s <= 0.0f || r < 1)
        return;
    Media::RenderBuffer& target = *render.view.frame;
    const Resource::SharedShaderLists& lists = Resource::sharedShaderLists();
    Shader::ShaderList& shaders = *lists.shaderList;
    Media::Direct3DService::DrawScope scope;
    auto bright = Media::ResourceBuffer::makeUnique(target.width, target.height, target.format);
    const BrightBlock brightBlock;
    shaders.smallConstants.update(&brightBlock);
    Media::Direct3DService::Get().context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0,
                                                             shaders.smallConstants.buffer);
    shaders.brightPass.drawRenderBufferToResourceBuffer(*bright, target);

    // A draw cannot read the texture it writes, so the horizontal pass goes from bright to tmp and
    // the vertical pass back into bright.
    auto tmp = Media::ResourceBuffer::makeUnique(bright->width, bright->height, target.format);
    // The weight of each of the four additions. The defaults, strength 100 and spread 400, give
    // 400 * 1 / 800 = 0.5.
    const float w = static_cast<float>(r) * s / 800.0f;
    const float factor[4] = {w, w, w, w};
    const Media::BlendState* add = (*lists.blendStates)[kAddBlend].createResource().get();
    const auto blur = [&](int32_t n) {
        if (n <= 0)
            return;
        // The window reaches n pixels to each side, 2n + 1 in all: n = 25 gives a divisor of 1/51.
        const BoxBlock block{n, 1.0f / static_cast<float>(2 * n + 1), {}};
        common_->constants.update(&block);
        common_->horizontal.drawToResourceBufferWithConstants(*tmp, *bright, common_->constants.buffer);
        common_->vertical.drawToResourceBufferWithConstants(*bright, *tmp, common_->constants.buffer);
    };
    const auto addBright = [&] { shaders.copy.drawToRenderBufferWithBlend(target, *bright, add, factor); };
    // Each blur works on the result of the one before, so the glow widens step by step. A spread
    // of 400 blurs by 25 twice and adds, then blurs by 50, 100 and 200 with an addition after
    // each. A small spread makes some radii 0: with 8, the first addition is of the unblurred
    // bright parts.
    blur(r / 16);
    blur(r / 16);
    addBright();
    for (int32_t divisor : {8, 4, 2}) {
        blur(r / divisor);
        addBright();
    }
}

Media::RenderBufferPtr MaterialSetting::filterVideo(Render::RenderObject& render,
                                                    Media::RenderBufferPtr buffer) {
    // The percentage becomes a factor, 70 giving 0.7.
    render.view.shine = static_cast<float>(gloss.getValue(render)) / 100.0f;
    return buffer;
}

Media::RenderBufferPtr CameraOption::filterVideo(Render::RenderObject& render,
                                                 Media::RenderBufferPtr buffer) {
    // Both values are plain state on the view, so they reach only draws that read the view after
    // this filter has run.
    render.view.hideBackFace = hideBackFaces.value;
    render.view.orientation = static_cast<uint32_t>(orientation.value);
    return buffer;
}

} // namespace Effect
