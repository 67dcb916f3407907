// Pixel shaders of the shadow pass: the nearest opaque enough surface of a light's view goes into
// its shadow map as variance moments (z, z^2). TEXTURED for textured vertices, else coloured. The
// map is a plain storage image read and written in primitive order (see ObjectPixel.hlsli).
#include "ObjectConstants.hlsli"
#include "Common.hlsli"
[[spv::format_rg32f]] RWTexture2D<float2> shadowMap : register(u1);

struct Input {
    float4 position : SV_Position;
#ifdef TEXTURED
    float3 uvAlpha : TEXCOORD0;
#else
    float4 color : COLOR0;
#endif
};

void main(Input input) {
#ifdef TEXTURED
    const float2 uv = input.uvAlpha.xy;
    const float a = source.SampleGrad(sampler0, uv, ddx(uv), ddy(uv)).a * input.uvAlpha.z;
#else
    const float a = input.color.a;
#endif
    if (a < 0.5)
        discard;
    const int2 P = pixelOf(input.position);
    const float z = input.position.z;
    if (z >= shadowMap[P].x)
        discard;
    shadowMap[P] = float2(z, z * z);
}
