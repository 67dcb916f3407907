/*
 * Gives readers their shared staging buffers, preferring the published one on each call, and reads
 * file sizes without throwing.
 */
#include "plugin/InputStaging.h"

#include "core/Text.h"

#include <filesystem>
#include <system_error>

namespace Plugin {

Cache::VideoWorkBuffer& inputVideoStaging() {
    static Cache::VideoWorkBuffer own;
    // Loaded anew on every call, so callers should not assume that two calls return the same
    // buffer.
    Cache::VideoWorkBuffer* published = Cache::inputVideoWorkBuffer.load(std::memory_order_acquire);
    return published ? *published : own;
}

Cache::InputAudioWorkBuffer& inputAudioStaging() {
    static Cache::InputAudioWorkBuffer own;
    Cache::InputAudioWorkBuffer* published = Cache::inputAudioWorkBuffer.load(std::memory_order_acquire);
    return published ? *published : own;
}

uint64_t fileSizeOf(const std::u16string& path) {
    std::error_code error;
    // The error_code overload reports failure without an exception.
    const uintmax_t size = std::filesystem::file_size(System::toUtf8String(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

} // namespace Plugin
