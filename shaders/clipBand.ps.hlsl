// Keeps a band of 2·range along a line (range > 0), or removes one of -2·range (range < 0).
#include "ClipMask.hlsli"
cbuffer Constants : register(b0) {
    float2 offset;
    float2 direction;
    float length;
    float range;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float d = dot(position.xy + offset, direction);
    return maskOf(smoothUnit((range - sign(range) * abs(d)) / length));
}
