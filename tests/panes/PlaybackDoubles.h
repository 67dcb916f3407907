/*
 * Stands in for the time, picture, audio and sound output of a movie player, so that playback
 * advances when a test says so. Requests collect in the two sources until the test calls
 * deliverAll, which runs their callbacks on the calling thread. The clock moves by explicit steps,
 * and the voice counts submitted buffers without playing them.
 */
#pragma once

#include "media/AudioBuffer.h"
#include "render/MoviePlayer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The movie player's clock, workers and voice as the tests drive them. UI thread only.
namespace PaneTest {

constexpr int64_t Frequency = 1000000;

class ManualClock : public Render::PlaybackClock {
public:
    int64_t counter() const override { return ticks; }
    int64_t frequency() const override { return Frequency; }
    // Fractions of a tick are dropped: a step of 1/30 second adds 33333 ticks, so thirty such
    // steps fall 10 ticks short of a second.
    void advance(double seconds) { ticks += static_cast<int64_t>(seconds * Frequency); }
    int64_t ticks = 3 * Frequency;
};

// Requests wait until the test delivers them, as the render threads would.
class HeldVideo : public Render::PlaybackVideoSource {
public:
    void request(int32_t frame, Deliver deliver) override { waiting.emplace_back(frame, std::move(deliver)); }
    int32_t pending() const override { return static_cast<int32_t>(waiting.size()); }
    void cancel() override { waiting.clear(); }
    void cancelAndWait() override { waiting.clear(); }
    void setNewestFrame(int32_t) override {}
    void deliverAll() {
        // The list is moved out first because a callback may request again. Such a request waits
        // for the next deliverAll and does not disturb this loop, but a cancel from a callback no
        // longer reaches the deliveries already taken out.
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& [frame, deliver] : now)
            deliver(frame, nullptr);
    }
    std::vector<std::pair<int32_t, Deliver>> waiting;
};

class HeldAudio : public Render::PlaybackAudioSource {
public:
    void request(int32_t frame, Deliver deliver) override { waiting.emplace_back(frame, std::move(deliver)); }
    int32_t pending() const override { return static_cast<int32_t>(waiting.size()); }
    void cancel() override { waiting.clear(); }
    void cancelAndWait() override { waiting.clear(); }
    void deliverAll() {
        // Taken out before delivery for the same reason as the video requests.
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& [frame, deliver] : now) {
            Media::AudioBuffer block;
            block.allocate(1600, 1);
            const float value = amplitude ? amplitude(frame) : 0.0f;
            std::fill(block.getChannel(0), block.getChannel(0) + block.samples(), value);
            deliver(frame, block);
        }
    }
    std::vector<std::pair<int32_t, Deliver>> waiting;
    std::function<float(int32_t frame)> amplitude; // every sample of the frame's block; silence without it
};

// A voice that keeps what it is given, so that it never runs dry.
class HoldingSound : public Render::PlaybackSound {
public:
    void createPlayer(uint32_t) override { created = true; }
    void setVolume(int32_t) override {}
    void play() override { on = true; }
    void stop() override { on = false; }
    bool playing() const override { return on; }
    bool hasPlayer() const override { return created; }
    // The count comes back unreduced, so no buffer is ever reported as played; it falls only
    // through clearBuffer, and stop leaves it alone.
    uint32_t releasePlayedBuffers() override { return held; }
    std::size_t queueLength() const override { return held; }
    uint32_t queuedBytes() const override { return 0; }
    // The buffer is freed when the call ends; just the count remains.
    void submitBuffer(std::unique_ptr<System::AlignedBuffer>) override { ++held; }
    void clearBuffer() override { held = 0; }
    bool created = false;
    bool on = false;
    uint32_t held = 0;
};

} // namespace PaneTest
