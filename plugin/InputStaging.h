#pragma once

#include "render/CacheService.h"

#include <cstdint>
#include <string>

namespace Plugin {

// The staging buffers every reader of the process shares, each under its own mutex: the cache service's
// while it lives, else this library's own (tools and tests that run without the caches).
Cache::VideoWorkBuffer& inputVideoStaging();
Cache::InputAudioWorkBuffer& inputAudioStaging();

// The size of the file in bytes; 0 when it cannot be read.
uint64_t fileSizeOf(const std::u16string& path);

} // namespace Plugin
