// Removes a fan of 180 degrees or more: keeps the pixels outside both edges.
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
    float a = smoothUnit((min(dot(p, directionS), dot(p, directionE)) + range) / (2 * range));
    float b = smoothUnit((dot(p, directionL) + limit) / limit);
    return maskOf(a * b);
}
