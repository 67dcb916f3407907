/*
 * Provides grow-only memory blocks, plain and aligned, that throw when allocation fails.
 */
#include "core/Buffer.h"

#include "core/Error.h"

namespace System {

void DataBuffer::allocMemory(uint32_t size) {
    if (capacity_ >= size) {
        size_ = size;
        return;
    }
    // The old block goes first, so both never exist together, and a failure leaves an empty
    // buffer.
    data_.reset();
    capacity_ = size_ = 0;
    data_.reset(static_cast<uint8_t*>(std::malloc(size)));
    if (!data_) {
        throw Error::fromErrorCode("System::DataBuffer::allocMemory", Error::OutOfMemory);
    }
    capacity_ = size_ = size;
}

void AlignedBuffer::allocMemory(uint32_t size) {
    if (capacity_ >= size) {
        size_ = size;
        return;
    }
    data_.reset();
    capacity_ = size_ = 0;
    // Rounds up to a multiple of the alignment, as 33 gives 64; capacity_ still records 33.
    const std::size_t rounded = (std::size_t(size) + Alignment - 1) / Alignment * Alignment;
    data_.reset(static_cast<uint8_t*>(std::aligned_alloc(Alignment, rounded)));
    if (!data_) {
        throw Error::fromErrorCode("System::AlignedBuffer::allocMemory", Error::OutOfMemory);
    }
    capacity_ = size_ = size;
}

} // namespace System
