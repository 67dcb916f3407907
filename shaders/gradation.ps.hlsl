// A gradient from col0 to col1 around a centre, by shape.
cbuffer Constants : register(b0) {
    float4 col0;
    float4 col1;
    float2 offset; // of the pixel from the centre
    float2 direction;
    float range;
    int type; // 0 linear, 1 circle, 2 rectangle, 3 convex
};

float smoothstep01(float t) { return t * t * (3 - 2 * t); }

// saturate(n / d) with D3D's division: a range of 0 gives 1 beyond the centre and 0 on it.
float ratio(float n, float d) {
    if (d == 0)
        return n > 0 ? 1 : 0;
    return saturate(n / d);
}

float shapeOf(float2 p) {
    float2 perp = float2(-direction.y, direction.x);
    switch (type) {
    case 0: return 1 - smoothstep01(saturate((dot(p, direction) + range / 2) / range));
    case 1: return smoothstep01(ratio(length(p), range));
    case 2: return 1 - smoothstep01(ratio(range - abs(dot(p, direction)) - abs(dot(p, perp)), range));
    case 3: return 1 - smoothstep01(ratio(range - abs(dot(p, direction)), range));
    default: return 0;
    }
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    return col0 + shapeOf(position.xy + offset) * (col1 - col0);
}
