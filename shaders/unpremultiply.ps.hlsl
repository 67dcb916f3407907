#include "Common.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    // An empty pixel has no colour to recover; dividing would give NaN.
    return c.a > 0 ? float4(c.rgb / c.a, c.a) : float4(0, 0, 0, c.a);
}
