// Keeps the side of a line that `direction` points to, fading over `length` pixels centred on it.
#include "ClipMask.hlsli"
cbuffer Constants : register(b0) {
    float2 offset;
    float2 direction;
    float length;
    float range;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float d = dot(position.xy + offset, direction);
    return maskOf(smoothUnit((d + length / 2) / length));
}
