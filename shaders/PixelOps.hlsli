// The blends of the script pixel functions: 0 over, 1 add, 2 subtract, 3 multiply, else replace.
float4 blendOnto(int mode, float4 C, float4 D) {
    float4 under = D * (1 - C.a);
    switch (mode) {
    case 0: return C + under;
    case 1: return float4(D.rgb * C.a + C.rgb, C.a) + under;
    case 2: return float4(D.rgb * C.a - C.rgb, C.a) + under;
    case 3: return float4(D.rgb * C.rgb, C.a) + under;
    default: return C;
    }
}
