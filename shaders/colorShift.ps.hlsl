// Red, green and blue sampled at their own offsets, mixed with the picture by alpha.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 inverseSize; // of the source
    float2 offset;      // of the target's origin in source pixels
    float2 offsetR;     // in texture coordinates
    float2 offsetG;
    float2 offsetB;
    float alpha;
    int mode; // 0: colour scaled by the mean alpha, 1: as sampled
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float2 q = p * inverseSize;
    float4 r = source.SampleLevel(sampler0, q + offsetR, 0);
    float4 g = source.SampleLevel(sampler0, q + offsetG, 0);
    float4 b = source.SampleLevel(sampler0, q + offsetB, 0);
    float a = (r.a + g.a + b.a) / 3;
    float3 rgb = float3(r.r, g.g, b.b);
    float4 shifted = float4(mode == 0 ? rgb * a : rgb, a);
    // Floor, not truncation: a point left of or above the picture lies outside it.
    float4 o = load(source, int2(floor(p)));
    return o + (shifted - o) * alpha;
}
