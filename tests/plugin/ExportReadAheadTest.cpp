#include "plugin/ExportReadAhead.h"

#include "core/WorkerThread.h"
#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

using namespace Plugin;

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

// Renders on a thread of its own as the render workers do, recording every request. A picture's first
// byte is its frame plus the export's `generation`, so a frame left over from another export shows.
// Requests come from the loader threads and deliveries run on "FakeRender": the mutex guards the lists.
class CountingRenderer : public ExportVideoRenderer, public ExportAudioRenderer {
public:
    void requestRenderingFrame(int32_t frame, uint32_t format, bool,
                               ExportVideoRenderer::Delivery deliver) override {
        begin(frame);
        thread_.pushTask(0, [this, frame, format, deliver = std::move(deliver)] {
            end();
            if (failing(frame))
                return;
            auto image = Media::ImageBuffer::make(format, 1, 1);
            image->row(0)[0] = uint8_t(frame + generation);
            deliver(std::make_shared<ExportFrame>(std::move(image)));
        });
    }
    void requestRenderingAudio(int32_t frame, uint32_t formatTag,
                               ExportAudioRenderer::Delivery deliver) override {
        begin(frame);
        thread_.pushTask(0, [this, frame, formatTag, deliver = std::move(deliver)] {
            end();
            if (failing(frame))
                return;
            auto block = std::make_shared<Media::RawAudioBuffer>();
            block->formatTag = formatTag;
            block->samples = uint32_t(frame + generation);
            deliver(std::move(block));
        });
    }
    void waitRendered() override { thread_.waitAll(); }
    bool stopFrameScripts(int32_t) override { return false; }

    std::vector<int32_t> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int maxInFlight() {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

    // Frames that throw at the request, and frames that render nothing.
    std::set<int32_t> throwing;
    std::set<int32_t> missing;
    int generation = 0;

private:
    void begin(int32_t frame) {
        if (throwing.count(frame))
            throw std::runtime_error("render failed");
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
        maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
    }
    void end() {
        std::lock_guard lock(mutex_);
        --inFlight_;
    }
    bool failing(int32_t frame) const { return missing.count(frame) != 0; }

    std::mutex mutex_;
    std::vector<int32_t> requests_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    Worker::WorkerThread thread_{"FakeRender"};
};

const ExportScene scene{4, 2, 30000, 1001, 48000, 20};

class ExportReadAheadTest : public ::testing::Test {
protected:
    ExportReadAheadTest() { readAhead.reset(); }

    // The first byte of the frame's picture, or -1 when it is missing.
    int videoAt(int32_t frame) {
        const auto image = readAhead.getVideoFrame(frame, Media::Dxgi::B8G8R8X8_UNORM);
        return image ? image->row(0)[0] : -1;
    }

