#include "Common.hlsli"
cbuffer Constants : register(b0) { float baseInverse; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    // A blur that read transparent black beside the picture averages values below e, and zero
    // gives -inf: no colour goes below none.
    return float4(max((log(max(c.rgb, 0)) - 1) * baseInverse, 0), c.a);
}
