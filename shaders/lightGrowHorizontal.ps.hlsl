#include "LightBox.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    return boxSum(pixelOf(position) - int2(2 * range, 0), int2(1, 0), 2 * range + 1);
}
