// The picture read at an offset; outside it the target stays.
#include "Common.hlsli"
cbuffer Constants : register(b0) { int2 offset; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position) + offset;
    int2 size = sizeOf(source);
    if (any(p < 0) || any(p >= size))
        discard;
    return load(source, p);
}
