/*
 * Plays blocks of sound through one voice on one output device. Opening runs on its own thread and
 * delivers a finished Opened through the future opened_; takeOpening then installs it on the
 * calling thread, so the members need no lock. Each submitted block goes into queue_ and into the
 * voice, and releasePlayedBuffers trims the queue to the count the voice still holds. A library
 * failure while opening leads to one warning and silence, whereas a failing call on an open voice
 * is thrown as an HRESULT error.
 */
#include "media/XAudio2Service.h"

#include "core/Error.h"
#include "core/Log.h"
#include "platform/audio/Output.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Media {

namespace {

using Platform::Audio::Failure;

constexpr const char* CreatePlayerPlace = "Media::XAudio2Service::createPlayer";
constexpr const char* PlayPlace = "Media::XAudio2Service::play";
constexpr const char* StopPlace = "Media::XAudio2Service::stop";
constexpr const char* SetVolumePlace = "Media::XAudio2Service::setVolume";
constexpr const char* SubmitBufferPlace = "Media::XAudio2Service::submitBuffer";
constexpr const char* ReleasePlayedPlace = "Media::XAudio2Service::releasePlayedBuffers";
constexpr const char* ClearBufferPlace = "Media::XAudio2Service::clearBuffer";

// Library failures carry an errno value, OpenAL failures their own error code.
[[noreturn]] void raise(const char* function, const char* place, const Failure& failure) {
    // Only an errno value is converted; an OpenAL code goes into the error unchanged.
    const int32_t code =
        failure.origin == Failure::Origin::Library ? System::Error::toHResult(failure.code) : failure.code;
    throw System::Error::fromHResult(function, place, code);
}

} // namespace

XAudio2Service::XAudio2Service() = default;

XAudio2Service::~XAudio2Service() {
    try {
        releasePlayer();
    } catch (const std::runtime_error&) {
        // Building the error wrote its ERROR line; at the end there is nobody left to tell.
    }
}

XAudio2Service& XAudio2Service::Get() {
    return System::service<XAudio2Service>();
}

// Works on a local Opened alone and touches no member, which is what lets it run beside the UI
// thread.
XAudio2Service::Opened XAudio2Service::openVoices(bool loadLibrary) {
    Opened opened;
    const auto failed = [&opened](const char* step, const Failure& failure) {
        opened.failure = std::string(step) + " (" + failure.what() + ")";
        return std::move(opened);
    };
    if (loadLibrary) {
        try {
            Platform::Audio::loadLibrary();
        } catch (const Failure& failure) {
            return failed("the sound library did not load", failure);
        }
    }
    // Set before the device is tried, so that with the library present but no output device the
    // next attempt skips loadLibrary.
    opened.library = true;
    try {
        opened.device = std::make_unique<Platform::Audio::Device>();
    } catch (const Failure& failure) {
        return failed("no output device", failure);
    }
    try {
        opened.source = std::make_unique<Platform::Audio::Source>();
    } catch (const Failure& failure) {
        opened.device.reset();
        return failed("the output device took no voice", failure);
    }
    return opened;
}

