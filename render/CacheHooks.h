#pragma once

#include <memory>
#include <string>

namespace Media {
struct ModelBuffer;
}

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

// Registers the script effects again after every cache was cleared; the script host provides it. UI
// thread.
class ScriptEffectsReload {
public:
    virtual ~ScriptEffectsReload() = default;
    virtual void registerScriptEffects() = 0;
};

} // namespace Cache
