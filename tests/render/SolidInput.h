#pragma once

#include "../media/MediaGpu.h"
#include "effect/BuiltinEffect.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <functional>
#include <memory>
#include <utility>

namespace TestSupport {

// A test input that draws a picture of the scene's size, one colour in the columns [first, last) and
// transparent elsewhere. Never registered: tests put it into objects themselves. The hooks run in its
// pre-input (render thread) and input (per-object thread) slots before it draws.
class SolidInput : public Effect::BuiltinEffect<SolidInput> {
public:
    ZELTO_EFFECT_HEAD(u"単色テスト", 0x0101, 1, u"テスト")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        if (onInput)
            onInput(render);
        const auto width = static_cast<uint32_t>(render.scene->width);
        const auto height = static_cast<uint32_t>(render.scene->height);
        std::vector<MediaGpu::Pixel> pixels(size_t(width) * height);
        // Worked out here, not stored: lanes draw several frames with the one input at once.
        const auto [from, to] = columnsOf ? columnsOf(render) : std::pair{first, last};
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = from; x < std::min(to, width); ++x)
                pixels[y * width + x] = color;
        const auto picture = MediaGpu::picture(width, height, pixels);
        auto image = MediaGpu::frame(width, height);
        Media::Direct3DService::DrawScope scope(MediaGpu::service());
        MediaGpu::service().context->copyTexture(image->texture, picture->texture);
        return image;
    }
    void preInputVideo(Render::RenderObject& render) override {
        if (onPreInput)
            onPreInput(render);
    }

    MediaGpu::Pixel color{1, 1, 1, 1};
    uint32_t first = 0;
    uint32_t last = 0xFFFFFFFF;
    // The columns of a frame when they change with it, in place of [first, last).
    std::function<std::pair<uint32_t, uint32_t>(const Render::RenderObject&)> columnsOf;
    std::function<void(Render::RenderObject&)> onInput;
    std::function<void(Render::RenderObject&)> onPreInput;
};

} // namespace TestSupport
