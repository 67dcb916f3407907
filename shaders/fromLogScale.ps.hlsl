#include "Common.hlsli"
cbuffer Constants : register(b0) { float base; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    return float4(exp(saturate(c.rgb) * base + 1), c.a);
}
