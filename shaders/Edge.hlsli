// Edges in one colour: the strength of a 3 × 3 gradient (neighbours clamped to the picture), over a
// threshold, inside the pixel's alpha. The including program gives edgeOf from the gradient's two
// components taken on all four channels.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float4 color;
    float limit;
    float ratio;
};

float edgeOf(float4 gx, float4 gy);

float magnitude(float4 gx, float4 gy, float4 weights) { return length(float2(dot(gx, weights), dot(gy, weights))); }

float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    int2 last = sizeOf(source) - 1;
    float4 n[3][3];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            n[j][i] = load(source, clamp(p + int2(i - 1, j - 1), 0, last));
    float4 gx = (n[0][2] + n[1][2] + n[2][2]) - (n[0][0] + n[1][0] + n[2][0]);
    float4 gy = (n[2][0] + n[2][1] + n[2][2]) - (n[0][0] + n[0][1] + n[0][2]);
    return color * n[1][1].a * saturate((edgeOf(gx, gy) - limit) * ratio);
}
