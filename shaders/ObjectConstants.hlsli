// The constant block of the object drawing passes, shared by their vertex and pixel shaders.
cbuffer Constant : register(b0) {
    row_major float4x4 projection; // rows as stored: clip = (p . row 0, ..., p . row 3)
    float alpha;
    int blend;
    row_major float4x4 normalWorld;
    float shine;
};
