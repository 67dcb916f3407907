#include "PixelOps.hlsli"
[[spv::format_rgba16f]] RWTexture2D<float4> dst : register(u0);
cbuffer Constants : register(b0) {
    float4 color;
    int2 pos;
    int blend;
};
[numthreads(1, 1, 1)] void main() { dst[pos] = blendOnto(blend, color, dst[pos]); }
