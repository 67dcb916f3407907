#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
struct RawAudioBuffer;
} // namespace Media

namespace Plugin {

// The scene as it stood when the export job was made.
struct ExportScene {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t rate = 30;
    int32_t scale = 1;
    uint32_t sampleRate = 48000;
};

// Where a writer takes its pictures and sound from; the export pipeline reads them ahead from the
// render workers, tests feed generated patterns. Called on the export worker thread only.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    // The frame's picture in the DXGI format, rows top-down; empty when the frame does not render.
    virtual std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) = 0;
    // The frame's samples, interleaved stereo: 16-bit integer for tag 1, 32-bit float for tag 3;
    // empty when they cannot be produced.
    virtual std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) = 0;
    // The writer's buffer sizes in frames: how far ahead the source may render. Sources that make
    // their frames on the spot ignore it.
    virtual void setBufferSize(uint32_t videoFrames, uint32_t audioFrames) {}
};

// One export job: the target, the frame range and the progress. `save` runs on the export worker;
// the abort flag is set and the progress read by the UI thread, hence the atomics.
class OutputFile {
public:
    OutputFile(std::u16string savePath, const ExportScene& scene, ExportSource& source, int32_t startFrame,
               int32_t frameCount)
        : savePath(std::move(savePath)), scene(scene), startFrame(startFrame), frameCount(frameCount),
          source(source) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    virtual ~OutputFile() = default;

    // Writes the whole file; throws the system's exceptions.
    virtual void save() = 0;

    void abort() { aborted.store(true); }
    bool isAborted() const { return aborted.load(); }
    uint32_t done() const { return progressDone.load(); }
    uint32_t total() const { return progressTotal.load(); }

    const std::u16string savePath;
    const ExportScene scene;
    const int32_t startFrame;
    const int32_t frameCount;

protected:
    void setProgress(uint32_t done, uint32_t total) {
        progressTotal.store(total);
        progressDone.store(done);
    }

    ExportSource& source;

private:
    std::atomic<bool> aborted{false};
    std::atomic<uint32_t> progressDone{0};
    std::atomic<uint32_t> progressTotal{0};
};

} // namespace Plugin
