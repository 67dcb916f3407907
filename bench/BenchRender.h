#pragma once

#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "render/RenderVideoWorker.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace Bench {

// Export requests for frames [first, first + count), at most `inFlight` queued, each read back in its
// callback; returns when the last was read.
inline void renderFrames(Render::RenderVideoWorker& worker, int first, int count, size_t inFlight) {
    std::vector<std::future<void>> done;
    for (int frame = first; frame < first + count; ++frame) {
        if (done.size() == inFlight) {
            done.front().get();
            done.erase(done.begin());
        }
        auto promise = std::make_shared<std::promise<void>>();
        done.push_back(promise->get_future());
        worker.requestRenderingFrame(
            Render::RenderTaskType::Export, frame,
            [promise](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool) {
                buffer.readImageBuffer();
                promise->set_value();
            });
    }
    for (auto& future : done)
        future.get();
}

// One export frame read back as B8G8R8A8 rows.
inline std::shared_ptr<Media::ImageBuffer> ourFrame(Render::RenderVideoWorker& worker, int32_t frame) {
    std::promise<std::shared_ptr<Media::ImageBuffer>> image;
    worker.requestRenderingFrame(Render::RenderTaskType::Export, frame,
                                 [&image](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool) {
                                     image.set_value(buffer.readImage(Media::Dxgi::B8G8R8A8_UNORM, true));
                                 });
    return image.get_future().get();
}

} // namespace Bench
