#include "plugin/RenderVideoExport.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "render/RenderVideoWorker.h"

#include <exception>
#include <utility>

namespace Plugin {

void RenderVideoExport::requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha,
                                              Delivery deliver) {
    worker_.requestRenderingFrame(
        Render::RenderTaskType::Export, frame,
        [format, straightAlpha, deliver = std::move(deliver)](int32_t rendered, Media::RenderBuffer& buffer,
                                                              Anchor::AnchorList&, bool failed) {
            // The worker has logged the failure; the frame stays missing.
            if (failed)
                return;
            try {
                deliver(std::make_shared<ExportFrame>(buffer.startReadImage(format, straightAlpha)));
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

uint32_t RenderVideoExport::framesAtOnce() const {
    return worker_.frameThreads();
}

} // namespace Plugin
