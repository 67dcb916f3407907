// The border around an object's shape: how much of the shape lies within the border's reach of each
// pixel, eased into the border colour or a pattern tiled from the top-left corner. The including
// program defines SAMPLED (0: texels of the picture itself, 1: samples of a reduced copy) and PATTERN.
Texture2D<float4> source : register(t0);
Texture2D<float4> pattern : register(t1);
SamplerState sampler0 : register(s0);
int2 sizeOf(Texture2D<float4> picture) {
    uint width, height;
    picture.GetDimensions(width, height);
    return int2(width, height);
}

cbuffer Constants : register(b0) {
    float4 color;
    float2 offset;
    float2 step;
    float2 ratio;
    int range;
    float inverseRange;
    float limit;
};

// Past this distance a sample weighs nothing: the loops skip the corners of the square.
int reachOn(int dy, float zeroAt) { return min(range, int(sqrt(zeroAt * zeroAt - float(dy * dy)))); }

float weightAt(int dx, int dy, float start) {
    return 1 - min((sqrt(float(dx * dx + dy * dy)) - start) * inverseRange, 1);
}

// The rows of the window from its middle outwards: 0, -1, 1, -2, 2, ...
int rowAt(int i) { return (i & 1) ? -(i + 1) / 2 : i / 2; }

// Every sample adds a weight of at least 0, so the sum only grows: once it reaches `limit` the border
// is full and the remaining rows, the farthest and lightest, change nothing.
float coverage(float2 position) {
#if SAMPLED
    float2 uv = position * ratio + offset;
    float s = 0;
    for (int i = 0; i <= 2 * range && s < limit; ++i) {
        int dy = rowAt(i);
        int reach = reachOn(dy, float(range) + 0.5);
        for (int dx = -reach; dx <= reach; ++dx) {
            float2 at = uv + float2(dx + range, dy + range) * step;
            s += source.SampleLevel(sampler0, at, 0).a * weightAt(dx, dy, 0.5);
        }
    }
    return s;
#else
    // Texels outside the picture count as 0: the window is cut to the picture.
    int2 p = int2(position) + int2(offset);
    int2 last = sizeOf(source) - 1;
    float s = 0;
    for (int i = 0; i <= 2 * range && s < limit; ++i) {
        int dy = rowAt(i);
        if (p.y + dy < 0 || p.y + dy > last.y)
            continue;
        int reach = reachOn(dy, float(range) + 1);
        for (int dx = max(-reach, -p.x); dx <= min(reach, last.x - p.x); ++dx)
            s += source.Load(int3(p + int2(dx, dy), 0)).a * weightAt(dx, dy, 1);
    }
    return s;
#endif
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    float t = saturate(coverage(position.xy) / limit);
    float m = t * t * (3 - 2 * t);
#if PATTERN
    uint width, height;
    pattern.GetDimensions(width, height);
    int2 q = int2(position.xy) % int2(width, height);
    return m * pattern.Load(int3(q, 0));
#else
    return m * color;
#endif
}
