// Animated fractal noise as an alpha to multiply the picture by. The table is the smooth noise (values
// -0.5 ... 0.5, read texel by texel) or, for type 3, the shuffled ramp (sampled, wrapping).
Texture2D<float> table : register(t0);
SamplerState sampler0 : register(s0);
cbuffer Constants : register(b0) {
    float3 step;
    int type;
    float2 offset;
    float2 cycle;
    float accelerate;
    float level;
    float limit;
    float limitRatio;
};

static const float pi = 3.14159265;

float lattice(int3 i) { return table.Load(int3((i.xy + 79 * i.z) & 255, 0)); }

float ease(float f) { return (1 - cos(pi * f)) * 0.5; }

// The eight lattice values around q, eased along x, then y, then z.
float valueNoise(float3 q) {
    float3 base = floor(q);
    float3 f = q - base;
    int3 i = int3(base);
    float3 w = float3(ease(f.x), ease(f.y), ease(f.z));
    float plane[2];
    for (int k = 0; k < 2; ++k) {
        float near = lerp(lattice(i + int3(0, 0, k)), lattice(i + int3(1, 0, k)), w.x);
        float far = lerp(lattice(i + int3(0, 1, k)), lattice(i + int3(1, 1, k)), w.x);
        plane[k] = lerp(near, far, w.y);
    }
    return lerp(plane[0], plane[1], w.z);
}

// Octaves, the coarsest weighing most; `absolute` folds each octave's value.
float fractal(float2 p, bool absolute, int octaves) {
    float3 q = float3(p, accelerate);
    float a = 0;
    for (int i = 0; i < octaves; ++i) {
        float v = valueNoise(q);
        a = a * 0.5 + (absolute ? abs(v) : v);
        q = q * 0.5 + step;
    }
    return a;
}

float shuffled(float2 p) {
    float z = accelerate * 10;
    float fz = frac(z);
    float iz = z - fz;
    float s0 = table.SampleLevel(sampler0, (p + 79 * iz + 0.5) / 256, 0);
    float s1 = table.SampleLevel(sampler0, (p + 79 * (iz + 1) + 0.5) / 256, 0);
    return saturate(s0 + (s1 - s0) * fz - limit);
}

// One fractal sum for every kind but the ramp, which sums no octave: the rasterizer may run every case
// of a switch, while a loop ends for all pixels at once.
float shape(float2 p) {
    float a = fractal(p, type == 1 || type == 2 || type == 4, type == 3 ? 0 : 6);
    if (type == 3)
        return shuffled(p);
    float v;
    switch (type) {
    case 0:
        v = a + 0.5;
        break;
    case 1:
        v = 1 - 2 * a;
        break;
    case 2:
        v = 2 * a;
        break;
    case 4:
        v = 0.5 + 0.5 * sin(4 * pi * (0.5 - a + p.x / 256));
        break;
    case 5:
        v = 0.5 + 0.5 * sin(2 * pi * sin(8 * pi * a));
        break;
    default:
        return 0;
    }
    return saturate((v - limit) * limitRatio);
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    float m = shape(floor(position.xy) * cycle + offset);
    float o = level > 1 ? (2 - level) * m : 1 - level * (1 - m);
    return float4(0, 0, 0, o);
}
