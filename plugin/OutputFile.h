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
    int32_t lastFrame = 0;
    int32_t cursorFrame = 0;
    // -1 when there is no selection.
    int32_t selectionFirst = -1;
    int32_t selectionLast = -1;

    bool hasSelection() const { return selectionFirst >= 0 && selectionLast >= 0; }
};

// The frames an export writes and the same span in samples.
struct ExportRange {
    int32_t start = 0;
    int32_t count = 0;
    uint64_t audioStart = 0;
    uint64_t audioCount = 0;

    // The selection, cut at the last frame, else the whole scene.
    static ExportRange of(const ExportScene& scene);
    // The frames given, with their samples rounded to the nearest.
    static ExportRange frames(const ExportScene& scene, int32_t start, int32_t count);
};

// The first sample of a frame, rounded to the nearest (halves away from zero).
uint64_t sampleOfFrame(const ExportScene& scene, int64_t frame);

// Where a writer takes its pictures and sound from; the export pipeline reads them ahead from the
// render workers, tests feed generated patterns. Called on the export worker thread only, except
// reset, which the UI thread calls while no export runs.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    // The frame's picture in the DXGI format, rows top-down; empty when the frame does not render.
    virtual std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) = 0;
    // The frame's samples, interleaved stereo: 16-bit integer for tag 1, 32-bit float for tag 3;
    // empty when they cannot be produced.
    virtual std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) = 0;
    // Waits for the loads under way and forgets what was read ahead; before and after every export.
    virtual void reset() {}
    // Returns when the loads under way have ended; the export worker calls it after `save`, so that the
    // UI thread's reset at the end finds nothing left to wait for.
    virtual void drain() {}
    // The export was aborted and its frames given up on, some perhaps for good: every wait for one ends
    // now, empty, and so do the later ones until the next reset. Any thread.
    virtual void abandon() {}
    // The writer's buffer sizes in frames: how far ahead the source may render. Sources that make
    // their frames on the spot ignore it.
    virtual void setBufferSize(uint32_t videoFrames, uint32_t audioFrames) {}
    // Whether getVideoFrame also takes Dxgi::DIB_B8G8R8: 24-bit frames already in a DIB's row order,
    // which a writer stores as they come. Such a source may still give another format back.
    virtual bool givesDibRows() const { return false; }
};

// One export job: the target, the frame range and the progress. `save` runs on the export worker;
// the abort flag is set and the progress read by the UI thread, hence the atomics.
class OutputFile {
public:
    OutputFile(std::u16string savePath, const ExportScene& scene, ExportSource& source, int32_t startFrame,
               int32_t frameCount)
        : savePath(std::move(savePath)), scene(scene), startFrame(startFrame), frameCount(frameCount),
          range(ExportRange::frames(scene, startFrame, frameCount)), source(source) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    virtual ~OutputFile() = default;

    // Writes the whole file; throws the system's exceptions.
    virtual void save() = 0;
    // Whether a completed export shows the completion balloon and plays the completion sound.
    virtual bool notifiesCompletion() const { return true; }

    void abort() { aborted.store(true); }
    bool isAborted() const { return aborted.load(); }
    // The export worker marks a job whose save threw.
    void markFailed() { failed.store(true); }
    bool hasFailed() const { return failed.load(); }
    uint32_t done() const { return progressDone.load(); }
    uint32_t total() const { return progressTotal.load(); }

    // Samples [start, start + count) in the tag's format, assembled from the frames' blocks; fewer when
    // the scene ends first.
    void getAudio(Media::RawAudioBuffer& buffer, uint64_t start, uint64_t count, uint32_t formatTag);

    const std::u16string savePath;
    const ExportScene scene;
    const int32_t startFrame;
    const int32_t frameCount;
    const ExportRange range;

protected:
    void setProgress(uint32_t done, uint32_t total) {
        progressTotal.store(total);
        progressDone.store(done);
    }

    ExportSource& source;

private:
    std::atomic<bool> aborted{false};
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> progressDone{0};
    std::atomic<uint32_t> progressTotal{0};
};

} // namespace Plugin
