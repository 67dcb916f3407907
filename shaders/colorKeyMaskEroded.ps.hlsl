// The mask thinned near keyed pixels: each pixel loses what its neighbourhood lacks. The window's sum
// adds the column sums across it.
#include "ColorKeyShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float m = load(source, p).a;
    if (m < 0.001)
        return 0;
    float sum = 0;
    for (int k = -range; k <= range; ++k)
        sum += load(frame, p + int2(k, 0)).r;
    return float4(0, 0, 0, max((m * divie * sum - 1) * range + 1, 0));
}
