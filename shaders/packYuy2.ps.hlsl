// transformColor written as YUY2 rows: one R32_UINT texel per pair of pixels, bytes Y0, Cb, Y1, Cr,
// so that a read-back moves two bytes a pixel and the host packs nothing. Each sample is converted
// as an 8-bit render target converts it, so the bytes equal drawing into one and packing the pairs.
#include "Common.hlsli"
#include "Unorm8.hlsli"
cbuffer Constants : register(b0) {
    row_major float4x4 transform;
    float4 offset;
    uint width; // pixels of a row; texels past them are the row's padding
};

float4 encode(int2 p) {
    return mul(transform, saturate(load(source, p))) + offset;
}

uint main(float4 position : SV_Position) : SV_Target0 {
    const int2 pair = pixelOf(position);
    const uint x = 2 * uint(pair.x);
    if (x >= width)
        return 0;
    const float4 first = encode(int2(x, pair.y));
    // The missing second pixel of an odd row repeats the first one's luma.
    const float second = x + 1 < width ? encode(int2(x + 1, pair.y)).x : first.x;
    return unorm8(first.x) | unorm8(first.y) << 8 | unorm8(second) << 16 | unorm8(first.z) << 24;
}
