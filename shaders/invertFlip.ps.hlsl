#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int2 offset;
    int2 step;
};
float4 main(float4 position : SV_Position) : SV_Target0 { return load(source, pixelOf(position) * step + offset); }
