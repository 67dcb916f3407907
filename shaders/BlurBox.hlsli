// One box pass of the shared blur. AXIS: 0 horizontal, 1 vertical. EDGE: 0 growing (the target is
// 2·range longer and pixel x averages source x - 2·range ... x), 1 centred with transparent black
// outside, 2 centred with the reads clamped to the picture.
cbuffer Constants : register(b0) {
    int width; // the target's size
    int height;
    int range;
    float divide; // 1 / (2·range + 1)
};

int firstOf(int at) { return EDGE == 0 ? at - 2 * range : at - range; }

int2 along(int at, int lane) { return AXIS == 0 ? int2(at, lane) : int2(lane, at); }

// The read at `at` along the pass, with `end` the last pixel of the source on that axis.
float4 readAlong(Texture2D<float4> picture, int at, int lane, int end) {
    if (EDGE == 2)
        at = clamp(at, 0, end);
    return picture.Load(int3(along(at, lane), 0));
}

int lastOnAxis(Texture2D<float4> picture) {
    uint w, h;
    picture.GetDimensions(w, h);
    return int(AXIS == 0 ? w : h) - 1;
}
