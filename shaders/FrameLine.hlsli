// A frame line round the picture: a band of `len` pixels inside an outline with corners rounded to
// `radius`, smoothed over one pixel at the outline and at the band's inner edge.
Texture2D<float4> source : register(t0);
cbuffer Constants : register(b0) {
    float4 color;
    float2 center; // of the target
    float2 offset; // of the picture's origin in the target, negated
    float2 dist;   // from the centre to the outline
    float radius;
    float len;
};

float4 frameLine(float4 position, float4 band) {
    float2 a = dist - abs(position.xy - center);
    float m = min(a.x, a.y);
    float2 e = a - radius;
    float inside = e.x < 0 && e.y < 0 ? min(radius - length(e), m) : m;
    if (inside < 0)
        return 0;
    if (inside < len)
        return min(inside, 1) * band;
    float t = min(inside - len, 1);
    // Floored: the column and row just outside the picture read transparent.
    float4 picture = source.Load(int3(int2(floor(position.xy + offset)), 0));
    return picture * t + band * min(len, 1) * (1 - t);
}
