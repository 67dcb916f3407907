#include "Common.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    return float4(c.rgb * c.a, c.a);
}
