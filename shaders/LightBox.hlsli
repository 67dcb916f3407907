// The box sums of the light filter: each sum times divide, transparent outside.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float4 color;
    int range;
    float divide;
};

// Texels from `first` on, `count` of them, along `axis`.
float4 boxSum(int2 first, int2 axis, int count) {
    float4 sum = 0;
    for (int k = 0; k < count; ++k)
        sum += load(source, first + axis * k);
    return sum * divide;
}
