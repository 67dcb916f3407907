// The picture at the pixel moved by `offset` (transparent black outside it), with the luminance of a mask
// placed at `offsetMask`, turned and sized, as the second output's alpha for dual-source blending. A mask
// value that is not a number counts as 0.
Texture2D<float4> source : register(t0);
Texture2D<float4> mask : register(t1);
SamplerState sampler0 : register(s0);
cbuffer Constants : register(b0) {
    int2 offset;
    float2 offsetMask;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
};
struct Output {
    float4 picture : SV_Target0;
    float4 coverage : SV_Target1;
};
Output main(float4 position : SV_Position) {
    Output o;
    int2 p = int2(position.xy) + offset;
    uint width, height;
    source.GetDimensions(width, height);
    bool inside = p.x >= 0 && p.y >= 0 && p.x < int(width) && p.y < int(height);
    o.picture = inside ? source.Load(int3(p, 0)) : float4(0, 0, 0, 0);
    float2 q = position.xy + offsetMask;
    float2 turned = float2(q.x * angleC + q.y * angleS, -q.x * angleS + q.y * angleC);
    float4 m = mask.Sample(sampler0, turned * inverseMaskSize + 0.5);
    float coverage = dot(m.rgb, float3(0.299, 0.587, 0.114));
    o.coverage = float4(0, 0, 0, isnan(coverage) ? 0 : coverage);
    return o;
}
