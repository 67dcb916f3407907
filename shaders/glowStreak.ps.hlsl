// A streak of light: samples along a line, weighted down toward its far ends.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 offset; // of the target's origin in source pixels
    float2 step;
    float stepRatio; // of the backward steps to the forward ones
    int sampleNum;
};
float weightOf(int i) {
    float t = saturate(float(sampleNum - i) / sampleNum);
    return t * t * (3 - 2 * t);
}
// The texel a point lies in; points left of or above the light lie outside it.
float4 texelAt(float2 at) {
    return load(source, int2(floor(at)));
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float4 sum = 0;
    float total = 0;
    // Never fewer than sampleNum (it is at most the light's width plus height), but not a constant alone:
    // a device that folds a constant loop count into the program would make a program for every draw.
    int2 size = sizeOf(source);
    int count = min(sampleNum, size.x + size.y + 8);
    for (int i = 0; i < count; ++i) {
        float w = weightOf(i);
        sum += w * texelAt(p + step * i);
        total += w;
    }
    for (int j = 1; j < count; ++j) {
        float w = weightOf(j);
        sum += w * texelAt(p - step * (j * stepRatio));
        total += w;
    }
    return sum / total;
}
