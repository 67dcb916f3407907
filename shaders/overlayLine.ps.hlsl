// The camera's preview lines: faded around and hidden behind the surfaces of the frame's depth, kept
// in the transparent layer while translucent.
[[spv::format_r32f]] RWTexture2D<float> depthBuffer : register(u1);
[[spv::format_rgba16f]] RWTexture2D<float4> transparentBuffer : register(u2);
[[spv::format_r32f]] RWTexture2D<float> transparentDepthBuffer : register(u3);
cbuffer Constants : register(b0) { float4 color; };

// How far a texture coordinate lies outside [0, 1], per component.
float2 outside(float2 t) { return max(-t, 0) + max(t - 1, 0); }

float4 main(float4 position : SV_Position, float3 uvAlpha : TEXCOORD0) : SV_Target0 {
    const float2 t = uvAlpha.xy;
    const float2 dx = ddx(t), dy = ddy(t);
    const int2 P = int2(position.xy);
    const float z = position.z;
    const float d = depthBuffer[P];
    float visible = 1;
    if (d > 0) {
        const float s = (z - d) * 51.2 + 0.5 * d * z;
        if (s <= 0)
            discard;
        visible = s / (d * z);
    }
    const float2 sum = outside(t + dx) + outside(t - dx) + outside(t + dy) + outside(t - dy);
    const float coverage = max(0, 1 - abs(sum.y - sum.x));
    const float4 c = color * coverage * (1 - saturate(z * 0.000001));
    if (visible < 1)
        return c * visible;
    if (c.a < 0.99) {
        if (c.a >= 0.001) {
            if (z >= transparentDepthBuffer[P]) {
                transparentDepthBuffer[P] = z;
                transparentBuffer[P] = transparentBuffer[P] * (1 - c.a) + c;
            } else {
                const float4 behind = transparentBuffer[P];
                transparentBuffer[P] = c * (1 - behind.a) + behind;
            }
        }
        discard;
    }
    if (transparentDepthBuffer[P] < z) {
        transparentDepthBuffer[P] = z;
        transparentBuffer[P] = float4(0, 0, 0, 0);
    }
    depthBuffer[P] = z;
    return c;
}
