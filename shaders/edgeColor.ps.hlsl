#include "Edge.hlsli"
float edgeOf(float4 gx, float4 gy) {
    return magnitude(gx, gy, float4(lumaWeights, 0)) + magnitude(gx, gy, float4(-0.169, -0.331, 0.5, 0)) +
           magnitude(gx, gy, float4(0.5, -0.419, -0.081, 0));
}
