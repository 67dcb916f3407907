// copyOpaque written as the rows of a 24-bit DIB: one R32_UINT texel per four bytes of a row, the bytes
// B, G, R of each pixel in turn, zeros after the last pixel up to the word, the bottom row first. The
// read-back then holds the file's frame bytes, three bytes a pixel, and the host copies nothing. Each
// sample is converted as an 8-bit render target converts it, so the bytes equal drawing into one.
#include "Common.hlsli"
#include "Unorm8.hlsli"
cbuffer Constants : register(b0) {
    uint width; // pixels of a row; bytes past them are the row's padding
    uint height;
};

uint bgr(int2 p) {
    const float3 c = load(source, p).rgb;
    return unorm8(c.b) | unorm8(c.g) << 8 | unorm8(c.r) << 16;
}

uint main(float4 position : SV_Position) : SV_Target0 {
    const int2 word = pixelOf(position);
    const uint first = 4 * uint(word.x);
    const uint pixel = first / 3;
    if (pixel >= width)
        return 0;
    const int y = int(height) - 1 - word.y;
    // The word starts at byte `skip` of its pixel and ends in the next one, whose bytes past the row
    // are zeros.
    const uint skip = first - 3 * pixel;
    const uint next = pixel + 1 < width ? bgr(int2(pixel + 1, y)) : 0;
    return bgr(int2(pixel, y)) >> (8 * skip) | next << (24 - 8 * skip);
}
