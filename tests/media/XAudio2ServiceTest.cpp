/*
 * Tests the audio service against a loopback device that mixes only when a test asks for frames,
 * so the test decides exactly how far playback has come. A test creates or opens a player, submits
 * blocks of constant samples, renders frames and compares them with what it submitted; queue
 * counts and the captured log show the rest. The loopback rate, the library name and the hook
 * before a device opens are global settings, so the fixture sets the loopback on entry and puts
 * all three back on exit.
 */
#include "media/XAudio2Service.h"

#include "platform/audio/Output.h"
#include "support/LogCapture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Media::XAudio2Service;
using System::Log::Type;

// The loopback runs at the same rate, so rendered samples can be compared one to one with
// submitted ones.
constexpr uint32_t Rate = 48000;
constexpr uint32_t FrameBytes = 8;

// Interleaved stereo floats, left first, 8 bytes a frame: 100 frames take 800 bytes. One value per
// channel lets a test tell from the output which block is playing.
std::unique_ptr<System::AlignedBuffer> constantBlock(uint32_t frames, float left, float right) {
    auto block = std::make_unique<System::AlignedBuffer>();
    block->allocMemory(frames * FrameBytes);
    auto* samples = reinterpret_cast<float*>(block->data());
    for (uint32_t i = 0; i < frames; ++i) {
        samples[i * 2] = left;
        samples[i * 2 + 1] = right;
    }
    return block;
}

// Mixes `frames` frames on the loopback device, the output's clock here, and checks every one.
void expectRendered(uint32_t frames, float left, float right) {
    // The filler is none of the expected values, so a sample that render leaves unwritten fails
    // instead of passing as silence.
    std::vector<float> out(frames * 2, -9.0f);
    Platform::Audio::Testing::render(out.data(), frames);
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_FLOAT_EQ(out[i * 2], left) << "frame " << i;
        ASSERT_FLOAT_EQ(out[i * 2 + 1], right) << "frame " << i;
    }
}

class AudioOutput : public ::testing::Test {
protected:
    // The service member exists before this body runs. That is early enough, since the device is
    // opened later, by createPlayer or openPlayer.
    AudioOutput() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        Platform::Audio::Testing::useLoopback(Rate);
    }
    // Lets a held opening go first, because destroying the service waits for it. The global
    // settings go back once no service uses them.
    ~AudioOutput() override {
        release();
        service.reset();
        Platform::Audio::Testing::setBeforeOpen({});
        Platform::Audio::Testing::useLoopback(0);
        Platform::Audio::Testing::setLibraryName("libopenal.so.1");
    }

    void submit(uint32_t frames, float left, float right) {
        service->submitBuffer(constantBlock(frames, left, right));
    }

    // Device openings wait until the test lets them go.
    void holdOpening() {
        // A promise hands out its future once, so a second hold needs a fresh gate. The shared
        // future makes the lambda copyable and keeps the fixture out of the opening thread.
        Platform::Audio::Testing::setBeforeOpen([opened = gate.get_future().share()] {
            // Bounded, so that an opening on the caller's thread fails the test instead of hanging it.
            opened.wait_for(std::chrono::seconds(5));
        });
    }
    void release() {
        // A second set_value would throw; the flag lets a test release the opening and the
        // destructor call this again.
        if (!released) {
            released = true;
            gate.set_value();
        }
    }
    // Polls as the playback tick does until the opening has been taken over.
    bool waitOpened() {
        // True means the opening is over, not that it succeeded. The 10 second limit outlasts the
        // 5 seconds the hook can hold an opening.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (service->opening()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::promise<void> gate;
    bool released = false;

    TestSupport::LogCapture log;
    std::unique_ptr<XAudio2Service> service = std::make_unique<XAudio2Service>();
};

