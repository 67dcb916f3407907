/*
 * Serves pictures from memory to code that reads picture files through the input service. A test
 * adds pictures under a path; getInputFile then wraps the stored picture in a File, which hands it
 * out for whatever frame is asked. A Provider member offers the object as the input service.
 */
#pragma once

#include "core/Provider.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "render/InputService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace FilterTest {

// Picture files that exist only in memory, read through the image cache as files are.
class FakeImageInput : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        File(std::shared_ptr<Media::ImageBuffer> image, Plugin::MediaInfo info)
            : image_(std::move(image)), info_(info) {}
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        const std::u16string& readerName() const override { return name_; }
        // The stored buffer is shared, not copied, and the frame number plays no part.
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return image_; }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t) override { return nullptr; }
        int32_t timeToFrame(double) const override { return 0; }

    private:
        std::shared_ptr<Media::ImageBuffer> image_;
        Plugin::MediaInfo info_;
        const std::u16string name_ = u"memory";
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        const auto found = images.find(path);
        // An unknown path and a kind other than video both count as no file.
        if (kind != kVideo || found == images.end())
            return nullptr;
        Plugin::MediaInfo info;
        info.flags = Plugin::MediaInfo::kHasVideo;
        info.width = int32_t(found->second->width);
        info.height = int32_t(found->second->height);
        return std::make_shared<File>(found->second, info);
    }
    void closeAllFiles() override {}

    // An opaque RGBA8 picture, its pixels given row by row as {r, g, b}.
    void add(const std::u16string& path, uint32_t width, uint32_t height,
             const std::vector<std::array<uint8_t, 3>>& rgb) {
        auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, width, height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // rgb must hold at least width × height entries; pixel (2, 1) of a picture 4 wide
                // is entry 6.
                const auto& p = rgb[size_t(y) * width + x];
                uint8_t* out = image->row(y) + x * 4;
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 255;
            }
        // Adding a path again replaces its picture, while a File already handed out keeps the old
        // one.
        images[path] = std::move(image);
    }

    std::map<std::u16string, std::shared_ptr<Media::ImageBuffer>> images;

private:
    // Declared last, so it is destroyed before the pictures it gives access to.
    System::Provider<Plugin::InputService> provider_{*this};
};

} // namespace FilterTest
