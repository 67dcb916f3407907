#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float limitMin;
    float limitMax;
    float2 scale;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    float luma = dot(source.Sample(sampler0, (uv - 0.5) * scale + 0.5).rgb, lumaWeights);
    float distance = (1 - luma) - limitMin;
    float range = limitMax - limitMin;
    // Equal limits make a hard step instead of a division by zero.
    float t = range != 0 ? saturate(distance / range) : (distance > 0 ? 1 : 0);
    return float4(0, 0, 0, t * t * (3 - 2 * t));
}
