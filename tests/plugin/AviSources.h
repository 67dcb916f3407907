#pragma once

#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/OutputFile.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace TestSupport {

// The byte a generated picture holds at one place, so a read-back shows a shifted, flipped or
// swapped frame.
inline uint8_t patternByte(int32_t frame, uint32_t x, uint32_t y, uint32_t channel) {
    return uint8_t(frame * 37 + x * 3 + y * 11 + channel * 85);
}

// The sample a generated tone holds: a ramp per channel that never repeats within a short file.
inline int16_t toneSample(uint64_t index, uint32_t channel) {
    return int16_t((index * 7 + channel * 1000) % 60000 - 30000);
}

// Frames of a pattern and blocks of a tone in whatever format the writer asks for; frames in
// `missing` do not render. `onFrame` runs when a frame's audio is asked for.
class PatternSource : public Plugin::ExportSource {
public:
    explicit PatternSource(const Plugin::ExportScene& scene) : scene(scene) {}

    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        if (missing.count(frame))
            return nullptr;
        auto image = Media::ImageBuffer::make(format, scene.width, scene.height);
        const uint32_t bytes = bytesPerPixel(format);
        for (uint32_t y = 0; y < scene.height; ++y) {
            uint8_t* row = image->row(y);
            for (uint32_t x = 0; x < scene.width * bytes; ++x)
                row[x] = patternByte(frame, x / bytes, y, x % bytes);
        }
        return image;
    }

    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) override {
        if (onFrame)
            onFrame(frame);
        const uint64_t first = sampleAt(frame);
        const auto count = uint32_t(sampleAt(frame + 1) - first);
        auto block = std::make_shared<Media::RawAudioBuffer>();
        block->formatTag = formatTag;
        block->channels = 2;
        block->bitsPerSample = formatTag == 1 ? 16 : 32;
        block->blockAlign = block->bitsPerSample / 4;
        block->samples = count;
        block->data.allocMemory(count * block->blockAlign);
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < 2; ++c) {
                const int16_t value = toneSample(first + i, c);
                if (formatTag == 1) {
                    std::memcpy(block->data.data() + i * 4 + c * 2, &value, 2);
                } else {
                    const float real = float(value) / 32768.0f;
                    std::memcpy(block->data.data() + i * 8 + c * 4, &real, 4);
                }
            }
        }
        return block;
    }

    uint64_t sampleAt(int32_t frame) const {
        return uint64_t(std::llround(double(scene.sampleRate) * frame * scene.scale / scene.rate));
    }

    static uint32_t bytesPerPixel(uint32_t format) {
        switch (format) {
        case Media::Dxgi::R16G16B16A16_FLOAT:
        case Media::Dxgi::R16G16B16A16_UNORM:
            return 8;
        case Media::Dxgi::YUY2:
            return 2;
        default:
            return 4;
        }
    }

    Plugin::ExportScene scene;
    std::set<int32_t> missing;
    std::function<void(int32_t)> onFrame;
};

} // namespace TestSupport
