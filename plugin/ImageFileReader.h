#pragma once

#include "plugin/InputPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// Uncompressed 24- and 32-bit BMP and TGA files as videos of one frame. Every read opens the file anew
// under the video staging mutex; any thread.
class ImageFileReader : public InputPlugin {
public:
    ImageFileReader();
    std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) override;
};

// The pictures the platform's image decoding reads (PNG, JPEG, BMP, GIF) as videos of one frame in
// R8G8B8A8, each decoded once per open file at its first read; any thread.
class PlatformImageReader : public InputPlugin {
public:
    PlatformImageReader();
    std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) override;
};

} // namespace Plugin
