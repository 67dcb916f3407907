#include "plugin/RenderVideoExport.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "render/RenderVideoWorker.h"

#include <exception>
#include <memory>
#include <utility>

namespace Plugin {

void RenderVideoExport::requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha,
                                              Delivery deliver) {
    // The read-back waits for the device on the frame's own lane: the lane stays taken while its device
    // works, so that the next frames go to the other devices, and the rows are packed side by side
    // instead of on the writer's thread.
    auto read = std::make_shared<std::shared_ptr<ExportFrame>>();
    worker_.requestRenderingFrame(
        Render::RenderTaskType::Export, frame,
        [read, deliver = std::move(deliver)](int32_t, Media::RenderBuffer&, Anchor::AnchorList&,
                                             bool failed) {
            // The worker has logged a failed frame; the frame stays missing.
            if (!failed && *read)
                deliver(std::move(*read));
        },
        [read, format, straightAlpha](int32_t rendered, Media::RenderBuffer& buffer, bool failed) {
            if (failed)
                return;
            try {
                auto picture = std::make_shared<ExportFrame>(buffer.startReadImage(format, straightAlpha));
                picture->take();
                *read = std::move(picture);
            } catch (...) {
                System::Log::error("Plugin::RenderVideoExport::requestRenderingFrame",
                                   "export frame [%d] read-back failed.\n%s", rendered,
                                   Event::exceptionText(std::current_exception()).c_str());
            }
        });
}

void RenderVideoExport::waitRendered() {
    worker_.waitRequests();
}

bool RenderVideoExport::stopFrameScripts(int32_t frame) {
    return worker_.stopFrameScripts(Render::RenderTaskType::Export, frame);
}

uint32_t RenderVideoExport::framesAtOnce() const {
    return worker_.frameThreads();
}

} // namespace Plugin