// Six calls yield three log lines: the stop before any play, the second play and the second stop
// change nothing and so log nothing.
TEST_F(AudioOutput, PlayAndStopLogOnceAndStopKeepsTheQueue) {
    service->createPlayer(Rate);
    ASSERT_TRUE(service->hasPlayer());
    service->stop(); // not playing: nothing happens
    EXPECT_TRUE(log.lines().empty());

    submit(100, 0.5f, 0.5f);
    submit(100, 0.25f, 0.25f);
    service->play();
    service->play();
    expectRendered(60, 0.5f, 0.5f);
    service->stop();
    service->stop();
    expectRendered(100, 0.0f, 0.0f);
    // The result is the number of blocks still queued, not the number freed: neither block has
    // played to its end, so both remain.
    EXPECT_EQ(service->releasePlayedBuffers(), 2u);
    EXPECT_EQ(service->queueLength(), 2u);
    service->play();
    expectRendered(40, 0.5f, 0.5f);
    expectRendered(100, 0.25f, 0.25f);

    const std::vector<std::string> expected = {
        "Media::XAudio2Service::play: start audio player",
        "Media::XAudio2Service::stop: stop audio player",
        "Media::XAudio2Service::play: start audio player",
    };
    EXPECT_EQ(log.of(Type::Info), expected);
}

TEST_F(AudioOutput, VolumeIsClampedPercent) {
    // Percentages out of range go to the nearer end: 150 gives gain 1, -5 gives 0. In between, 37
    // turns 0.5 into 0.185 and -0.25 into -0.0925.
    const struct {
        int32_t volume;
        float gain;
    } cases[] = {{150, 1.0f}, {-5, 0.0f}, {37, 0.37f}, {100, 1.0f}, {0, 0.0f}};
    service->createPlayer(Rate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        service->stop();
        service->clearBuffer();
        service->setVolume(c.volume);
        submit(64, 0.5f, -0.25f);
        service->play();
        expectRendered(64, 0.5f * c.gain, -0.25f * c.gain);
    }
}

// A block played to its end is dropped by the next releasePlayedBuffers. The queue holds 448
// frames or 3584 bytes at first, 1536 bytes after the 256-frame block and 512 after the 128-frame
// one; the last block has not been rendered and stays.
TEST_F(AudioOutput, ThreeSubmittedOneQueuedFreesTheTwoOldest) {
    service->createPlayer(Rate);
    submit(256, 0.5f, 0.5f);
    submit(128, 0.25f, 0.25f);
    submit(64, 0.125f, 0.125f);
    EXPECT_EQ(service->queueLength(), 3u);
    EXPECT_EQ(service->queuedBytes(), (256u + 128 + 64) * FrameBytes);

    service->play();
    expectRendered(256, 0.5f, 0.5f);
    EXPECT_EQ(service->releasePlayedBuffers(), 2u);
    EXPECT_EQ(service->queuedBytes(), (128u + 64) * FrameBytes);
    expectRendered(128, 0.25f, 0.25f);
    EXPECT_EQ(service->releasePlayedBuffers(), 1u);
    EXPECT_EQ(service->queueLength(), 1u);
    EXPECT_EQ(service->queuedBytes(), 64u * FrameBytes);
}

// The service stays in the playing state with nothing to play. The voice falls silent after its 64
// frames, and the next block must sound from its first frame without another play().
TEST_F(AudioOutput, ABlockReachingAVoiceThatRanDryRestartsIt) {
    service->createPlayer(Rate);
    service->play();
    submit(64, 0.5f, 0.5f);
    expectRendered(64, 0.5f, 0.5f);
    expectRendered(32, 0.0f, 0.0f);
    // Zero queued is what the player's underrun check looks for.
    EXPECT_EQ(service->releasePlayedBuffers(), 0u);
    EXPECT_EQ(service->queuedBytes(), 0u);
    submit(32, 0.25f, -0.5f);
    expectRendered(32, 0.25f, -0.5f);
}

// At the clear, 70 frames of the first block and the whole second one are still to come; none may
// sound after the new play().
TEST_F(AudioOutput, ClearBufferDropsTheVoicesBlocksAndTheQueue) {
    service->createPlayer(Rate);
    submit(100, 0.5f, 0.5f);
    submit(100, 0.25f, 0.25f);
    service->play();
    expectRendered(30, 0.5f, 0.5f);
    service->stop();
    service->clearBuffer();
    EXPECT_EQ(service->queueLength(), 0u);
    EXPECT_EQ(service->queuedBytes(), 0u);
    EXPECT_EQ(service->releasePlayedBuffers(), 0u);
    service->play();
    expectRendered(100, 0.0f, 0.0f);
}

