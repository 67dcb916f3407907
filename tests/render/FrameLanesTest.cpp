#include "RenderFixture.h"
#include "platform/gpu/Faults.h"
#include "render/PlaybackSources.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace RenderTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = Render::RenderTaskType;

constexpr auto kTimeout = std::chrono::seconds(20);

// Frames whose input waits until the test lets them go, and the frames whose input has started. Any
// thread; the mutex guards both sets.
class Gate {
public:
    void hold(int32_t frame) {
        std::lock_guard lock(mutex_);
        held_.insert(frame);
    }
    void release(int32_t frame) {
        std::lock_guard lock(mutex_);
        held_.erase(frame);
        changed_.notify_all();
    }
    // Runs in the input on a per-object thread.
    void pass(int32_t frame) {
        std::unique_lock lock(mutex_);
        entered_.insert(frame);
        changed_.notify_all();
        changed_.wait(lock, [&] { return held_.count(frame) == 0; });
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    bool waitEntered(const std::set<int32_t>& frames) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kTimeout, [&] {
            for (const int32_t frame : frames)
                if (entered_.count(frame) == 0)
                    return false;
            return true;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int32_t> held_;
    std::set<int32_t> entered_;
};

// A column that moves with the frame, worked out from the frame alone: the lanes share no state.
class MovingColumn : public Effect::BuiltinEffect<MovingColumn> {
public:
    ZELTO_EFFECT_HEAD(u"移動テスト", 0x0101, 1, u"テスト")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        const auto width = static_cast<uint32_t>(render.scene->width);
        const auto height = static_cast<uint32_t>(render.scene->height);
        std::vector<MediaGpu::Pixel> pixels(size_t(width) * height);
        const uint32_t x = uint32_t(render.frame) % width;
        for (uint32_t y = 0; y < height; ++y)
            pixels[y * width + x] = {0, 1, float(render.frame) / 16, 0.5f};
        const auto picture = MediaGpu::picture(width, height, pixels);
        auto image = MediaGpu::frame(width, height);
        Media::Direct3DService::DrawScope scope(MediaGpu::service());
        MediaGpu::service().context->copyTexture(image->texture, picture->texture);
        return image;
    }
};

class FrameLanesTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        useThreads(4);
        column = solid(0, {1, 0, 0, 1});
        inputOf(column).onInput = [this](Render::RenderObject& render) { gate.pass(render.frame); };
    }
    void TearDown() override {
        gate.releaseAll();
        RenderFixture::TearDown();
    }

    // `devices` 0 lets the worker choose.
    void useThreads(int32_t threads, int32_t devices = 0) {
        worker.reset();
        document = std::make_unique<System::IniFile>();
        document->loadMemory("[Render.video]\nFrameThreads=" + std::to_string(threads) +
                             "\nFrameDevices=" + std::to_string(devices) + "\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), *document,
                                                             systemConf, styleConf);
    }

    // Queues a request that records its frame when it calls back.
    std::shared_future<void> requestRecorded(Kind kind, int32_t frame) {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future().share();
        worker->requestRenderingFrame(
            kind, frame, [this, done](int32_t f, Media::RenderBuffer&, Anchor::AnchorList&, bool) {
                {
                    std::lock_guard lock(mutex);
                    calledBack.push_back(f);
                }
                done->set_value();
            });
        return future;
    }
    std::vector<int32_t> delivered() {
        std::lock_guard lock(mutex);
        return calledBack;
    }

    std::unique_ptr<System::IniFile> document; // declared after the fixture's worker: outlives it
    Edit::ObjectHandle column;
    Gate gate;
    std::mutex mutex;
    std::vector<int32_t> calledBack;
};

