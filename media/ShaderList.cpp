/*
 * Loads the built-in shaders and draws the full-screen quad with them. The tables pair members
 * with the names their code is stored under; the constructor walks them, and the signature that
 * builtinShader attaches decides which quad a pixel shader gets as it loads. At draw time that
 * shader's binder calls drawQuad, which takes the vertex shader and vertices from the shared list
 * and skips state that the service's cache shows as current.
 */
#include "media/ShaderList.h"

#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "shaders/BuiltinShaders.h"

#include <utility>

namespace Shader {

namespace {

using Media::PixelShader;
using Media::VertexShader;

// Inputs of the pixel shaders as their sources declare them: position only, or position and
// texture coordinate.
const std::vector<Gpu::SourceInput> positionInputs{{"SV_Position", Gpu::ComponentType::Float32}};
const std::vector<Gpu::SourceInput> texturedInputs{{"SV_Position", Gpu::ComponentType::Float32},
                                                   {"TEXCOORD0", Gpu::ComponentType::Float32}};

// The member pointer lets one loop load all the rows. The pipeline is not passed to the draw: it
// only selects the signature, from which checkInputSignature picks the quad.
struct PixelEntry {
    PixelShader ShaderList::*member;
    const char* name;
    QuadPipeline pipeline;
};

constexpr auto P = QuadPipeline::Position;
constexpr auto T = QuadPipeline::Textured;

// A pixel shader added to the class needs a row in a table or a load of its own in the
// constructor; without either it has no module and keeps the do-nothing binder.
const PixelEntry pixelShaders[] = {
    {&ShaderList::transformColorOpaque, "transformColorOpaque", P},
    {&ShaderList::transformColor, "transformColor", P},
    {&ShaderList::transformColorYuy2, "transformColorYuy2", P},
    {&ShaderList::copy, "copy", P},
    {&ShaderList::fillColor, "fillColor", P},
    {&ShaderList::fillWhite, "fillWhite", P},
    {&ShaderList::copyOffset, "copyOffset", P},
    {&ShaderList::copyClamped, "copyClamped", P},
    {&ShaderList::copyTwo, "copyTwo", P},
    {&ShaderList::colorFromAlpha, "colorFromAlpha", P},
    {&ShaderList::multiplyAlpha, "multiplyAlpha", P},
    {&ShaderList::multiplyAlphaOffset, "multiplyAlphaOffset", P},
    {&ShaderList::sampleCopy, "sampleCopy", T},
    {&ShaderList::premultiply, "premultiply", P},
    {&ShaderList::unpremultiply, "unpremultiply", P},
    {&ShaderList::copyOpaque, "copyOpaque", P},
    {&ShaderList::clampPremultiplied, "clampPremultiplied", P},
    {&ShaderList::copySaturate, "copySaturate", P},
    {&ShaderList::boxAverageHorizontal, "boxAverageHorizontal", P},
    {&ShaderList::boxAverageVertical, "boxAverageVertical", P},
    {&ShaderList::resample, "resample", P},
    {&ShaderList::brightPass, "brightPass", P},
    {&ShaderList::fromLogScale, "fromLogScale", P},
    {&ShaderList::toLogScale, "toLogScale", P},
    {&ShaderList::maskFromLuminance, "maskFromLuminance", T},
    {&ShaderList::blendModes, "blendModes", P},
    {&ShaderList::blendModesOffset, "blendModesOffset", P},
};

// The 3D group; the object passes are drawn through vertex lists, not through a quad.
struct ObjectEntry {
    PixelShader ShaderList::*member;
    const char* name;
    bool quad; // drawn as the position-only quad
};

// Rows marked false load with an empty signature, so their binder stays the do-nothing one and
// PixelShader's own draw methods would draw nothing with them.
const ObjectEntry objectPixelShaders[] = {
    {&ShaderList::flatTexturePixelShader, "flatTexturePixelShader", false},
    {&ShaderList::depthTexturePixelShader, "depthTexturePixelShader", false},
    {&ShaderList::litTexturePixelShader, "litTexturePixelShader", false},
    {&ShaderList::lightingPixelShader, "lightingPixelShader", false},
    {&ShaderList::transparentResolvePixelShader, "transparentResolvePixelShader", true},
    {&ShaderList::flatColorPixelShader, "flatColorPixelShader", false},
    {&ShaderList::depthColorPixelShader, "depthColorPixelShader", false},
    {&ShaderList::litColorPixelShader, "litColorPixelShader", false},
    {&ShaderList::shadowTexturePixelShader, "shadowTexturePixelShader", false},
    {&ShaderList::shadowColorPixelShader, "shadowColorPixelShader", false},
    {&ShaderList::flatTextureOverPixelShader, "flatTextureOverPixelShader", false},
    {&ShaderList::flatColorOverPixelShader, "flatColorOverPixelShader", false},
    {&ShaderList::flatTextureCopyPixelShader, "flatTextureCopyPixelShader", false},
    {&ShaderList::flatTextureSinglePixelShader, "flatTextureSinglePixelShader", false},
    {&ShaderList::flatSolidPixelShader, "flatSolidPixelShader", false},
};

// The depth pass draws its vertices as the flat pass does.
const std::pair<VertexShader ShaderList::*, const char*> objectVertexShaders[] = {
    {&ShaderList::flatTextureVertexShader, "flatTextureVertexShader"},
    {&ShaderList::depthTextureVertexShader, "flatTextureVertexShader"},
    {&ShaderList::litTextureVertexShader, "litTextureVertexShader"},
    {&ShaderList::flatColorVertexShader, "flatColorVertexShader"},
    {&ShaderList::depthColorVertexShader, "flatColorVertexShader"},
    {&ShaderList::litColorVertexShader, "litColorVertexShader"},
    {&ShaderList::lightingVertexShader, "lightingVertexShader"},
    {&ShaderList::shadowTextureVertexShader, "shadowTextureVertexShader"},
    {&ShaderList::shadowColorVertexShader, "shadowColorVertexShader"},
};

const std::vector<Gpu::SourceInput>& signatureOf(const char* name) {
    // Static because a reference to it is returned.
    static const std::vector<Gpu::SourceInput> none;
    for (const auto& entry : pixelShaders)
        if (std::string_view(entry.name) == name)
            return entry.pipeline == P ? positionInputs : texturedInputs;
    for (const auto& entry : objectPixelShaders)
        if (std::string_view(entry.name) == name)
            return entry.quad ? positionInputs : none;
    // Names in neither table end here: packYuy2 and packDib24 thereby become position quads, while
    // loading a vertex or compute shader does not read the signature.
    return positionInputs;
}

// Full-screen strips; texture coordinate (0, 0) is the top-left pixel.
const float positionVertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// Seven floats a vertex: a three-float position, then four floats that begin with the texture
// coordinate. Position y grows upward and the coordinate downward, so corner (-1, -1) carries (0,
// 1) and corner (-1, 1) carries (0, 0).
const float textureVertices[] = {-1, -1, 0, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1, 0,
                                 -1, 1,  0, 0, 0, 1, 0, 1, 1,  0, 1, 0, 1, 0};

} // namespace

// The words are copied, so a caller may alter the result, with limitLoops for instance, without
// touching the stored code.
Media::ShaderByteCode builtinShader(const char* name) {
    auto words = Shaders::find(name);
    Media::ShaderByteCode code;
    code.spirv.assign(words.begin(), words.end());
    code.signature = signatureOf(name);
    return code;
}

ShaderList::ShaderList() {
    for (const auto& entry : pixelShaders)
        (this->*entry.member).loadFromMemory(builtinShader(entry.name));
    positionVertexShader.loadFromMemory(builtinShader("positionVertexShader"));
    textureVertexShader.loadFromMemory(builtinShader("textureVertexShader"));
    // Count and stride must cover the arrays exactly: 4 * 12 = 48 bytes for twelve floats here, 4
    // * 28 = 112 bytes for twenty-eight floats below.
    positionQuad.create(positionVertices, 4, 12);
    positionQuad.topology = Media::VertexBufferCommon::TriangleStrip;
    textureQuad.create(textureVertices, 4, 28);
    textureQuad.topology = Media::VertexBufferCommon::TriangleStrip;
    // Sixteen bytes hold one block such as ColorConstants or BlendModeConstants;
    // TransformColorConstants, at 80 bytes, does not fit and needs another buffer.
    smallConstants.create(nullptr, 16);
    for (const auto& entry : objectPixelShaders)
        (this->*entry.member).loadFromMemory(builtinShader(entry.name));
    for (const auto& [member, name] : objectVertexShaders)
        (this->*member).loadFromMemory(builtinShader(name));
    // Null data: only the size is fixed here, as the contents are written before each draw.
    textureStrip.create(nullptr, 4, 28);
    textureStrip.topology = Media::VertexBufferCommon::TriangleStrip;
    normalStrip.create(nullptr, 4, 40);
    normalStrip.topology = Media::VertexBufferCommon::TriangleStrip;
    objectConstants.create(nullptr, 160);
    lightConstants.create(nullptr, sizeof(LightConstants));
    putPixel.loadFromMemory(builtinShader("putPixel"));
    copyPixelWithin.loadFromMemory(builtinShader("copyPixelWithin"));
    copyPixel.loadFromMemory(builtinShader("copyPixel"));
    packYuy2.loadFromMemory(builtinShader("packYuy2"));
    packDib24.loadFromMemory(builtinShader("packDib24"));
}

void drawQuad(QuadPipeline pipeline, Media::PixelShader& shader, const Media::BlendState* blend,
              const float* factor) {
    auto& lists = Resource::sharedShaderLists();
    auto& service = Media::Direct3DService::Get();
    auto& context = *service.context;
    auto& cache = service.cache();

    // States are told apart by address, so the call is skipped only when the list hands out the
    // very object recorded last.
    const Media::RasterizerState* rasterizer = (*lists.rasterizerStates)[0].createResource().get();
    if (rasterizer != cache.currentRasterizerState) {
        context.setRasterizerState(rasterizer->desc);
        cache.currentRasterizerState = rasterizer;
    }
    const Media::BlendState* state = blend ? blend : (*lists.blendStates)[4].createResource().get();
    // The factor is not part of the comparison, so passing one forces the call even when the state
    // is current.
    if (state != cache.currentBlendState || factor) {
        context.setBlendState(state->desc, factor);
        cache.currentBlendState = state;
    }
    const bool textured = pipeline == QuadPipeline::Textured;
    ShaderList& list = *lists.shaderList;
    (textured ? list.textureVertexShader : list.positionVertexShader).bind();
    if (cache.currentPixelShader != &shader) {
        context.setPixelShader(shader.shader);
        // Kept as a bare address; the shader's destructor and loadFromMemory clear it through
        // forget.
        cache.currentPixelShader = &shader;
    }
    // Chosen by the same flag as the vertex shader, since its layout has to fit the vertices: 12
    // bytes each for the position quad, 28 for the textured one.
    Media::VertexBufferCommon& quad = textured ? list.textureQuad : list.positionQuad;
    service.drawVertexBuffer(quad);
}

} // namespace Shader
