// An input plug-in whose misbehaviour the tests choose through the exported inputState; its table is
// const (read-only memory) with CONST_TABLE, lacks its getter with NO_GETTER, hands out none with
// NULL_TABLE and has the flag FLAG.
// Frames are DIB rows of byte (frame + offset) & 0xFF; samples count up from the block's start.
#include "TestInputState.h"
#include "TestPluginSupport.h"
#include "plugin/PluginInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#if CONST_TABLE
#define TABLE_CONST const
#else
#define TABLE_CONST
#endif
#ifndef NULL_TABLE
#define NULL_TABLE 0
#endif
#ifndef FLAG
#define FLAG 0x23
#endif

extern "C" {
TestInput::State inputState;
// Reads inside the plug-in at this moment, and the most there ever were.
std::atomic<int32_t> inputInside{0};
std::atomic<int32_t> inputMostInside{0};
// With a wait set, a video read waits up to that many milliseconds for an audio read to come in and
// release it; inputVideoWaits counts the waits begun, inputVideoReleased tells whether the last ended so.
std::atomic<int32_t> inputMeetMilliseconds{0};
std::atomic<int32_t> inputVideoWaits{0};
std::atomic<bool> inputVideoReleased{false};
}

namespace {

int fileMarker = 0;
std::mutex meetMutex;
std::condition_variable meet;
bool audioCame = false;
BITMAPINFOHEADER format{};
WAVEFORMATEX audioFormat{};

// Counts the reads inside at once; the wait gives another thread the time to come in too.
struct Inside {
    Inside() {
        const int32_t now = ++inputInside;
        int32_t most = inputMostInside.load();
        while (now > most && !inputMostInside.compare_exchange_weak(most, now)) {
        }
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
    }
    ~Inside() { --inputInside; }
};

// False when the call is to fail; a fault and a throw leave it here.
bool behave(TestInput::Call call) {
    return TestPlugin::behave(inputState.call == call, inputState.action);
}

INPUT_HANDLE openFile(const char16_t*) {
    ++inputState.opens;
    return behave(TestInput::Open) ? &fileMarker : nullptr;
}

bool closeFile(INPUT_HANDLE) {
    ++inputState.closes;
    return behave(TestInput::Close);
}

bool getInfo(INPUT_HANDLE, INPUT_INFO* info) {
    if (!behave(TestInput::InfoGet))
        return false;
    const TestInput::State& s = inputState;
    format = {sizeof format, s.width, s.height, 1, s.bitCount, s.compression, 0, 0, 0, 0, 0};
    audioFormat = {s.tag, s.channels, s.sampleRate, 0, uint16_t(s.channels * s.bits / 8), s.bits, 0};
    info->flag = s.flag;
    info->rate = s.rate;
    info->scale = s.scale;
    info->n = s.frames;
    info->format = s.nullFormat ? nullptr : &format;
    info->format_size = sizeof format;
    info->audio_n = s.samples;
    info->audio_format = s.nullAudioFormat ? nullptr : &audioFormat;
    info->audio_format_size = sizeof audioFormat;
    return true;
}

int32_t readVideo(INPUT_HANDLE, int32_t frame, void* buffer) {
    Inside inside;
    ++inputState.videoReads;
    if (const int32_t wait = inputMeetMilliseconds.load(); wait > 0) {
        std::unique_lock lock(meetMutex);
        audioCame = false;
        ++inputVideoWaits;
        inputVideoReleased = meet.wait_for(lock, std::chrono::milliseconds(wait), [] { return audioCame; });
    }
    if (!behave(TestInput::ReadVideo))
        return 0;
    const uint32_t stride = (uint32_t(inputState.width) * inputState.bitCount / 8 + 3) & ~3u;
    const uint32_t size = stride * uint32_t(inputState.height);
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(frame + i);
    return int32_t(size);
}

int32_t readAudio(INPUT_HANDLE, int32_t start, int32_t length, void* buffer) {
    Inside inside;
    ++inputState.audioReads;
    {
        const std::lock_guard lock(meetMutex);
        audioCame = true;
    }
    meet.notify_all();
    inputState.lastAudioStart = start;
    inputState.lastAudioLength = length;
    if (!behave(TestInput::ReadAudio))
        return 0;
    const int32_t written = inputState.audioWritten < 0 ? length : inputState.audioWritten;
    auto* samples = static_cast<int16_t*>(buffer);
    for (int32_t i = 0; i < written * inputState.channels; ++i)
        samples[i] = int16_t((start * inputState.channels + i) % 30000);
    return written;
}

int32_t setTrack(INPUT_HANDLE, int32_t type, int32_t index) {
    if (!behave(TestInput::SetTrack))
        return -1;
    if (index < 0)
        return inputState.tracks[type];
    inputState.selected[type] = index;
    return inputState.selectAnswer < 0 ? index : inputState.selectAnswer;
}

int32_t timeToFrame(INPUT_HANDLE, double) {
    behave(TestInput::TimeToFrame);
    return inputState.timeFrame;
}

[[maybe_unused]] TABLE_CONST INPUT_PLUGIN_TABLE table = {FLAG,
                                                         u"" NAME " reader",
                                                         u"Test file (*.tin)\0*.tin\0",
                                                         u"" NAME " reader information",
                                                         openFile,
                                                         closeFile,
                                                         getInfo,
                                                         readVideo,
                                                         readAudio,
                                                         nullptr,
                                                         setTrack,
                                                         timeToFrame};

} // namespace

#if !NO_GETTER
extern "C" INPUT_PLUGIN_TABLE* GetInputPluginTable() {
    if (NULL_TABLE)
        return nullptr;
    return const_cast<INPUT_PLUGIN_TABLE*>(&table);
}
#endif