TEST_F(FrameLanesTest, TheSettingGivesTheFramesRenderedAtOnce) {
    const uint32_t chosen = Render::RenderVideoWorker::frameThreadsFor(
        0, std::thread::hardware_concurrency(), MediaGpu::service().device->info().cpuRasterizer);
    const std::pair<int32_t, uint32_t> cases[] = {{1, 1}, {3, 3}, {0, chosen}, {-2, chosen}};
    for (const auto& [setting, threads] : cases) {
        SCOPED_TRACE(setting);
        useThreads(setting);
        EXPECT_EQ(worker->frameThreads(), threads);
    }
}

// Frames after a held one render meanwhile, yet call back only after it, in request order.
TEST_F(FrameLanesTest, LaterFramesThatFinishFirstWaitForTheEarlierOnes) {
    for (const Kind kind : {Kind::Export, Kind::Playback}) {
        SCOPED_TRACE(int(kind));
        {
            std::lock_guard lock(mutex);
            calledBack.clear();
        }
        gate.hold(1);
        std::vector<std::shared_future<void>> done;
        for (const int32_t frame : {1, 2, 3, 4})
            done.push_back(requestRecorded(kind, frame));
        ASSERT_TRUE(gate.waitEntered({1, 2, 3, 4})) << "the frames render side by side";
        // Long enough for frames 2 to 4 to finish; none may call back before frame 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_THAT(delivered(), ElementsAre());
        gate.release(1);
        for (auto& future : done)
            ASSERT_EQ(future.wait_for(kTimeout), std::future_status::ready);
        EXPECT_THAT(delivered(), ElementsAre(1, 2, 3, 4));
    }
}

// The finish of a frame runs on its lane as soon as the frame is done, while the callbacks wait for an
// earlier frame; each finish comes before its own callback.
TEST_F(FrameLanesTest, FinishesRunAtOnceWhileTheCallbacksKeepTheirOrder) {
    std::vector<int32_t> finished;
    std::condition_variable finishing;
    gate.hold(1);
    std::vector<std::shared_future<void>> done;
    for (const int32_t frame : {1, 2, 3, 4}) {
        auto called = std::make_shared<std::promise<void>>();
        done.push_back(called->get_future().share());
        worker->requestRenderingFrame(
            Kind::Playback, frame,
            [this, called, &finished](int32_t f, Media::RenderBuffer&, Anchor::AnchorList&, bool) {
                {
                    std::lock_guard lock(mutex);
                    EXPECT_THAT(finished, ::testing::Contains(f)) << "its finish came first";
                    calledBack.push_back(f);
                }
                called->set_value();
            },
            [this, &finished, &finishing](int32_t f, Media::RenderBuffer& buffer, bool failed) {
                EXPECT_FALSE(failed);
                EXPECT_EQ(buffer.width, uint32_t(scene().width));
                std::lock_guard lock(mutex);
                finished.push_back(f);
                finishing.notify_all();
            });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(finishing.wait_for(lock, kTimeout, [&] { return finished.size() == 3; }))
            << "frames 2 to 4 finish while frame 1 is held";
        EXPECT_THAT(finished, ::testing::UnorderedElementsAre(2, 3, 4));
        EXPECT_THAT(calledBack, ElementsAre());
    }
    gate.release(1);
    for (auto& future : done)
        ASSERT_EQ(future.wait_for(kTimeout), std::future_status::ready);
    EXPECT_THAT(delivered(), ElementsAre(1, 2, 3, 4));
}

// The pictures of frames rendered side by side are those of frames rendered one after the other.
TEST_F(FrameLanesTest, FramesRenderedSideBySideMatchFramesRenderedAlone) {
    scene().width = 16;
    scene().height = 2;
    place(1, {std::make_shared<MovingColumn>(), std::make_shared<StandardOutput>()});
    const auto renderAll = [&] {
        std::vector<std::future<RenderedFrame>> futures;
        for (int32_t frame = 0; frame < 12; ++frame)
            futures.push_back(request(Kind::Export, frame));
        std::vector<std::vector<float>> pixels;
        for (auto& future : futures) {
            const RenderedFrame rendered = future.get();
            const float* values = &rendered.pixels.front().r;
            pixels.emplace_back(values, values + rendered.pixels.size() * 4);
        }
        return pixels;
    };
    useThreads(1);
    const auto alone = renderAll();
    useThreads(4);
    EXPECT_EQ(renderAll(), alone);
}

