#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int step;
    int offset;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    int last = sizeOf(source).y - 1;
    float4 sum = 0;
    for (int i = 0; i < step; ++i)
        sum += load(source, int2(p.x, clamp(p.y * step + offset + i, 0, last)));
    return step > 0 ? sum / step : float4(0, 0, 0, 0);
}
