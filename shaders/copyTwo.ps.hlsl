#include "Common.hlsli"
struct Output {
    float4 first : SV_Target0;
    float4 second : SV_Target1;
};
Output main(float4 position : SV_Position) {
    Output o;
    o.first = load(source, pixelOf(position));
    o.second = load(frame, pixelOf(position));
    return o;
}
