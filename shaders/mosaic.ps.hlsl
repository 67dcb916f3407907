// Each pixel takes the average of its block, read from the picture reduced by the block size.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 offset;
    float length;
};

float4 main(float4 position : SV_Position) : SV_Target0 {
    return load(source, int2((position.xy + offset) / length));
}
