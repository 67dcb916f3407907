// Lines of the picture vanish once the ratio passes their value in the shuffled ramp.
#include "Common.hlsli"
Texture2D<float4> random : register(t1);
cbuffer Constants : register(b0) {
    float ratio;
    uint divideX;
    uint divideY;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    int2 size = sizeOf(source);
    uint band = (uint(p.x) * divideX) / uint(size.x) + (uint(p.y) * divideY) / uint(size.y);
    if (random.Load(int3(band % 256, band / 256, 0)).r < ratio)
        discard;
    return load(source, p);
}
