// The average of 2 × range + 1 texels along one axis; texels outside the picture count as transparent black.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int range;
    float divide;
};
float4 boxSum(float4 position, int2 axis) {
    int2 p = pixelOf(position);
    int2 size = sizeOf(source);
    float4 sum = 0;
    for (int i = -range; i <= range; ++i) {
        int2 q = p + axis * i;
        if (all(q >= 0) && all(q < size))
            sum += load(source, q);
    }
    return sum * divide;
}
