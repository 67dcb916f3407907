// Shows the transparent layer where it lies in front of the opaque surfaces; the caller composites
// the output over the frame.
#include "Common.hlsli"
[[spv::format_r32f]] RWTexture2D<float> depthBuffer : register(u1);
[[spv::format_rgba16f]] RWTexture2D<float4> transparentBuffer : register(u2);
[[spv::format_r32f]] RWTexture2D<float> transparentDepthBuffer : register(u3);
float4 main(float4 position : SV_Position) : SV_Target0 {
    const int2 P = pixelOf(position);
    if (depthBuffer[P] >= transparentDepthBuffer[P])
        discard;
    return transparentBuffer[P];
}
