// Hue, luminance and saturation in YCbCr, then contrast around 0.5 and brightness.
#include "BlendModes.hlsli"
cbuffer Constants : register(b0) {
    float brightness;
    float contrast;
    float hue; // radians
    float luminance;
    float chroma;
    int processSaturate;
    int processYUV;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float3 u = c.rgb / c.a;
    float a = c.a;
    if (processYUV != 0) {
        float3 v = toYCbCr(u);
        float s = sin(hue), k = cos(hue);
        float2 turned = float2(v.y * k - v.z * s, v.y * s + v.z * k);
        u = fromYCbCr(float3(v.x * luminance, turned * chroma));
    }
    u = u * contrast + brightness;
    if (processSaturate != 0) {
        u = saturate(u);
        a = saturate(a);
    }
    return float4(u * a, a);
}
