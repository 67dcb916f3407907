// The move and the scale: the map's values over the pixel span a box of displacements.
#include "Displacement.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 q = position.xy + offset;
    float2 values[4];
    mapCorners(q, values);
    float2 low = min(min(values[0], values[1]), min(values[2], values[3])) * len;
    float2 high = max(max(values[0], values[1]), max(values[2], values[3])) * len;
    float2 first = min(low, high), second = max(low, high);
    if (type == 1) {
        // Scaling about the map's centre.
        low = q * first;
        high = q * second;
        first = min(low, high);
        second = max(low, high);
    }
    return sampleBox(position.xy, first, second);
}
