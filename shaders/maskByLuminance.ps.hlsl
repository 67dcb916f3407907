// Multiplies the target by the luminance of a mask placed at `offset`, turned and sized; transparent
// black outside the mask through the sampler's border.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 offset;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float2 turned = float2(p.x * angleC + p.y * angleS, -p.x * angleS + p.y * angleC);
    float4 mask = source.Sample(sampler0, turned * inverseMaskSize + 0.5);
    return float4(0, 0, 0, dot(mask.rgb, lumaWeights));
}
