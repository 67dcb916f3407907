#pragma once

#include "platform/gpu/State.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// The constant buffer of an effect or a built-in shader; its owner fills and binds it.
class ConstantBufferCommon {
public:
    static constexpr uint32_t maxSize = 4096 * 16;

    // Size in bytes, a multiple of 16; the contents are undefined without initial data.
    void create(const void* initialData, uint32_t size);
    // Overwrites the whole buffer, as draws recorded later will see it.
    void update(const void* data);

    std::shared_ptr<Gpu::Buffer> buffer;
};

// The GPU copy of a vertex array with how to draw it.
class VertexBufferCommon {
public:
    static constexpr uint32_t TriangleList = 4;
    static constexpr uint32_t TriangleStrip = 5;

    void create(const void* data, uint32_t count, uint32_t stride);
    // For 40-byte vertices: makes the buffer from `vertices`, or overwrites it.
    void update();

    std::shared_ptr<Gpu::Buffer> buffer;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t topology = TriangleStrip;
    std::vector<std::byte> vertices;
};

} // namespace Media
