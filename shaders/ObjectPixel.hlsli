// Pixel shaders of the flat, depth and lit object passes. The including file defines TEXTURED for
// textured vertices (else coloured) and DEPTH or LIT for the passes that keep the frame's depth
// (flat otherwise). The auxiliary pictures are plain storage images: the passes rely on the overlapping
// pixels of one draw being read and written in primitive order, which the device check reports.
// OVER makes the flat pass of blend mode 0 alone, which neither reads the frame nor carries the other
// modes' code (a CPU rasterizer runs both sides of a branch); COPY with it the pass of a picture laid
// texel on pixel, which loads the texel that a filtered sample there gives; SINGLE with it the pass of
// a picture that the sampling never averages, which takes its one filtered sample.
#include "BlendModes.hlsli"
#include "ObjectConstants.hlsli"
#include "ObjectSample.hlsli"
#if defined(DEPTH) || defined(LIT)
#define KEEPS_DEPTH
[[spv::format_r32f]] RWTexture2D<float> depthBuffer : register(u1);
[[spv::format_rgba16f]] RWTexture2D<float4> transparentBuffer : register(u2);
[[spv::format_r32f]] RWTexture2D<float> transparentDepthBuffer : register(u3);
#endif
#ifdef LIT
[[spv::format_rgba16f]] RWTexture2D<float4> normalBuffer : register(u4);
[[spv::format_rgba16f]] RWTexture2D<float4> normalTransparentBuffer : register(u5);
#endif

struct Input {
    float4 position : SV_Position;
#ifdef TEXTURED
    float3 uvAlpha : TEXCOORD0;
#else
    float4 color : COLOR0;
#endif
#ifdef LIT
    float4 normal : NORMAL0;
#endif
};

// R of the blend mode with the destination B, which `blend` 0 does not read.
float4 blendOutput(float4 c, float vertexAlpha, float4 B) {
    if (blend == 0)
        return c * vertexAlpha;
    if (c.a < 0.001)
        discard;
    // Never 0 in effect (such pixels are gone above): keeps a CPU rasterizer from building a
    // shader per constant value.
    const int mode = c.a < 0 ? 0 : blend;
    return blendPixel(mode, vertexAlpha, c, B);
}

float4 main(Input input
#ifdef LIT
            ,
            bool front : SV_IsFrontFace
#endif
            ) : SV_Target0 {
#if defined(TEXTURED) && defined(COPY)
    const float4 c = load(source, int2(input.uvAlpha.xy * float2(sizeOf(source))));
    const float vertexAlpha = input.uvAlpha.z;
#elif defined(TEXTURED) && defined(SINGLE)
    const float4 c = source.SampleLevel(sampler0, input.uvAlpha.xy, 0);
    const float vertexAlpha = input.uvAlpha.z;
#elif defined(TEXTURED)
    const float4 c = sampleObject(input.uvAlpha.xy);
    const float vertexAlpha = input.uvAlpha.z;
#else
    const float4 c = input.color;
    const float vertexAlpha = 1;
#endif
#ifdef OVER
    return c * vertexAlpha;
#else
    const int2 P = pixelOf(input.position);
    const float4 F = blend == 0 ? float4(0, 0, 0, 0) : load(frame, P);
#ifndef KEEPS_DEPTH
    return blendOutput(c, vertexAlpha, F);
#else
    const float z = input.position.z;
    // Soft depth test: f is 0.5 plus how far the stored surface lies behind this pixel.
    const float D = depthBuffer[P];
    float f = 1;
    if (D > 0) {
        const float q = (z - D) * 51.2 + 0.5 * D * z;
        if (q <= 0)
            discard;
        f = q / (D * z);
    }
    const float4 T = transparentBuffer[P];
    const float Td = transparentDepthBuffer[P];
    const float4 B = Td < D ? F + T * (1 - F.a) : F;
    const float4 R = blendOutput(c, vertexAlpha, B);
    if (f < 1)
        return R * f;
#ifdef LIT
    const float4 n = float4(front ? input.normal.xyz : -input.normal.xyz, input.normal.w);
#endif
    if (R.a < 0.99) {
        if (R.a < 0.001)
            discard;
        if (z >= Td) {
#ifdef LIT
            if (R.a >= (1 - R.a) * T.a)
                normalTransparentBuffer[P] = n;
#endif
            transparentDepthBuffer[P] = z;
            transparentBuffer[P] = T * (1 - R.a) + R;
        } else {
#ifdef LIT
            if (T.a < (1 - T.a) * R.a)
                normalTransparentBuffer[P] = n;
#endif
            transparentBuffer[P] = R * (1 - T.a) + T;
        }
        discard;
    }
    if (Td < z) {
        transparentDepthBuffer[P] = z;
        transparentBuffer[P] = float4(0, 0, 0, 0);
#ifdef LIT
        normalTransparentBuffer[P] = float4(0, 0, 0, -1);
#endif
    }
    depthBuffer[P] = z;
#ifdef LIT
    normalBuffer[P] = n;
#endif
    return R;
#endif
#endif
}
