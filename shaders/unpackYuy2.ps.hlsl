// A YUY2 picture is stored as RGBA8 texels of two pixels each (Y0, Cb, Y1, Cr). This gives every
// pixel (Cb, its own Y, Cr, 1), as a packed 4:2:2 texture of the device would read.
Texture2D<float4> packed : register(t0);
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = int2(position.xy);
    float4 pair = packed.Load(int3(p.x / 2, p.y, 0));
    return float4(pair.g, (p.x & 1) ? pair.b : pair.r, pair.a, 1);
}
