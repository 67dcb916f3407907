#include "BlendModes.hlsli"
cbuffer Constants : register(b0) {
    int blend;
    float alpha;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 S = load(source, pixelOf(position));
    if (S.a < 0.001)
        discard;
    return blendPixel(blend, alpha, S, load(frame, pixelOf(position)));
}
