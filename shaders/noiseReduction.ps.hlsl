// Pulls each colour towards its neighbours by their small differences; large ones are edges and stay.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int range;
    float level;
    float limit;
};

float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float4 c = load(source, p);
    if (c.a < 0.001)
        return c;
    float3 sum = 0;
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            float4 n = load(source, p + int2(dx, dy));
            float3 d = n.rgb - c.rgb;
            float3 e = max(abs(d) - 2 * max(abs(d) - limit, 0), 0);
            sum += sign(d) * min(e, min(c.a, n.a));
        }
    }
    return float4(c.rgb + sum * level, c.a);
}
