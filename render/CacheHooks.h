#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}
namespace Media {
struct AudioBlockBuffer;
struct ModelBuffer;
} // namespace Media

// What the caches ask of services that later parts of the program provide (System::Provider); each
// missing one counts as "no".
namespace Cache {

// Whether an export runs; the output service provides it. Any thread.
class ExportState {
public:
    virtual ~ExportState() = default;
    virtual bool exportRunning() const = 0;
};

// Whether the current scene is playing; the movie player provides it. Any thread.
class PlaybackState {
public:
    virtual ~PlaybackState() = default;
    virtual bool currentScenePlaying() const = 0;
};

// Reads 3D model files; the model reader provides it. On the model loader thread.
class ModelReader {
public:
    virtual ~ModelReader() = default;
    // Null when the file does not load; `readerOption` is the reader's option flag.
    virtual std::shared_ptr<Media::ModelBuffer> loadModelFile(const std::u16string& path,
                                                              bool readerOption) = 0;
};

// Renders one-second blocks of a scene's sound; the audio render worker provides it. Called on the thread
// that preloads the block; `done` may run on another thread.
class SceneAudioRenderer {
public:
    // The block, or null when its render was cancelled or failed.
    using BlockDone = std::function<void(std::shared_ptr<Media::AudioBlockBuffer>)>;

    virtual ~SceneAudioRenderer() = default;
    // Samples block x rate to block x rate + rate - 1 at the scene's audio rate. Need not wait for the
    // render, but `done` runs exactly once on every path, also when the render throws or is stopped.
    virtual void createSceneAudioBlock(const Edit::Scene& scene, uint32_t block, BlockDone done) = 0;
};

// Registers the script effects again after every cache was cleared; the script host provides it. UI
// thread.
class ScriptEffectsReload {
public:
    virtual ~ScriptEffectsReload() = default;
    virtual void registerScriptEffects() = 0;
};

} // namespace Cache
