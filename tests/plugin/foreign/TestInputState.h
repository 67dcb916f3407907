// What the test input plug-in does, set by the tests through the exported inputState.
#pragma once

#include <cstdint>

namespace TestInput {

// The call that misbehaves and how.
enum Call : int32_t { None, Open, InfoGet, ReadVideo, ReadAudio, Close, SetTrack, TimeToFrame };
enum Action : int32_t { Works, Faults, Throws, Fails };

struct State {
    Call call = None;
    Action action = Works;
    // The description func_info_get gives.
    int32_t flag = 3;
    int32_t rate = 30;
    int32_t scale = 1;
    int32_t frames = 10;
    bool nullFormat = false;
    int32_t width = 4;
    int32_t height = 2;
    uint32_t compression = 0;
    uint16_t bitCount = 24;
    bool nullAudioFormat = false;
    int32_t samples = 48000 * 2 + 100;
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    uint16_t bits = 16;
    // Samples func_read_audio writes at most; -1 for all it is asked for.
    int32_t audioWritten = -1;
    // Tracks per type, and the index func_set_track answers when it selects; -1 answers the one asked for.
    int32_t tracks[2] = {1, 1};
    int32_t selectAnswer = -1;
    int32_t selected[2] = {-1, -1};
    int32_t timeFrame = 7;
    // Calls received.
    int32_t opens = 0;
    int32_t closes = 0;
    int32_t videoReads = 0;
    int32_t audioReads = 0;
    int32_t lastAudioStart = -1;
    int32_t lastAudioLength = -1;
};

} // namespace TestInput
