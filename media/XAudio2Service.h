#pragma once

#include "core/Buffer.h"
#include "core/Provider.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>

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

    // Makes the device and the voice ready for the rate; a failure leaves no voice, and the first one
    // since the last voice opened is told by a WARN.
    void createPlayer(uint32_t sampleRate);
    // As createPlayer, but returns at once: a missing device is opened on another thread, and the
    // voice comes when `opening`, `play`, `createPlayer` or `releasePlayer` finds it open. A volume set
    // meanwhile is given to the voice then.
    void openPlayer(uint32_t sampleRate);
    // Takes over a device that has finished opening (a failure is told as createPlayer tells it);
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
    // What an opening made, or why it failed.
    struct Opened {
        bool library = false;
        std::unique_ptr<Platform::Audio::Device> device;
        std::unique_ptr<Platform::Audio::Source> source;
        std::string failure; // empty when the voice is there
    };

    // Any thread: loads the library when asked, opens the device and makes the voice.
    static Opened openVoices(bool loadLibrary);
    // Takes over a finished opening; with wait, waits for it first. Returns whether one still runs.
    bool takeOpening(bool wait);
    void takeOpened(Opened opened);
    // One WARN that playback is silent, until a voice opens again.
    void tellSilent(const std::string& cause);

    std::deque<std::unique_ptr<System::AlignedBuffer>> queue_; // oldest at the front
    uint32_t queuedBytes_ = 0;
    bool playing_ = false;
    bool engine_ = false; // the library is loaded
    std::unique_ptr<Platform::Audio::Device> masteringVoice_;
    std::unique_ptr<Platform::Audio::Source> sourceVoice_;
    uint32_t sampleRate_ = 0;
    std::future<Opened> opened_; // valid while an opening has not been taken over
    std::optional<int32_t> openingVolume_;
    bool toldSilent_ = false;
    System::Provider<XAudio2Service> provider_{*this};
};

} // namespace Media
