#pragma once

#include "core/Buffer.h"
#include "core/Provider.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>

namespace Platform::Audio {
class Device;
class Source;
} // namespace Platform::Audio

namespace Media {

// The process-wide sound output: one output device and one voice playing interleaved float stereo
// at the scene's rate. The sound library is loaded at the first createPlayer, so the program runs
// without it and only playback is silent. Every call runs on the UI thread and there is no lock: the
// library mixes on its own thread from copies it took at submitBuffer, and openPlayer opens the device
// on a thread of its own whose result the UI thread takes over through a future.
class XAudio2Service {
public:
    XAudio2Service();
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    static XAudio2Service& Get();

    // Makes the device and the voice ready for the rate; a failure is logged and leaves no voice.
    void createPlayer(uint32_t sampleRate);
    // As createPlayer, but returns at once: a missing device is opened on another thread, and the
    // voice comes when `opening`, `play`, `createPlayer` or `releasePlayer` finds it open. A volume set
    // meanwhile is given to the voice then.
    void openPlayer(uint32_t sampleRate);
    // Takes over a device that has finished opening (a failure is logged as createPlayer logs it);
    // true while it is still opening.
    bool opening();
    void play();
    // Pauses the voice; its queue stays.
    void stop();
    // Percent, clamped to 0 … 100.
    void setVolume(int32_t volume);
    // Takes the block of float stereo frames; without a voice it is freed at once.
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> block);
    // Frees the blocks the voice has played; returns how many it still holds.
    uint32_t releasePlayedBuffers();
    System::AlignedBuffer& pushBuffer(std::unique_ptr<System::AlignedBuffer> block);
    // Drops every block, in the voice and in the queue. Called after stop.
    void clearBuffer();
    void clearQueue();
    // Stops, clears and closes the voice and the device; the library stays loaded.
    void releasePlayer();

    // What the player reads to bound what it submits.
    std::size_t queueLength() const { return queue_.size(); }
    uint32_t queuedBytes() const { return queuedBytes_; }

    bool hasPlayer() const { return sourceVoice_ != nullptr; }
    bool playing() const { return playing_; }
    uint32_t sampleRate() const { return sampleRate_; }

private:
    // What an opening made, or the step that failed.
    struct Opened {
        bool library = false;
        std::unique_ptr<Platform::Audio::Device> device;
        std::unique_ptr<Platform::Audio::Source> source;
        const char* function = nullptr;
        const char* place = nullptr;
        std::exception_ptr failure; // a Platform::Audio::Failure
    };

    // Any thread: loads the library when asked, opens the device and makes the voice.
    static Opened openVoices(bool loadLibrary);
    // Takes over a finished opening; with wait, waits for it first. Returns whether one still runs.
    bool takeOpening(bool wait);
    void takeOpened(Opened opened);

    std::deque<std::unique_ptr<System::AlignedBuffer>> queue_; // oldest at the front
    uint32_t queuedBytes_ = 0;
    bool playing_ = false;
    bool engine_ = false; // the library is loaded
    std::unique_ptr<Platform::Audio::Device> masteringVoice_;
    std::unique_ptr<Platform::Audio::Source> sourceVoice_;
    uint32_t sampleRate_ = 0;
    std::future<Opened> opened_; // valid while an opening has not been taken over
    std::optional<int32_t> openingVolume_;
    System::Provider<XAudio2Service> provider_{*this};
};

} // namespace Media
