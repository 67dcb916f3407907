// The blurred picture lightened by the picture itself, at level.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int2 offset; // of the target's origin in the picture
    float level;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float4 b = load(source, p);
    float3 c = load(frame, p + offset).rgb;
    return float4(max(b.rgb, c * b.a), b.a) * level;
}
