// transformColorOpaque on a YUY2 picture stored as RGBA8 texels of two pixels (Y0, Cb, Y1, Cr):
// each pixel takes its own Y with its pair's Cb and Cr, in the order (Cb, Y, Cr).
Texture2D<float4> packed : register(t0);
cbuffer Constants : register(b0) {
    row_major float4x4 transform;
    float4 offset;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = int2(position.xy);
    float4 pair = packed.Load(int3(p.x / 2, p.y, 0));
    float3 c = float3(pair.g, (p.x & 1) ? pair.b : pair.r, pair.a);
    return mul(transform, float4(c, 1) + offset);
}
