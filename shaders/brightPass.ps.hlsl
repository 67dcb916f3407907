#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float threshold;
    float ratio;
    float limit;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    float w = max(dot(c.rgb, lumaWeights) - threshold, 0) * ratio;
    return float4(min(c.rgb * w, limit), min(w, 1));
}