TEST_F(AudioOutput, ANewRateKeepsTheVoiceAndTheSameRateChangesNothing) {
    service->createPlayer(44100);
    submit(10, 0.5f, 0.5f);
    service->createPlayer(44100);
    EXPECT_EQ(service->queueLength(), 1u);
    // The queue is emptied before the rate changes, because a block at a new rate is refused while
    // old ones are queued.
    service->stop();
    service->clearBuffer();
    service->createPlayer(Rate);
    EXPECT_TRUE(service->hasPlayer());
    EXPECT_EQ(service->sampleRate(), Rate);
    // Blocks at the device's own rate come out sample for sample.
    submit(64, 0.5f, 0.25f);
    service->play();
    expectRendered(64, 0.5f, 0.25f);
    EXPECT_TRUE(log.of(Type::Warn).empty());
}

// The player is released while playing. The first 16 frames of the new one must be the 0.75 block,
// with nothing left of the 64 old frames.
TEST_F(AudioOutput, ReleasePlayerClosesTheVoiceAndANewPlayerOpensAgain) {
    service->createPlayer(Rate);
    submit(64, 0.5f, 0.5f);
    service->play();
    service->releasePlayer();
    EXPECT_FALSE(service->hasPlayer());
    EXPECT_FALSE(service->playing());
    EXPECT_EQ(service->queueLength(), 0u);
    service->createPlayer(Rate);
    submit(16, 0.75f, 0.75f);
    service->play();
    expectRendered(16, 0.75f, 0.75f);
}

