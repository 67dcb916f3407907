#include "Common.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    // Nothing there to take a colour from: the empty surroundings become opaque white.
    if (c.a < 0.001)
        return float4(1, 1, 1, 1);
    float a = 1 - c.a;
    return float4(c.rgb / c.a * a, a);
}
