// The full-frame quad of the lighting pass; NORMAL carries the corner's view ray.
struct Output {
    float4 position : SV_Position;
    float3 ray : NORMAL0;
};
Output main(float3 position : POSITION, float3 ray : NORMAL) {
    Output o;
    o.position = float4(position, 1);
    o.ray = ray;
    return o;
}
