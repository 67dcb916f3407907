#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Media {
class ImageBuffer;
struct AudioBlockBuffer;
} // namespace Media

// What the caches and the input objects ask of the media file readers. The plug-in host's input service
// implements it and registers through System::Provider.
namespace Plugin {

// What a reader tells of an open file.
struct MediaInfo {
    static constexpr uint32_t kHasVideo = 1u << 0;
    static constexpr uint32_t kHasAudio = 1u << 1;
    static constexpr uint32_t kMultiTrack = 1u << 2;
    static constexpr uint32_t kConvertsTime = 1u << 3; // the reader overrides timeToFrame

    uint32_t flags = 0;
    int32_t frameCount = 0;
    uint32_t videoFormat = 0; // DXGI number of the frames readVideo gives
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoRate = 0;
    int32_t videoScale = 1;
    int32_t videoTracks = 0;
    uint64_t audioSamples = 0;
    int32_t audioFormat = 0; // 1 integer PCM, 3 IEEE float
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t audioTracks = 0;
};

// One open media file. The reader fills the fields before the file is shared; after that they are read
// only. Its reader serialises the reads; any thread.
class InputFile {
public:
    virtual ~InputFile() = default;
    virtual const MediaInfo& mediaInfo() const { return info_; }
    // The name of the reader that opened the file.
    virtual const std::u16string& readerName() const { return readerName_; }
    // The frame, or null when it cannot be read. The base raises "not implement.".
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame);
    // The one-second block n, zero-padded past the end, or null. The base raises "not implement.".
    virtual std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block);
    // lround(seconds x rate / scale), clamped to the frames.
    virtual int32_t timeToFrame(double seconds) const;

    // Called by the input service before it hands the file out.
    void recordReader(std::u16string name) { readerName_ = std::move(name); }

protected:
    MediaInfo info_;

private:
    std::u16string readerName_;
};

// Opens media files with the first reader that accepts them. Any thread.
class InputService {
public:
    enum Kind : int32_t { kVideo = 1, kAudio = 2 };

    virtual ~InputService() = default;
    // Null when no reader opens the file for that kind.
    virtual std::shared_ptr<InputFile> getInputFile(const std::u16string& path, int32_t kind) = 0;
    // Closes every file kept open.
    virtual void closeAllFiles() = 0;
    // Keeps at most that many files open, closing the least recently used beyond it; a service that
    // keeps no files has nothing to do.
    virtual void trimHandleCache(int32_t maximum) { (void)maximum; }

    // The cache path of track n of a file: the path itself for 0, else ":" and the character '0' + n,
    // then the path. Fails with "invalid track index" above 50.
    static std::u16string MakeMultiTrackFileName(const std::u16string& path, int32_t track);
};

} // namespace Plugin