    CountingRenderer renderer;
    ExportReadAhead readAhead{renderer, [] { return scene; }};
};

std::vector<int32_t> range(int32_t first, int32_t last) {
    std::vector<int32_t> frames;
    for (int32_t f = first; f <= last; ++f)
        frames.push_back(f);
    return frames;
}

TEST_F(ExportReadAheadTest, RendersUpToHalfTheBufferAheadAndKeepsAsManyFramesAsItHolds) {
    struct Case {
        const char* what;
        bool setSize;
        uint32_t size;
        std::vector<int32_t> asked;
        std::vector<int32_t> rendered; // in request order
    };
    const Case cases[] = {
        {"never set: each frame when asked", false, 0, {0, 1, 2}, {0, 1, 2}},
        {"0 counts as 1", true, 0, {0, 1, 2}, {0, 1, 2}},
        {"1: a frame behind is rendered again", true, 1, {0, 1, 0}, {0, 1, 0}},
        {"10: five ahead", true, 10, {0}, range(0, 5)},
        {"10: one more per frame", true, 10, {0, 1, 2}, range(0, 7)},
        {"10: frames behind stay", true, 10, {0, 1, 2, 0}, range(0, 7)},
        {"10: not past the scene", true, 10, {18, 19, 20}, range(18, 20)},
        // Which frame a fourth store evicts races with the getter's touch, so the case stays at three.
        {"3: one ahead, three held", true, 3, {0, 1, 0}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readAhead.reset();
        renderer.clear();
        if (c.setSize)
            readAhead.setBufferSize(c.size, c.size);
        // Drained after each frame: which frame a store evicts depends on the order of store and get.
        for (const int32_t frame : c.asked) {
            EXPECT_EQ(videoAt(frame), frame);
            readAhead.drain();
        }
        EXPECT_EQ(renderer.requests(), c.rendered);
    }
    EXPECT_EQ(renderer.maxInFlight(), 1) << "the loader waits for each request";
}

TEST_F(ExportReadAheadTest, FramesOutsideTheSceneGiveItsFirstOrLastFrame) {
    readAhead.connectAudio(&renderer);
    struct Case {
        int32_t asked;
        int expected;
    };
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{20, 20}, Case{21, 20}, Case{1000, 20}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(videoAt(c.asked), c.expected);
        const auto block = readAhead.getAudioFrame(c.asked, 1);
        ASSERT_TRUE(block);
        EXPECT_EQ(int(block->samples), c.expected);
    }
}

TEST_F(ExportReadAheadTest, EachExportStartsEmptyWithALookAheadOf1) {
    readAhead.connectAudio(&renderer);
    readAhead.setBufferSize(10, 4);
    EXPECT_EQ(videoAt(0), 0);
    EXPECT_EQ(readAhead.getAudioFrame(0, 1)->samples, 0u);

    readAhead.reset();
    renderer.generation = 100;
    renderer.clear();
    EXPECT_EQ(readAhead.videoLookAhead(), 1u);
    EXPECT_EQ(readAhead.audioLookAhead(), 1u);
    EXPECT_EQ(videoAt(0), 100) << "no frame of the first export is left";
    EXPECT_EQ(readAhead.getAudioFrame(0, 1)->samples, 100u);
    EXPECT_EQ(renderer.requests(), (std::vector<int32_t>{0, 0}));
}

TEST_F(ExportReadAheadTest, AudioHasItsOwnLookAhead) {
    readAhead.connectAudio(&renderer);
    readAhead.setBufferSize(1, 6);
    EXPECT_EQ(readAhead.getAudioFrame(2, 3)->samples, 2u);
    readAhead.drain();
    EXPECT_EQ(renderer.requests(), range(2, 5));
    EXPECT_EQ(readAhead.getAudioFrame(2, 3)->formatTag, 3u);
}

// A render that throws or delivers nothing must not leave the export waiting: the frame comes back
// empty, and asking again renders it again.
TEST_F(ExportReadAheadTest, AFailedRenderGivesAnEmptyFrameAndIsTriedAgain) {
    readAhead.connectAudio(&renderer);
    readAhead.setBufferSize(4, 4);
    renderer.throwing = {3};
    renderer.missing = {5};
    for (const int32_t frame : {3, 5}) {
        SCOPED_TRACE(frame);
        auto video = std::async(std::launch::async, [&] { return videoAt(frame); });
        ASSERT_EQ(video.wait_for(kTimeout), std::future_status::ready);
        EXPECT_EQ(video.get(), -1);
        auto audio = std::async(std::launch::async, [&] { return readAhead.getAudioFrame(frame, 1); });
        ASSERT_EQ(audio.wait_for(kTimeout), std::future_status::ready);
        EXPECT_FALSE(audio.get());
    }
    readAhead.drain();
    renderer.throwing.clear();
    renderer.missing.clear();
    EXPECT_EQ(videoAt(3), 3);
    EXPECT_EQ(videoAt(5), 5);
}

// Holds every audio request until the test answers it: the block, nothing, or a drop of the request.
class HeldAudioRenderer : public ExportAudioRenderer {
public:
    void requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) override {
        std::lock_guard lock(mutex_);
        held_.push_back({frame, formatTag, std::move(deliver)});
        changed_.notify_all();
    }
    // Answers what is still held, as a render worker finishes its queue.
    void waitRendered() override { answerAll(); }
    bool stopFrameScripts(int32_t) override { return false; }

