#pragma once

#include "render/RenderObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class Scene;
}
namespace Media {
class AudioBuffer;
}

namespace Render {

class RenderAudioWorker;

// One pass over a scene's layers for the sound of one frame: builds each audible object's context and
// queues its work on the worker's per-object thread, which mixes in queue order. The pass neither
// scales nor limits samples. Lives on the thread that runs it, under the edit lock held shared; every
// task owns a copy of the context it needs.
class RenderAudioSection {
public:
    // `target` is sized to the frame's samples and zeroed by the pass's first task, and must outlive the
    // queued tasks.
    RenderAudioSection(RenderAudioWorker& worker, const Edit::Scene& scene, int32_t frame,
                       Media::AudioBuffer& target);
    // Removes the recursion key; what is queued stays queued.
    ~RenderAudioSection();
    RenderAudioSection(const RenderAudioSection&) = delete;
    RenderAudioSection& operator=(const RenderAudioSection&) = delete;

    // Queues the whole pass and returns; a failure leaves what was queued so far.
    void run();

private:
    struct GroupEntry {
        std::shared_ptr<Edit::Object> object;
        int32_t lastLayer;
    };

    void visitLayer(int32_t layer);
    void dispatchControl(const std::shared_ptr<Edit::Object>& object);
    void dispatchInput(const std::shared_ptr<Edit::Object>& object);
    void restoreTime();
    void setObject(RenderObject& context, const std::shared_ptr<Edit::Object>& object) const;
    void queueControl(RenderObject context, const std::shared_ptr<Edit::Object>& object);
    void queueObject(RenderObject context, const std::shared_ptr<Edit::Object>& object);

    RenderAudioWorker& worker_;
    const Edit::Scene& scene_;
    const int32_t frame_;
    Media::AudioBuffer& target_;
    RenderObject context_;
    bool entered_ = false;
    std::vector<GroupEntry> groups_; // innermost last
    bool timeActive_ = false;
    int32_t timeLastLayer_ = 0;
};

} // namespace Render
