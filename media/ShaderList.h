#pragma once

#include "media/Buffers.h"
#include "media/Shader.h"

#include <cstddef>
#include <cstdint>

namespace Shader {

enum class QuadPipeline { Position, Textured };

// Binds the quad pipeline through the service's cache and draws the full-screen quad, under the
// caller's draw scope.
void drawQuad(QuadPipeline pipeline, Media::PixelShader& shader, const Media::BlendState* blend,
              const float* factor);

// Parameter blocks of the built-in shaders, laid out as their constant buffers.
struct TransformColorConstants {
    float transform[4][4]; // four rows as stored
    float offset[4];
};
struct ColorConstants {
    float color[4];
};
struct OffsetConstants {
    int32_t offset[2];
    int32_t unused[2];
};
struct AlphaConstants {
    float alpha;
    float unused[3];
};
struct AlphaOffsetConstants {
    float alpha;
    int32_t offset[2];
    int32_t unused;
};
struct BoxAverageConstants {
    int32_t step;
    int32_t offset;
    int32_t unused[2];
};
struct ResampleConstants {
    float inverseRatio[2];
    float unused[2];
};
struct BrightPassConstants {
    float threshold;
    float ratio;
    float limit;
    float unused;
};
struct LogScaleConstants {
    float base; // baseInverse for toLogScale
    float unused[3];
};
struct MaskFromLuminanceConstants {
    float limitMin;
    float limitMax;
    float scale[2];
};
struct BlendModeConstants {
    int32_t blend;
    float alpha;
    int32_t offset[2]; // blendModesOffset only
};
struct PutPixelConstants {
    float color[4];
    int32_t pos[2];
    int32_t blend;
    int32_t unused;
};
// The lighting pass's block: per light its projection from the frame's pixel position and depth,
// the light records as the frame keeps them, their count and the ambient colour.
struct LightingConstants {
    float projection[8][4][4]; // rows as stored
    std::byte source[8][48];
    int32_t lightNum;
    float ambient[3];
};
static_assert(sizeof(LightingConstants) == 912);
// The shadow pass's second block: World x the light's view-projection, transposed.
struct LightConstants {
    float lightProjection[4][4];
};
struct CopyPixelConstants {
    int32_t dstPos[2];
    int32_t srcPos[2];
    int32_t blend;
    int32_t unused[3];
};

// The shared general-purpose shaders and the two full-screen quad pipelines. Made once at
// start-up; its members are shared by all render threads, which fill `smallConstants` right
// before they draw, under the draw scope that covers the draw.
class ShaderList {
public:
    ShaderList();

    Media::PixelShader transformColorOpaque;
    Media::PixelShader transformColor;
    Media::PixelShader transformColorYuy2;
    Media::PixelShader copy;
    Media::PixelShader fillColor;
    Media::PixelShader fillWhite;
    Media::PixelShader copyOffset;
    Media::PixelShader copyClamped;
    Media::PixelShader copyTwo;
    Media::PixelShader colorFromAlpha;
    Media::PixelShader multiplyAlpha;
    Media::PixelShader multiplyAlphaOffset;
    Media::PixelShader sampleCopy;
    Media::PixelShader premultiply;
    Media::PixelShader unpremultiply;
    Media::PixelShader copyOpaque;
    Media::PixelShader clampPremultiplied;
    Media::PixelShader copySaturate;
    Media::PixelShader boxAverageHorizontal;
    Media::PixelShader boxAverageVertical;
    Media::PixelShader resample;
    Media::PixelShader brightPass;
    Media::PixelShader fromLogScale;
    Media::PixelShader toLogScale;
    Media::PixelShader maskFromLuminance;
    Media::PixelShader blendModes;
    Media::PixelShader blendModesOffset;
    Media::VertexShader positionVertexShader;
    Media::VertexShader textureVertexShader;
    Media::VertexBufferCommon positionQuad;
    Media::VertexBufferCommon textureQuad;
    Media::ConstantBufferCommon smallConstants;
    // The 3D object drawing (passes for textured and for coloured vertices); the vertex lists bind
    // the pairs, the object drawing fills the blocks.
    Media::PixelShader flatTexturePixelShader;
    Media::PixelShader depthTexturePixelShader;
    Media::PixelShader litTexturePixelShader;
    Media::PixelShader lightingPixelShader;
    Media::PixelShader transparentResolvePixelShader;
    Media::PixelShader flatColorPixelShader;
    Media::PixelShader depthColorPixelShader;
    Media::PixelShader litColorPixelShader;
    Media::PixelShader shadowTexturePixelShader;
    Media::PixelShader shadowColorPixelShader;
    // The flat pass of blend mode 0 alone, of a picture laid texel on pixel and of one sampled once a
    // pixel (the vertex lists bind the general one; the object drawing swaps these in where they give
    // the same pixels).
    Media::PixelShader flatTextureOverPixelShader;
    Media::PixelShader flatColorOverPixelShader;
    Media::PixelShader flatTextureCopyPixelShader;
    Media::PixelShader flatTextureSinglePixelShader;
    // The same for a picture of one colour, given at b1, without a texture fetch.
    Media::PixelShader flatSolidPixelShader;
    Media::VertexShader flatTextureVertexShader;
    Media::VertexShader depthTextureVertexShader;
    Media::VertexShader litTextureVertexShader;
    Media::VertexShader flatColorVertexShader;
    Media::VertexShader depthColorVertexShader;
    Media::VertexShader litColorVertexShader;
    Media::VertexShader lightingVertexShader;
    Media::VertexShader shadowTextureVertexShader;
    Media::VertexShader shadowColorVertexShader;
    // Four-vertex strips of single quads (28- and 40-byte vertices), rewritten for every draw.
    Media::VertexBufferCommon textureStrip;
    Media::VertexBufferCommon normalStrip;
    Media::ConstantBufferCommon objectConstants; // 160 bytes, the object passes' block
    Media::ConstantBufferCommon lightConstants;  // LightConstants
    Media::ComputeShader putPixel;
    Media::ComputeShader copyPixelWithin;
    Media::ComputeShader copyPixel;
    Media::PixelShader packYuy2;  // the words of YUY2 rows, one pair of pixels each
    Media::PixelShader packDib24; // the words of 24-bit DIB rows, bottom row first
};

// Built-in shader code by name, with the input signature its source declares.
Media::ShaderByteCode builtinShader(const char* name);

} // namespace Shader
