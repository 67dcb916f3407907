/*
 * Drives the worker-backed playback video source and checks which requested frames are delivered
 * and how many still count as pending. Tests hold a render inside the solid input's hook, queue or
 * cancel requests meanwhile, then release it and wait. Deliveries arrive from the render thread
 * and go into a list under a mutex; the tests read that list after waitRequests or cancelAndWait
 * has returned.
 */
#include "render/PlaybackSources.h"

#include "RenderFixture.h"
#include "media/ResourceBuffer.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace RenderTest;

class PlaybackSourcesTest : public RenderFixture {
protected:
    // These drive the render thread's queue directly, so one thread renders every frame.
    void SetUp() override {
        RenderFixture::SetUp();
        // The fixture's worker goes first; assigning the new one directly would build it while the
        // old one was still alive on the same edit.
        worker.reset();
        oneThread.loadMemory("[Render.video]\nFrameThreads=1\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), oneThread,
                                                             systemConf, styleConf);
        // With a second frame thread a later request could render while the first is held, and the
        // pending counts below would depend on timing.
        ASSERT_EQ(worker->frameThreads(), 1u);
    }

    // Records every delivery; the render thread delivers, the test reads after waiting.
    Render::PlaybackVideoSource::Deliver record() {
        return [this](int32_t frame, std::shared_ptr<Media::DisplayImage> image) {
            std::lock_guard lock(mutex);
            delivered.emplace_back(frame, std::move(image));
        };
    }

    System::IniFile oneThread;
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::shared_ptr<Media::DisplayImage>>> delivered;
};

TEST_F(PlaybackSourcesTest, SkippedAndCancelledRequestsNoLongerCountAsPending) {
    const Edit::ObjectHandle held = solid(0, {1, 0, 0, 1});
    Render::WorkerPlaybackVideo video(*worker);
    std::promise<void> entered, release;
    // The hook captures this by copy, which a plain std::future does not allow.
    auto waitForRelease = release.get_future().share();
    // The hook may run again for later frames, and a second set_value would throw, so call_once
    // limits the handshake to the first run. The flag sits behind a shared_ptr because a once_flag
    // can be neither copied nor moved.
    inputOf(held).onInput = [&entered, waitForRelease, once = std::make_shared<std::once_flag>()](auto&) {
        std::call_once(*once, [&] {
            entered.set_value();
            waitForRelease.wait();
        });
    };

    video.setNewestFrame(12);
    video.request(12, record());
    // Once this returns, frame 12 is inside its render, so the next two requests must queue behind
    // it.
    entered.get_future().wait();
    video.request(10, record()); // behind the clock: run without a delivery
    video.request(13, record());
    // Frame 12 is running, 10 and 13 are queued; 10 counts until its turn comes, though it is
    // never delivered.
    EXPECT_EQ(video.pending(), 3);
    release.set_value();
    worker->waitRequests();
    EXPECT_EQ(video.pending(), 0);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].first, 12);
    EXPECT_EQ(delivered[1].first, 13);
    ASSERT_TRUE(delivered[0].second);
    const Media::ImageBuffer& image = delivered[0].second->image;
    ASSERT_EQ(image.width, 4u);
    EXPECT_EQ(image.row(0)[0], 255) << "red, read back as RGBA8";
    EXPECT_EQ(image.row(0)[1], 0);

    // Requests dropped from the queue go from the count too.
    std::promise<void> enteredAgain, releaseAgain;
    auto waitAgain = releaseAgain.get_future().share();
    // The hook can be replaced here because waitRequests has left no render running.
    inputOf(held).onInput = [&enteredAgain, waitAgain, once = std::make_shared<std::once_flag>()](auto&) {
        std::call_once(*once, [&] {
            enteredAgain.set_value();
            waitAgain.wait();
        });
    };
    video.request(20, record());
    enteredAgain.get_future().wait();
    video.request(21, record());
    video.request(22, record());
    worker->renderThread().cancelTask(static_cast<uint32_t>(Render::RenderTaskType::Playback));
    EXPECT_EQ(video.pending(), 1) << "only the running request is left";
    releaseAgain.set_value();
    video.cancelAndWait();
    EXPECT_EQ(video.pending(), 0);
    EXPECT_EQ(delivered.back().first, 20);
}

// A frame's image let go (on the UI thread, once shown) is read into again for a later frame, in place.
TEST_F(PlaybackSourcesTest, AnImageLetGoHoldsALaterFrame) {
    const Edit::ObjectHandle object = solid(0, {1, 0, 0, 1});
    Render::WorkerPlaybackVideo video(*worker);
    video.request(1, record());
    worker->waitRequests();
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_TRUE(delivered[0].second);
    const Media::DisplayImage* first = delivered[0].second.get();
    const uint8_t* rows = first->image.data.data();
    // Drops the references the test holds; the raw pointers kept above do not keep the image
    // alive.
    delivered.clear();

    inputOf(object).color = {0, 0, 1, 1};
    video.request(2, record());
    worker->waitRequests();
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_TRUE(delivered[0].second);
    EXPECT_EQ(delivered[0].second.get(), first);
    const Media::ImageBuffer& image = delivered[0].second->image;
    EXPECT_EQ(image.data.data(), rows) << "no new rows";
    ASSERT_EQ(image.width, 4u);
    EXPECT_EQ(image.row(0)[0], 0) << "the later frame's blue";
    EXPECT_EQ(image.row(0)[2], 255);
}

// A stop cancels without waiting: the running render finishes on its own and counts no more.
TEST_F(PlaybackSourcesTest, CancelReturnsWhileARenderRunsAndStartsANewCount) {
    const Edit::ObjectHandle held = solid(0, {1, 0, 0, 1});
    Render::WorkerPlaybackVideo video(*worker);
    std::promise<void> entered, release;
    auto waitForRelease = release.get_future().share();
    inputOf(held).onInput = [&entered, waitForRelease, once = std::make_shared<std::once_flag>()](auto&) {
        std::call_once(*once, [&] {
            entered.set_value();
            waitForRelease.wait();
        });
    };
    video.request(3, record());
    entered.get_future().wait();
    video.request(4, record());
    video.cancel();
    // Frame 3 is still blocked in the hook here, yet the count must drop to zero at once.
    EXPECT_EQ(video.pending(), 0);
    video.request(8, record());
    EXPECT_EQ(video.pending(), 1) << "only the new request";
    release.set_value();
    video.cancelAndWait();
    std::lock_guard lock(mutex);
    // The new request may render before the last cancel; the one queued before the stop never does.
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered[0].first, 3) << "the running render delivers";
    // Frame 8 may or may not be in the list, so only the absence of 4 is checked.
    for (const auto& frame : delivered)
        EXPECT_NE(frame.first, 4) << "the queued request is gone";
}

} // namespace
