// The shared 16-byte block as the soft-edge programs read it.
cbuffer Constants : register(b0) {
    int2 range;
    float2 divide; // 1 / (2·range + 1) per axis
};
