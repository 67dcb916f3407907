// Transparency summed, times the colour: the light comes in from outside.
#include "LightBox.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float sum = 0;
    for (int k = -range; k <= range; ++k)
        sum += 1 - load(source, p + int2(0, k)).a;
    return sum * divide * color;
}