// The library refuses a block of partial frames, and one at a new rate while blocks of the old rate
// are still queued: the error names the step and keeps the block in the queue.
TEST_F(AudioOutput, ARefusedBlockRaisesTheSubmitErrorAndStaysQueued) {
    // 7 bytes are less than one 8-byte frame. In the second case the block is whole, but the first
    // one still waits at 48000 when the rate becomes 44100.
    const struct {
        const char* name;
        uint32_t bytes;
        uint32_t rateAfterFirstBlock;
        const char* code;
    } cases[] = {
        {"partial frame", 7, Rate, "0x0000A003"},
        {"new rate", 64 * FrameBytes, 44100, "0x0000A004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service = std::make_unique<XAudio2Service>();
        service->createPlayer(Rate);
        submit(64, 0.5f, 0.5f);
        service->createPlayer(c.rateAfterFirstBlock);
        log.clear();
        auto block = std::make_unique<System::AlignedBuffer>();
        block->allocMemory(c.bytes);
        std::memset(block->data(), 0, c.bytes);
        EXPECT_THROW(service->submitBuffer(std::move(block)), std::runtime_error);
        const std::string error =
            std::string("Exception: sourceVoice->SubmitSourceBuffer() failed in "
                        "Media::XAudio2Service::submitBuffer() [unknown error] (HRESULT: ") +
            c.code + ")";
        EXPECT_EQ(log.of(Type::Error), std::vector<std::string>{error});
        // The refused block is counted like the accepted one: 512 + 7 = 519 bytes in the first
        // case, 512 + 512 = 1024 in the second.
        EXPECT_EQ(service->queueLength(), 2u);
        EXPECT_EQ(service->queuedBytes(), 64 * FrameBytes + c.bytes);
    }
}

// Each way to fail leaves a silent service that tries again at the next createPlayer. Playback goes on
// without sound, so the user is told once, by a WARN, not by an error at every play.
TEST_F(AudioOutput, AFailedStartIsSilentToldOnceAndTriedAgain) {
    const struct {
        const char* library;
        uint32_t loopbackRate; // a rate the device refuses stands for a missing device
        const char* warning;
    } cases[] = {
        {"libzelto-no-such-sound.so.1", Rate,
         "Media::XAudio2Service::createPlayer: audio player initialize failed. No sound output, playback is "
         "silent: the sound library did not load (libzelto-no-such-sound.so.1: cannot open shared object "
         "file: No such file or directory)."},
        {"libopenal.so.1", 1,
         "Media::XAudio2Service::createPlayer: audio player initialize failed. No sound output, playback is "
         "silent: no output device (alcIsRenderFormatSupportedSOFT)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // A fresh service for each case, since a service that has told of a failure keeps quiet
        // about the next one.
        service = std::make_unique<XAudio2Service>();
        log.clear();
        Platform::Audio::Testing::setLibraryName(c.library);
        Platform::Audio::Testing::useLoopback(c.loopbackRate);
        for (int play = 0; play < 3; ++play)
            service->createPlayer(Rate);
        EXPECT_TRUE(log.of(Type::Error).empty());
        EXPECT_EQ(log.of(Type::Warn), std::vector<std::string>{c.warning});
        EXPECT_FALSE(service->hasPlayer());

        service->setVolume(50);
        service->play();
        submit(64, 0.5f, 0.5f);
        EXPECT_FALSE(service->playing());
        EXPECT_EQ(service->queueLength(), 0u);
        EXPECT_EQ(service->releasePlayedBuffers(), 0u);
        EXPECT_TRUE(log.of(Type::Info).empty());

        Platform::Audio::Testing::setLibraryName("libopenal.so.1");
        Platform::Audio::Testing::useLoopback(Rate);
        service->createPlayer(Rate);
        EXPECT_TRUE(service->hasPlayer());

        // A device lost after a voice had opened is told again.
        service->releasePlayer();
        Platform::Audio::Testing::useLoopback(1);
        service->createPlayer(Rate);
        EXPECT_FALSE(service->hasPlayer());
        // One warning from the failed start and one from the loss: the successful opening between
        // them makes the message due again.
        EXPECT_EQ(log.of(Type::Warn).size(), 2u);
        EXPECT_TRUE(log.of(Type::Error).empty());
    }
}

// The device opens on another thread: the caller goes on, and what it did meanwhile holds when the voice
// comes. A stop before then leaves the voice silent.
TEST_F(AudioOutput, OpenPlayerReturnsBeforeTheDeviceIsOpen) {
    holdOpening();
    service->openPlayer(Rate);
    EXPECT_TRUE(service->opening());
    EXPECT_FALSE(service->hasPlayer());
    service->setVolume(50);
    service->play();
    EXPECT_FALSE(service->playing());
    submit(64, 0.5f, 0.5f);
    EXPECT_EQ(service->queueLength(), 0u) << "a block without a voice is freed";
    // Cancels the play() asked for above, so the voice comes up stopped and the first render after
    // the opening is silent.
    service->stop();
    service->clearBuffer();
    service->openPlayer(Rate); // a second call opens nothing more
    EXPECT_TRUE(service->opening());

    release();
    ASSERT_TRUE(waitOpened());
    EXPECT_TRUE(service->hasPlayer());
    EXPECT_FALSE(service->playing());
    expectRendered(64, 0.0f, 0.0f);
    submit(64, 0.5f, -0.5f);
    expectRendered(64, 0.0f, 0.0f); // queued, not started
    service->play();
    expectRendered(64, 0.25f, -0.25f); // the volume set while it opened
    EXPECT_TRUE(log.of(Type::Warn).empty());
}

// Released or destroyed while the device opens: the opening is waited for and closed, nothing plays.
TEST_F(AudioOutput, ReleaseAndDestructionWaitForAnOpening) {
    const struct {
        const char* name;
        bool destroy;
    } cases[] = {{"release", false}, {"destroy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate of the previous case is spent: its future has been taken and its value set.
        gate = {};
        released = false;
        service = std::make_unique<XAudio2Service>();
        holdOpening();
        service->openPlayer(Rate);
        // This thread is about to block in releasePlayer or the destructor, so another one must
        // let the opening go. The 20 ms give the wait time to begin.
        std::thread opener([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release();
        });
        if (c.destroy)
            service.reset();
        else
            service->releasePlayer();
        // Joined before the next case replaces gate and released, which the thread uses.
        opener.join();
        if (c.destroy)
            continue;
        EXPECT_FALSE(service->opening());
        EXPECT_FALSE(service->hasPlayer());
        Platform::Audio::Testing::setBeforeOpen({});
        service->createPlayer(Rate);
        EXPECT_TRUE(service->hasPlayer());
    }
}

TEST_F(AudioOutput, AFailedOpeningIsToldWhenTakenOver) {
    Platform::Audio::Testing::useLoopback(1); // a rate the device refuses
    holdOpening();
    service->openPlayer(Rate);
    // While the opening is held there is nothing to tell. The warning is there once waitOpened has
    // seen opening() turn false, with the same text as after a failed createPlayer.
    EXPECT_TRUE(log.lines().empty());
    release();
    ASSERT_TRUE(waitOpened());
    EXPECT_TRUE(log.of(Type::Error).empty());
    EXPECT_EQ(log.of(Type::Warn),
              std::vector<std::string>{
                  "Media::XAudio2Service::createPlayer: audio player initialize failed. No sound output, "
                  "playback is silent: no output device (alcIsRenderFormatSupportedSOFT)."});
    EXPECT_FALSE(service->hasPlayer());
}

} // namespace