    // Waits until `count` requests are held; false after the timeout.
    bool waitHeld(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kTimeout, [&] { return held_.size() >= count; });
    }
    std::vector<int32_t> heldFrames() {
        std::lock_guard lock(mutex_);
        std::vector<int32_t> frames;
        for (const auto& request : held_)
            frames.push_back(request.frame);
        return frames;
    }
    enum class Answer { Block, Nothing, Drop };
    // Answers the oldest held request.
    void answer(Answer how) {
        Request request = take();
        if (how == Answer::Block) {
            auto block = std::make_shared<Media::RawAudioBuffer>();
            block->formatTag = request.formatTag;
            block->samples = uint32_t(request.frame);
            request.deliver(std::move(block));
        } else if (how == Answer::Nothing) {
            request.deliver(nullptr);
        }
    }
    void answerAll() {
        while (!heldFrames().empty())
            answer(Answer::Block);
    }

private:
    struct Request {
        int32_t frame;
        uint32_t formatTag;
        Delivery deliver;
    };
    Request take() {
        std::lock_guard lock(mutex_);
        Request request = std::move(held_.front());
        held_.erase(held_.begin());
        return request;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> held_;
};

// The audio renderer gets the whole window at once instead of one request after the other.
TEST(ExportAudioReadAhead, TheWindowIsInFlightTogether) {
    CountingRenderer video;
    HeldAudioRenderer audio;
    ExportReadAhead readAhead{video, [] { return scene; }};
    readAhead.connectAudio(&audio);
    readAhead.reset();
    readAhead.setBufferSize(1, 8);

    auto first = std::async(std::launch::async, [&] { return readAhead.getAudioFrame(0, 1); });
    ASSERT_TRUE(audio.waitHeld(5)) << "held: " << audio.heldFrames().size();
    EXPECT_EQ(audio.heldFrames(), range(0, 4));
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    audio.answer(HeldAudioRenderer::Answer::Block);
    ASSERT_EQ(first.wait_for(kTimeout), std::future_status::ready);
    EXPECT_EQ(first.get()->samples, 0u);

    // A block that renders nothing and a request that is dropped end their reservations: the next getter
    // asks for them again instead of waiting for them for ever.
    audio.answer(HeldAudioRenderer::Answer::Block);
    audio.answer(HeldAudioRenderer::Answer::Nothing);
    audio.answer(HeldAudioRenderer::Answer::Drop);
    auto second = std::async(std::launch::async, [&] { return readAhead.getAudioFrame(1, 1); });
    ASSERT_EQ(second.wait_for(kTimeout), std::future_status::ready);
    EXPECT_EQ(second.get()->samples, 1u);
    EXPECT_EQ(audio.heldFrames(), (std::vector<int32_t>{4, 2, 3, 5}));
    audio.answerAll();
    EXPECT_EQ(readAhead.getAudioFrame(2, 1)->samples, 2u);
    EXPECT_EQ(readAhead.getAudioFrame(3, 1)->samples, 3u);
    readAhead.drain();
}

TEST(SilentAudioFrame, SpansTheFramesSamplesInEitherFormat) {
    struct Case {
        int32_t frame;
        uint32_t tag;
        uint32_t samples, blockAlign, bits;
    };
    const Case cases[] = {
        {0, 1, 1602, 4, 16}, // 1601.6 samples a frame at 30000/1001 and 48 kHz
        {1, 1, 1601, 4, 16},
        {2, 3, 1602, 8, 32},
        {3, 3, 1601, 8, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto block = silentAudioFrame(scene, c.frame, c.tag);
        EXPECT_EQ(block->formatTag, c.tag);
        EXPECT_EQ(block->channels, 2u);
        EXPECT_EQ(block->samples, c.samples);
        EXPECT_EQ(block->blockAlign, c.blockAlign);
        EXPECT_EQ(block->bitsPerSample, c.bits);
        const auto* bytes = block->data.data();
        EXPECT_EQ(std::count(bytes, bytes + c.samples * c.blockAlign, uint8_t(0)), c.samples * c.blockAlign);
    }
}

} // namespace
