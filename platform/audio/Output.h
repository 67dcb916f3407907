#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Sound output on OpenAL Soft. The library is opened at the first use and kept for the life of the
// process, so the program runs without it. One thread at a time: a device may be opened on another
// thread than the one that plays it, which then takes it over.
namespace Platform::Audio {

// A failed output step. `code` is an errno value when the library did not load or lacks an entry
// point, else the OpenAL error.
class Failure : public std::runtime_error {
public:
    enum class Origin { Library, OpenAl };
    Failure(const char* what, Origin origin, int code)
        : std::runtime_error(what), origin(origin), code(code) {}
    Origin origin;
    int code;
};

// Loads the library and its entry points once per process; a load that failed is tried again at the
// next call. Throws Failure.
void loadLibrary();

// The default output device with its context, current while it lives. Needs the library.
class Device {
public:
    Device(); // throws Failure
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    void* device_ = nullptr;
    void* context_ = nullptr;
};

// One source playing interleaved float stereo straight to the output channels, one OpenAL buffer per
// queued block in submission order. Needs a Device.
class Source {
public:
    Source(); // throws Failure; also when the device has no float format
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Starts, or resumes after pause; a source that ran dry starts over its queue.
    void play();
    // Keeps the position and the queue.
    void pause();
    bool playing() const;
    void setGain(float gain);
    float gain() const;
    // Queues a copy of `bytes` bytes of frames played at `rate`.
    void queue(const void* frames, uint32_t bytes, uint32_t rate);
    // Unqueues the buffers played to the end; returns the number still queued.
    uint32_t releaseProcessed();
    // Stops and unqueues every buffer.
    void clear();

private:
    unsigned id_ = 0;
    std::deque<unsigned> queued_; // buffer names in the source's queue, oldest first
    std::vector<unsigned> spare_; // unqueued buffer names, used again by queue
};

// Seams for tests; set before the device they concern is opened.
namespace Testing {
// The file dlopen loads; "libopenal.so.1" unless set.
void setLibraryName(std::string name);
// Rate > 0: later devices are the loopback device mixing stereo float at that rate, whose samples
// the test renders itself; 0 goes back to the default device.
void useLoopback(uint32_t rate);
// Mixes `frames` frames of the open loopback device into `out` (2 floats a frame).
void render(float* out, uint32_t frames);
// Runs at the start of every device opening, on the thread that opens it; empty runs nothing.
void setBeforeOpen(std::function<void()> hook);
} // namespace Testing

} // namespace Platform::Audio
