// Shared parts of the waveform image shaders: a grid of cells over the picture, the levels in the red
// channel of a one-row texture (0 past its end).
#include "Common.hlsli"
cbuffer constant0 : register(b0) {
    float4 color;
    int2 size;
    int2 res;
    float2 pad;
    float vol;
};

float valueAt(int k) {
    const int2 extent = sizeOf(source);
    return k >= 0 && k < extent.x ? load(source, int2(k, 0)).r : 0;
}

// Whether the pixel lies in the gap around the lit middle of its cell; u and v are cell coordinates.
bool inGap(float u, float v) {
    return abs(u - trunc(u) - 0.5) > pad.x || abs(v - trunc(v) - 0.5) > pad.y;
}
