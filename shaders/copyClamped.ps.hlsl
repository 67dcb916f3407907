#include "Common.hlsli"
cbuffer Constants : register(b0) { int2 offset; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    return load(source, clamp(pixelOf(position) + offset, int2(0, 0), sizeOf(source) - 1));
}
