// Alpha summed, times the colour.
#include "LightBox.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    return boxSum(pixelOf(position) - int2(0, 2 * range), int2(0, 1), 2 * range + 1).a * color;
}
