// Moves each pixel's luma and colour difference toward the colour's, by level.
#include "BlendModes.hlsli"
cbuffer Constants : register(b0) {
    float4 level;
    float3 yuv; // of the colour
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    float3 v = toYCbCr(c.rgb);
    v += (yuv * c.a - v) * level.xyz;
    return float4(fromYCbCr(v), c.a);
}
