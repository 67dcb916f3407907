// Removes a fan below 180 degrees: the pixels inside both edges, near the apex as far as `limit` allows.
#include "ClipMask.hlsli"
cbuffer Constants : register(b0) {
    float2 offset;
    float2 directionS;
    float2 directionE;
    float2 directionL;
    float range;
    float limit;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float a = smoothUnit((range - max(dot(p, directionS), dot(p, directionE))) / (2 * range));
    float b = smoothUnit((limit - dot(p, directionL)) / limit);
    return maskOf(1 - a * b);
}
