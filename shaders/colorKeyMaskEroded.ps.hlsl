// The mask thinned near keyed pixels: each pixel loses what its neighbourhood lacks.
#include "ColorKeyShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float m = load(source, p).a;
    if (m < 0.001)
        return 0;
    float sum = 0;
    for (int y = -range; y <= range; ++y)
        for (int x = -range; x <= range; ++x)
            sum += load(source, p + int2(x, y)).a;
    return float4(0, 0, 0, max((m * divie * sum - 1) * range + 1, 0));
}
