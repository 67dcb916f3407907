#pragma once

#include "core/Provider.h"
#include "core/Sync.h"
#include "core/WorkerThread.h"
#include "media/AudioBuffer.h"
#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"
#include "render/SceneAudioRenderer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit

namespace Render {

// The process-wide sound renderer. Callers on any thread queue frame requests; the render thread
// "RenderAudioWorker" runs one request at a time and its audio section, the per-object thread
// "RenderObjectWorkerAudio" runs the effects in queue order and mixes. Scene blocks for the audio cache
// run their sections on the caller's thread. The frame blocks belong to the request that made them; the
// scenes in progress are kept per thread (RenderWorkerBase).
class RenderAudioWorker : public RenderWorkerBase, public SceneAudioRenderer {
public:
    // Called on the render thread after the edit lock was released; the block holds the frame's samples,
    // two channels, silent when the section failed.
    using AudioCallback = std::function<void(int32_t frame, Media::AudioBuffer& block)>;

    // A frame's sound rendered ahead for an object that needs it before it draws.
    class RenderingBuffer : public PreInputBuffer {
    public:
        // How long a pre-input step waits for the sound before it goes on without.
        static constexpr std::chrono::milliseconds DefaultWait{3000};

        // The filled sound, or null with a WARN line when it is not there within `timeout`: the render
        // thread may be held behind an edit that waits for the lock the caller holds.
        const Media::AudioBuffer* waitFilled(std::chrono::milliseconds timeout = DefaultWait);

        Media::AudioBuffer sound; // written by the per-object thread until `filled` is set
        Sync::Event filled;
    };

    static constexpr uint32_t ObjectQueueBound = 10;

    explicit RenderAudioWorker(Edit::EditService& edit);
    // Stops the render thread, then the per-object thread; what is still queued is dropped, and scene
    // blocks not yet delivered are given up.
    ~RenderAudioWorker() override;

    static RenderAudioWorker* instance() { return System::findService<RenderAudioWorker>(); }

    // Queues a request and returns at once; an edit request first removes the edit requests still
    // waiting. Playback and export requests are all rendered.
    void requestRenderingAudio(RenderTaskType kind, int32_t frame, AudioCallback callback);
    void createSceneAudioBlock(const Edit::Scene& scene, uint32_t blockIndex,
                               BlockCallback callback) override;
    // Queues the sound of a scene's frame for a later step of the calling frame and returns at once.
    std::shared_ptr<RenderingBuffer> requestPreInput(const Edit::Scene& scene, int32_t frame);

    Worker::WorkerThread& objectThread() override { return objectThread_; }

private:
    void renderFrame(RenderTaskType kind, int32_t frame, const AudioCallback& callback);
    void renderPreInput(int32_t sceneId, int32_t frame, RenderingBuffer& rendering);

    Edit::EditService& edit_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerAudio"};
    System::Provider<RenderAudioWorker> provider_{*this};
    System::Provider<SceneAudioRenderer> sceneRendererProvider_{*this};
};

} // namespace Render
