// The colour-range change: inside the key map's range the pixel takes the after colour.
#include "BlendModes.hlsli"
Texture2D<float4> keyMap : register(t1);
Texture2D<float4> columnSums : register(t2); // of the key alpha over the neighbourhood's height
cbuffer Constants : register(b0) {
    float afterY;
    float afterU;
    float afterV;
    float beforeY; // at least 0.001
    float beforeU;
    float beforeV;
    int range; // of the neighbourhood
    float divie; // 1 / (2·range + 1)²
    float correct;
};

float4 changed(int2 p, float4 k, float w) {
    float4 c = load(source, p);
    if (c.a < 0.001)
        return 0;
    float y = dot(c.rgb / c.a, lumaWeights);
    float x = k.x * correct;
    float2 before = float2(beforeU, beforeV);
    float2 uv = x > 0 && x < 1 ? clamp((k.yz - before) / x + before, -0.5, 0.5) : k.yz;
    float yt = y * afterY / max(y, beforeY);
    float2 after = float2(afterU, afterV);
    float3 v = float3(yt + w * (y - yt), after + w * (uv - after));
    return float4(fromYCbCr(v) * c.a, c.a);
}
