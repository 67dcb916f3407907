// The key alpha thinned near changed pixels first.
#include "ColorChangeShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float4 k = load(keyMap, p);
    float sum = 0;
    for (int x = -range; x <= range; ++x)
        sum += load(columnSums, p + int2(x, 0)).r;
    return changed(p, k, max((k.w * divie * sum - 1) * range + 1, 0));
}
