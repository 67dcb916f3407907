#include "PixelOps.hlsli"
[[spv::format_rgba16f]] RWTexture2D<float4> dst : register(u0);
[[spv::format_rgba16f]] RWTexture2D<float4> src : register(u1);
cbuffer Constants : register(b0) {
    int2 dstPos;
    int2 srcPos;
    int blend;
};
[numthreads(1, 1, 1)] void main() { dst[dstPos] = blendOnto(blend, src[srcPos], dst[dstPos]); }
