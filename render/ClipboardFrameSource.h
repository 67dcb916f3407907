#pragma once

#include "core/Provider.h"
#include "timeline/EditTargets.h"

#include <cstdint>

namespace Render {

class RenderVideoWorker;

// Frames for the clipboard, rendered by the video worker as export requests and read back on its render
// thread. The worker owns it; requests come from any thread.
class ClipboardFrameSource final : public Edit::ClipboardFrames {
public:
    explicit ClipboardFrameSource(RenderVideoWorker& worker) : worker_(worker) {}

    void requestClipboardFrame(int32_t frame, uint32_t format, Done done) override;

private:
    RenderVideoWorker& worker_;
    System::Provider<Edit::ClipboardFrames> provider_{*this};
};

} // namespace Render
