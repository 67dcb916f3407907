#include "BlendModes.hlsli"
cbuffer Constants : register(b0) {
    int blend;
    float alpha;
    int2 offset;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 S = load(source, pixelOf(position) + offset);
    if (S.a < 0.001)
        discard;
    // The mode also depends on the pixel (never in effect: such a pixel is discarded above), so a
    // CPU rasterizer does not build a new shader for every constant value, which it leaks.
    int mode = S.a < 0 ? 0 : blend;
    return blendPixel(mode, alpha, S, load(frame, pixelOf(position)));
}
