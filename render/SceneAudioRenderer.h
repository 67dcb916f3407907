#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Edit {
class Scene;
}
namespace Media {
struct AudioBlockBuffer;
}

namespace Render {

// Renders one-second blocks of a scene's sound for the audio cache; the audio render worker provides it.
class SceneAudioRenderer {
public:
    // Gets the finished block, or null when the render was given up (a section failed, the worker
    // stopped): the caller then drops what it noted as loading. Called exactly once, on the per-object
    // audio thread, or on the thread that stops the worker.
    using BlockCallback = std::function<void(std::shared_ptr<Media::AudioBlockBuffer> block)>;

    virtual ~SceneAudioRenderer() = default;
    // Samples n x A to n x A + A - 1 of the scene at its audio rate A; queues the work and returns. Called
    // with the edit lock held shared, on any thread but the per-object audio thread.
    virtual void createSceneAudioBlock(const Edit::Scene& scene, uint32_t blockIndex,
                                       BlockCallback callback) = 0;
};

} // namespace Render
