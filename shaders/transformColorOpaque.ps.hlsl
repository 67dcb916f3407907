#include "Common.hlsli"
cbuffer Constants : register(b0) {
    row_major float4x4 transform; // rows as stored
    float4 offset;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    return mul(transform, float4(c.rgb, 1) + offset);
}
