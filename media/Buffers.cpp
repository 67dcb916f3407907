#include "media/Buffers.h"

#include "core/Error.h"
#include "core/Provider.h"
#include "media/Direct3DService.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace Media {

void ConstantBufferCommon::create(const void* initialData, uint32_t size) {
    buffer.reset();
    // The device takes at most 4096 vectors of four floats.
    if (size == 0 || size % 16 != 0 || size > maxSize)
        throw System::Error::fromErrno("Direct3DService::Get().device->CreateBuffer",
                                       "Media::ConstantBufferCommon::create", EINVAL);
    buffer = std::make_shared<Gpu::Buffer>(size);
    if (initialData)
        std::memcpy(buffer->data(), initialData, size);
}

namespace {

// Whether the calling thread holds the draw scope of its device, so that no other thread's draws come
// between a write of shared constants and the draws that read them.
[[maybe_unused]] bool inDrawScope() {
    const Direct3DService* service = System::findService<Direct3DService>();
    return !service || service->context->heldByThisThread();
}

} // namespace

void ConstantBufferCommon::update(const void* data) {
    assert(inDrawScope() && "constants are written outside the draw scope of the draws that read them");
    // Draws copy their constants when they are recorded, so earlier draws keep their values.
    std::memcpy(buffer->data(), data, buffer->size());
}

void VertexBufferCommon::create(const void* data, uint32_t count, uint32_t stride) {
    this->count = count;
    this->stride = stride;
    buffer.reset();
    const size_t size = size_t(count) * stride;
    if (size == 0)
        throw System::Error::fromErrno("Direct3DService::Get().device->CreateBuffer",
                                       "Media::VertexBufferCommon::create", EINVAL);
    buffer = std::make_shared<Gpu::Buffer>(size);
    if (data)
        std::memcpy(buffer->data(), data, size);
}

void VertexBufferCommon::update() {
    if (!buffer) {
        create(vertices.data(), count, 40);
        return;
    }
    std::memcpy(buffer->data(), vertices.data(), std::min(buffer->size(), vertices.size()));
}

} // namespace Media
