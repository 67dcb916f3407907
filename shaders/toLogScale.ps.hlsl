#include "Common.hlsli"
cbuffer Constants : register(b0) { float baseInverse; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    // Negative colour would make the logarithm NaN; it counts as none.
    return float4((log(max(c.rgb, 0)) - 1) * baseInverse, c.a);
}
