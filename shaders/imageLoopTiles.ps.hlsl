// Repeats the picture over the target: `step` is the source coordinate per target pixel, `offset`
// the shift in picture sizes; sampler 0 wraps.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 step;
    float2 offset;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    return source.Sample(sampler0, offset + position.xy * step);
}
