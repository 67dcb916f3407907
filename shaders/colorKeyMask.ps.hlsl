// 0 inside the box around the key colour, 1 outside.
#include "ColorKeyShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return 0;
    bool3 outside = abs(toYCbCr(c.rgb / c.a) - key) >= len;
    return float4(0, 0, 0, any(outside) ? 1 : 0);
}
