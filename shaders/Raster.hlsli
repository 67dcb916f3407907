// Shifts each row (or column) of the picture sideways by a wave through the rows; a row takes the
// average of the picture over the shifts of its two neighbours, so that steep waves stay smooth.
Texture2D<float4> source : register(t0);
Texture2D<float4> noise : register(t1); // the smooth random texture, 256 x 256, values -0.5 ... 0.5
cbuffer Constants : register(b0) {
    int type;             // 1: random amplitudes
    float length;         // the amplitude in pixels
    float cycle;          // the wave's phase in rows
    float PI2divideRange; // 2π / the wave length
    float divideRange;    // 1 / the wave length
};

float plainWave(float u) { return sin((u + cycle) * PI2divideRange); }

// Three waves of three octaves each, their amplitudes read from the random texture.
float randomWave(float u) {
    float sum = 0;
    for (int j = 0; j < 3; ++j) {
        float a = u + cycle / float(1 << j);
        for (int octave = 0; octave < 3; ++octave) {
            float h = float(1 << octave);
            int n = (int(h * a * divideRange) + octave + 1 + 6 * j) % 256;
            int2 at = j == 0 ? int2(n, octave + 1) : (j == 1 ? int2(7 + octave, n) : int2(n, n));
            float weight = 16.0 / (49.0 * float(1 << j) * h);
            // A negative index reads 0.
            float amplitude = n < 0 ? 0 : noise.Load(int3(at, 0)).x;
            sum += weight * amplitude * sin(h * a * PI2divideRange);
        }
    }
    return sum;
}

// `along` is the shifted axis: 0 for rows shifted sideways, 1 for columns shifted up and down.
float4 raster(float4 position, int along, bool random) {
    int2 p = int2(position.xy);
    int2 size;
    source.GetDimensions(size.x, size.y);
    int across = 1 - along;
    float before = random ? randomWave(p[across] - 1) : plainWave(p[across] - 1);
    float after = random ? randomWave(p[across] + 1) : plainWave(p[across] + 1);
    int first = p[along] - int(length) + int(min(before, after) * length + 0.5);
    int last = p[along] - int(length) + int(max(before, after) * length + 0.5);
    // Texels outside the picture count as transparent: only the inside ones are read.
    float4 sum = 0;
    int2 at = p;
    for (at[along] = max(first, 0); at[along] <= min(last, size[along] - 1); ++at[along])
        sum += source.Load(int3(at, 0));
    return sum / float(last - first + 1);
}
