// The compute program of two growing box passes along one axis in one sweep, ranges a then b: a tent
// without the picture between the passes. Each thread keeps the first box's running sum twice, at the
// pixel and 2·b pixels behind it (the same sums in the same order, so what the second box adds it later
// takes away exactly), and the second box's running sum of the first box's averages. AXIS: 0
// horizontal, 1 vertical. A thread sweeps ACROSS neighbouring lines side by side: down the columns,
// each step then reads whole runs of a row instead of one pixel per row, which a CPU rasterizer's
// caches take far better.
cbuffer Constants : register(b0) {
    int width; // the target's size
    int height;
    int first;  // a
    int second; // b
    float divideFirst;  // 1 / (2·a + 1)
    float divideSecond; // 1 / (2·b + 1)
};
Texture2D<float4> source : register(t0);
[[spv::format_rgba16f]] RWTexture2D<float4> target : register(u0);

#define kLines 32

int2 along(int at, int lane) { return AXIS == 0 ? int2(at, lane) : int2(lane, at); }

// Reads outside the picture give transparent black.
float4 readAlong(int at, int lane) { return source.Load(int3(along(at, lane), 0)); }

[numthreads(kLines, 1, 1)] void main(uint3 id : SV_DispatchThreadID) {
    const int lines = AXIS == 0 ? height : width;
    const int firstLane = int(id.x) * ACROSS;
    if (firstLane >= lines)
        return;
    const int length = AXIS == 0 ? width : height;
    const int reach = 2 * first + 1, behind = 2 * second;
    float4 lead[ACROSS], trail[ACROSS], sum[ACROSS];
    [unroll] for (int i = 0; i < ACROSS; ++i) {
        lead[i] = 0;
        trail[i] = 0;
        sum[i] = 0;
    }
    for (int x = 0; x < length; ++x) {
        [unroll] for (int i = 0; i < ACROSS; ++i) {
            const int lane = firstLane + i;
            lead[i] += readAlong(x, lane) - readAlong(x - reach, lane);
            sum[i] += lead[i] * divideFirst;
            if (lane < lines)
                target[along(x, lane)] = sum[i] * divideSecond;
            trail[i] += readAlong(x - behind, lane) - readAlong(x - behind - reach, lane);
            sum[i] -= trail[i] * divideFirst;
        }
    }
}