// An edit request waits for the frames on the lanes and renders alone; a newer one replaces it while
// it waits.
TEST_F(FrameLanesTest, AnEditRequestWaitsForTheLanesAndGivesWayToANewerOne) {
    gate.hold(1);
    auto exported = requestRecorded(Kind::Export, 1);
    ASSERT_TRUE(gate.waitEntered({1}));
    auto firstEdit = requestRecorded(Kind::Edit, 2);
    auto secondEdit = requestRecorded(Kind::Edit, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THAT(delivered(), ElementsAre()) << "no edit frame renders beside an export frame";
    gate.release(1);
    ASSERT_EQ(secondEdit.wait_for(kTimeout), std::future_status::ready);
    worker->waitRequests();
    EXPECT_THAT(delivered(), ElementsAre(1, 3));
}

// A frame held past the patience of a user's wait is given up on: the wait ends, the frames after it are
// delivered without it, an edit frame renders without its lane, and it delivers nothing once let go, when
// its lane takes part again.
TEST_F(FrameLanesTest, AFrameHeldPastAUsersPatienceIsGivenUpOnAndTheOthersGoOn) {
    gate.hold(1);
    std::vector<std::shared_future<void>> done;
    for (const int32_t frame : {1, 2, 3, 4})
        done.push_back(requestRecorded(Kind::Playback, frame));
    ASSERT_TRUE(gate.waitEntered({1, 2, 3, 4}));
    EXPECT_FALSE(worker->waitRequests()) << "frame 1 is held";
    EXPECT_EQ(worker->stuckThreads(), 1u);
    for (size_t i = 1; i < done.size(); ++i)
        ASSERT_EQ(done[i].wait_for(kTimeout), std::future_status::ready) << "frame " << i + 1;
    auto edit = requestRecorded(Kind::Edit, 5);
    ASSERT_EQ(edit.wait_for(kTimeout), std::future_status::ready);
    gate.release(1);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (worker->stuckThreads() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(worker->waitRequests());
    EXPECT_THAT(delivered(), ElementsAre(2, 3, 4, 5));
}

// A stop of playback while several frames are on the lanes: the oldest runs on and delivers, the rest
// deliver nothing and no longer count; waiting covers every lane.
TEST_F(FrameLanesTest, StoppingPlaybackDropsTheFramesOfEveryLane) {
    Render::WorkerPlaybackVideo video(*worker);
    std::vector<int32_t> shown;
    std::mutex shownMutex;
    const auto record = [&](int32_t frame, std::shared_ptr<Media::DisplayImage>) {
        std::lock_guard lock(shownMutex);
        shown.push_back(frame);
    };
    gate.hold(1);
    gate.hold(3);
    for (const int32_t frame : {1, 2, 3, 4, 5, 6})
        video.request(frame, record);
    ASSERT_TRUE(gate.waitEntered({1, 3}));
    EXPECT_EQ(video.pending(), 6);
    video.cancel();
    video.request(9, record);
    gate.release(3);
    gate.release(1);
    video.cancelAndWait();
    EXPECT_EQ(video.pending(), 0);
    std::lock_guard lock(shownMutex);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 1) << "the oldest frame runs on";
    for (const int32_t frame : {2, 3, 4, 5, 6})
        EXPECT_THAT(shown, ::testing::Not(::testing::Contains(frame)));
}

TEST_F(FrameLanesTest, TheSettingGivesTheDevicesTheLanesShareOut) {
    const struct {
        int32_t setting;
        uint32_t lanes;
        bool cpuRasterizer;
        uint32_t devices;
    } cases[] = {
        {0, 4, true, 2},  {0, 5, true, 3},  {0, 1, true, 1}, {0, 8, false, 1},
        {-3, 6, true, 3}, {3, 4, false, 3}, {9, 4, true, 4}, {1, 8, true, 1},
        {0, 6, true, 3},  {0, 2, true, 1},  {6, 6, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << ", " << c.lanes << " lanes, CPU " << c.cpuRasterizer);
        EXPECT_EQ(Render::RenderVideoWorker::frameDevicesFor(c.setting, c.lanes, c.cpuRasterizer), c.devices);
    }
}

TEST_F(FrameLanesTest, TheSettingGivesTheLanes) {
    const struct {
        int32_t setting;
        uint32_t hardwareThreads;
        bool cpuRasterizer;
        uint32_t lanes;
    } cases[] = {
        {0, 8, true, 6},  {0, 8, false, 4}, {0, 2, true, 1},    {0, 1, false, 1},
        {-1, 4, true, 3}, {3, 8, true, 3},  {12, 2, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.setting << ", " << c.hardwareThreads << " threads, CPU " << c.cpuRasterizer);
        EXPECT_EQ(Render::RenderVideoWorker::frameThreadsFor(c.setting, c.hardwareThreads, c.cpuRasterizer),
                  c.lanes);
    }
}

// Frames in flight together are drawn on every device the lanes have, each frame on its lane's.
TEST_F(FrameLanesTest, FramesRenderedAtOnceShareTheDevices) {
    useThreads(4, 2);
    ASSERT_EQ(worker->frameDevices(), 2u);
    std::mutex devicesMutex;
    std::set<size_t> devices;
    inputOf(column).onInput = [&](Render::RenderObject& render) {
        {
            std::lock_guard lock(devicesMutex);
            devices.insert(MediaGpu::service().deviceIndex());
        }
        gate.pass(render.frame);
    };
    for (const int32_t frame : {1, 2})
        gate.hold(frame);
    std::vector<std::shared_future<void>> done;
    for (const int32_t frame : {1, 2})
        done.push_back(requestRecorded(Kind::Export, frame));
    ASSERT_TRUE(gate.waitEntered({1, 2}));
    {
        std::lock_guard lock(devicesMutex);
        EXPECT_EQ(devices, (std::set<size_t>{0, 1})) << "two frames at once on one device";
    }
    gate.releaseAll();
    for (auto& future : done)
        ASSERT_EQ(future.wait_for(kTimeout), std::future_status::ready);
    EXPECT_THAT(delivered(), ElementsAre(1, 2));
}

// A device that does not start leaves the lanes on the devices that did: every frame still renders, and
// one device is enough.
TEST_F(FrameLanesTest, ADeviceThatFailsToStartLeavesTheOthersRendering) {
    const auto running = uint32_t(MediaGpu::service().deviceCount());
    ASSERT_LT(running, 8u);
    Gpu::Faults::inject("vkCreateDevice", Gpu::Failure::Kind::Other);
    useThreads(8, int32_t(running) + 1);
    Gpu::Faults::clear();
    EXPECT_EQ(worker->frameDevices(), running);
    bool warned = false;
    for (const auto& line : log.lines())
        warned = warned || line.message.find("did not start") != std::string::npos;
    EXPECT_TRUE(warned);
    std::vector<std::shared_future<void>> done;
    for (const int32_t frame : {1, 2, 3, 4, 5, 6, 7, 8})
        done.push_back(requestRecorded(Kind::Export, frame));
    for (auto& future : done)
        ASSERT_EQ(future.wait_for(kTimeout), std::future_status::ready);
    EXPECT_THAT(delivered(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    const RenderedFrame frame = render(Kind::Export, 9);
    EXPECT_FALSE(frame.failed);
    EXPECT_EQ(frame.pixels.front().r, 1.0f);
}

} // namespace