// True comes back only for a poll that finds the task unfinished. get() blocks until the result is
// there and leaves opened_ invalid, so each opening is taken over once.
bool XAudio2Service::takeOpening(bool wait) {
    if (!opened_.valid()) {
        return false;
    }
    if (!wait && opened_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    takeOpened(opened_.get());
    return false;
}

void XAudio2Service::takeOpened(Opened opened) {
    // Emptied before the outcome is known, so a volume meant for a failed opening does not reach a
    // later one.
    const std::optional<int32_t> volume = std::exchange(openingVolume_, std::nullopt);
    engine_ = engine_ || opened.library;
    if (!opened.failure.empty()) {
        // No endless recursion: get() has already made opened_ invalid, so the takeOpening inside
        // releasePlayer returns at once.
        releasePlayer();
        tellSilent(opened.failure);
        return;
    }
    assert(!masteringVoice_ && !sourceVoice_);
    masteringVoice_ = std::move(opened.device);
    sourceVoice_ = std::move(opened.source);
    toldSilent_ = false;
    if (volume) {
        setVolume(*volume);
    }
}

// Every play tries again, so that a device that comes later is used; the user is told once, not at each.
void XAudio2Service::tellSilent(const std::string& cause) {
    if (toldSilent_) {
        return;
    }
    toldSilent_ = true;
    System::Log::warn(CreatePlayerPlace,
                      "audio player initialize failed. No sound output, playback is silent: %s.",
                      cause.c_str());
}

void XAudio2Service::createPlayer(uint32_t sampleRate) {
    openPlayer(sampleRate);
    takeOpening(true);
}

void XAudio2Service::openPlayer(uint32_t sampleRate) {
    takeOpening(false);
    // Every block carries its own rate, so a new rate needs no new voice.
    sampleRate_ = sampleRate;
    // One opening at a time. If the poll above has just taken over a failure, opened_ is invalid
    // again and this same call starts a new attempt.
    if (sourceVoice_ || opened_.valid()) {
        return;
    }
    try {
        // !engine_ is evaluated here and passed by value, so the new thread never reads the
        // member.
        opened_ = std::async(std::launch::async, &XAudio2Service::openVoices, !engine_);
    } catch (const std::system_error& error) {
        tellSilent(std::string("no thread to open the device (") + error.what() + ")");
    }
}

bool XAudio2Service::opening() {
    return takeOpening(false);
}

// While the device is still opening, playing_ stays false and the request is not remembered; the
// caller has to call again once there is a voice.
void XAudio2Service::play() {
    takeOpening(false);
    if (!sourceVoice_ || playing_) {
        return;
    }
    playing_ = true;
    System::Log::info(PlayPlace, "start audio player");
    try {
        sourceVoice_->play();
    } catch (const Failure& failure) {
        raise("sourceVoice->Start", PlayPlace, failure);
    }
}

void XAudio2Service::stop() {
    if (!sourceVoice_ || !playing_) {
        return;
    }
    playing_ = false;
    System::Log::info(StopPlace, "stop audio player");
    try {
        sourceVoice_->pause();
    } catch (const Failure& failure) {
        raise("sourceVoice->Stop", StopPlace, failure);
    }
}

void XAudio2Service::setVolume(int32_t volume) {
    if (!sourceVoice_) {
        if (opened_.valid()) {
            // The latest value wins. With neither a voice nor an opening under way, the volume is
            // dropped.
            openingVolume_ = volume;
        }
        return;
    }
    try {
        sourceVoice_->setGain(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
    } catch (const Failure& failure) {
        raise("sourceVoice->SetVolume", SetVolumePlace, failure);
    }
}

void XAudio2Service::submitBuffer(std::unique_ptr<System::AlignedBuffer> block) {
    assert(block);
    if (!sourceVoice_) {
        return;
    }
    // Must come before the push: with two blocks in the voice and a third only in queue_, the
    // count would be 3 against 2 and the oldest block would be freed too early.
    releasePlayedBuffers();
    const System::AlignedBuffer& stored = pushBuffer(std::move(block));
    try {
        sourceVoice_->queue(stored.data(), stored.size(), sampleRate_);
        // A started voice plays what comes, also after it ran dry.
        if (playing_ && !sourceVoice_->playing()) {
            sourceVoice_->play();
        }
    } catch (const Failure& failure) {
        raise("sourceVoice->SubmitSourceBuffer", SubmitBufferPlace, failure);
    }
}

uint32_t XAudio2Service::releasePlayedBuffers() {
    // Stays 0 without a voice, which empties the whole queue below. With five blocks queued and
    // two still held by the voice, the three at the front are freed.
    uint32_t stillQueued = 0;
    if (sourceVoice_) {
        try {
            stillQueued = sourceVoice_->releaseProcessed();
        } catch (const Failure& failure) {
            raise("sourceVoice->GetState", ReleasePlayedPlace, failure);
        }
    }
    // The voice plays in submission order, so the surplus at the front has been played.
    while (queue_.size() > stillQueued) {
        queuedBytes_ -= queue_.front()->size();
        queue_.pop_front();
    }
    return stillQueued;
}

System::AlignedBuffer& XAudio2Service::pushBuffer(std::unique_ptr<System::AlignedBuffer> block) {
    queuedBytes_ += block->size();
    queue_.push_back(std::move(block));
    return *queue_.back();
}

void XAudio2Service::clearBuffer() {
    if (sourceVoice_) {
        try {
            sourceVoice_->clear();
        } catch (const Failure& failure) {
            raise("sourceVoice->FlushSourceBuffers", ClearBufferPlace, failure);
        }
    }
    clearQueue();
    queuedBytes_ = 0;
}

// Leaves queuedBytes_ alone; clearBuffer resets it afterwards.
void XAudio2Service::clearQueue() {
    std::deque<std::unique_ptr<System::AlignedBuffer>>().swap(queue_);
}

void XAudio2Service::releasePlayer() {
    // A device still opening is closed with the rest.
    takeOpening(true);
    // Pausing first clears playing_ while the voice still exists, since stop does nothing without
    // one. The voice is then destroyed before the device it was made on.
    stop();
    clearBuffer();
    sourceVoice_.reset();
    masteringVoice_.reset();
}

} // namespace Media
