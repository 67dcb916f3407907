// The turn: each corner of the pixel turns about the map's centre by the angle its map value gives.
#include "Displacement.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 q = position.xy + offset;
    float2 values[4];
    mapCorners(q, values);
    float2 corner[4] = {float2(0, 0), float2(1, 0), float2(0, 1), float2(1, 1)};
    float2 low = 1e30, high = -1e30;
    for (int i = 0; i < 4; ++i) {
        float2 c = q + corner[i];
        float a = values[i].x * len.x;
        float2 turned = float2(c.x * cos(a) - c.y * sin(a), c.x * sin(a) + c.y * cos(a));
        low = min(low, turned);
        high = max(high, turned);
    }
    return sampleBox(position.xy, low - q - 0.5, high - q - 0.5);
}
