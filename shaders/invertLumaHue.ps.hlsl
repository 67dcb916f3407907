#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float offset; // 1 with step -1 turns luma over
    float step;
    float invert; // -1 turns the hue half round
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float3 rgb = c.rgb / c.a;
    float y = offset + step * dot(rgb, lumaWeights);
    float cb = invert * dot(rgb, float3(-0.169, -0.331, 0.5));
    float cr = invert * dot(rgb, float3(0.5, -0.419, -0.081));
    float3 back = float3(y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb);
    return float4(back * c.a, c.a);
}
