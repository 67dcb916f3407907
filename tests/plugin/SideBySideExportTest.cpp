#include "../render/RenderFixture.h"
#include "LaneExportFixture.h"
#include "core/WorkerThread.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/RenderVideoExport.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Plugin::ExportFrame;
using Plugin::ExportReadAhead;
using Plugin::ExportVideoRenderer;

// Renders four frames at once and delivers each four in reverse order, on a thread of its own; the
// mutex guards the held requests and the record of requests.
class ReversingRenderer : public ExportVideoRenderer {
public:
    static constexpr uint32_t atOnce = 4;

    void requestRenderingFrame(int32_t frame, uint32_t format, bool, Delivery deliver) override {
        std::vector<std::pair<int32_t, Delivery>> batch;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(frame);
            held_.emplace_back(frame, std::move(deliver));
            maxHeld_ = std::max(maxHeld_, held_.size());
            if (held_.size() < atOnce)
                return;
            batch.swap(held_);
        }
        thread_.pushTask(0, [batch = std::move(batch), format] {
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
                auto image = Media::ImageBuffer::make(format, 1, 1);
                image->row(0)[0] = uint8_t(it->first);
                it->second(std::make_shared<ExportFrame>(std::move(image)));
            }
        });
    }
    void waitRendered() override {
        {
            // What is still held never renders: its deliveries go unused.
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        thread_.waitAll();
    }
    bool stopFrameScripts(int32_t) override { return false; }
    uint32_t framesAtOnce() const override { return atOnce; }

    std::vector<int32_t> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t maxHeld() {
        std::lock_guard lock(mutex_);
        return maxHeld_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int32_t, Delivery>> held_;
    std::vector<int32_t> requests_;
    size_t maxHeld_ = 0;
    Worker::WorkerThread thread_{"FakeLanes"};
};

// With a renderer of several frames at once, the frames past the current one are all on their way
// while it is taken, each requested once, and they come back as the frames asked for, whatever order
// they arrive in.
TEST(SideBySideReadAhead, KeepsAsManyFramesInFlightAsTheRendererDrawsAtOnce) {
    ReversingRenderer renderer;
    const Plugin::ExportScene scene{4, 2, 30, 1, 48000, 20};
    ExportReadAhead readAhead(renderer, [&] { return scene; });
    readAhead.reset();
    for (int32_t frame = 0; frame <= 8; ++frame) {
        SCOPED_TRACE(frame);
        auto image = std::async(std::launch::async,
                                [&] { return readAhead.getVideoFrame(frame, Media::Dxgi::B8G8R8X8_UNORM); });
        ASSERT_EQ(image.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto picture = image.get();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->row(0)[0], frame);
    }
    std::vector<int32_t> expected(13);
    for (int32_t i = 0; i < 13; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(renderer.requests(), expected);
    EXPECT_EQ(renderer.maxHeld(), size_t(ReversingRenderer::atOnce));
    readAhead.drain();
}

// A column that moves with the frame, worked out from the frame alone: the lanes share no state.
class MovingColumn : public Effect::BuiltinEffect<MovingColumn> {
public:
    ZELTO_EFFECT_HEAD(u"移動テスト", 0x0101, 1, u"テスト")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        const auto width = static_cast<uint32_t>(render.scene->width);
        const auto height = static_cast<uint32_t>(render.scene->height);
        std::vector<MediaGpu::Pixel> pixels(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if ((x + y + uint32_t(render.frame) * 7) % 23 < 5)
                    pixels[y * width + x] = {float(x) / width, float(y) / height, float(render.frame) / 12,
                                             0.75f};
        const auto picture = MediaGpu::picture(width, height, pixels);
        auto image = MediaGpu::frame(width, height);
        Media::Direct3DService::DrawScope scope(MediaGpu::service());
        MediaGpu::service().context->copyTexture(image->texture, picture->texture);
        return image;
    }
};

// Notes the device each frame was drawn on; the mutex guards the notes.
class DeviceNote : public Effect::BuiltinEffect<DeviceNote> {
public:
    ZELTO_EFFECT_HEAD(u"デバイステスト", 0x0101, 1, u"テスト")

    static std::vector<size_t> framesPerDevice() {
        std::lock_guard lock(mutex);
        std::vector<size_t> counts(Media::Direct3DService::MaxDevices);
        for (const auto& [frame, device] : notes)
            ++counts[device];
        return counts;
    }
    static void clear() {
        std::lock_guard lock(mutex);
        notes.clear();
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        std::lock_guard lock(mutex);
        notes[render.frame] = MediaGpu::service().deviceIndex();
        return MediaGpu::frame(16, 16);
    }

private:
    static inline std::mutex mutex;
    static inline std::map<int32_t, size_t> notes;
};

class SideBySideExportTest : public LaneExportFixture<RenderTest::RenderFixture> {
protected:
    void SetUp() override {
        LaneExportFixture::SetUp();
        scene().width = 320;
        scene().height = 180;
        solid(0, {0.2f, 0.4f, 0.6f, 1});
        place(1, {std::make_shared<MovingColumn>(), std::make_shared<RenderTest::StandardOutput>()});
    }
};

// Lanes on one device or on several, each lane its own device included, give the file one lane gives.
TEST_F(SideBySideExportTest, AnyLanesOnAnyDevicesGiveTheSameFile) {
    const std::string alone = exportFile(1);
    ASSERT_GT(alone.size(), size_t(12) * 320 * 180 * 3);
    const struct { int32_t threads, devices; } cases[] = {{2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " lanes on " << c.devices << " devices");
        const std::string file = exportFile(c.threads, c.devices);
        EXPECT_EQ(worker->frameDevices(), uint32_t(c.devices));
        EXPECT_TRUE(file == alone);
    }
}

// Frames asked for one after another take the devices in turn, also when every lane is idle at each
// request (the writer is slower than the lanes): no device is left out while the other does every frame.
TEST_F(SideBySideExportTest, FramesTakeTheDevicesInTurn) {
    DeviceNote::clear();
    place(2, {std::make_shared<DeviceNote>(), std::make_shared<RenderTest::StandardOutput>()});
    useThreads(2, 2);
    Plugin::RenderVideoExport video(*worker);
    ExportReadAhead readAhead(video, [&] { return exported; });
    readAhead.reset();
    for (int32_t frame = 0; frame <= exported.lastFrame; ++frame) {
        ASSERT_TRUE(readAhead.getVideoFrame(frame, Media::Dxgi::B8G8R8X8_UNORM));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    readAhead.drain();
    const std::vector<size_t> counts = DeviceNote::framesPerDevice();
    EXPECT_EQ(counts[0] + counts[1], size_t(exported.lastFrame + 1));
    EXPECT_GE(counts[0], size_t(4));
    EXPECT_GE(counts[1], size_t(4));
}

// An export given up with frames on every lane, as the output service gives up (the requests are
// abandoned, the next export resets the source) and with the source going at once: the renders end
// before what they deliver to goes, and the next export starts clean.
TEST_F(SideBySideExportTest, AnExportGivenUpWithFramesInFlightEndsCleanly) {
    useThreads(4);
    Plugin::RenderVideoExport video(*worker);
    for (const bool abandoned : {true, false}) {
        SCOPED_TRACE(abandoned);
        auto readAhead = std::make_unique<ExportReadAhead>(video, [&] { return exported; });
        readAhead->reset();
        readAhead->setBufferSize(16, 1);
        ASSERT_TRUE(readAhead->getVideoFrame(0, Media::Dxgi::B8G8R8X8_UNORM));
        if (abandoned) {
            worker->abandonRequests(Render::RenderTaskType::Export);
            readAhead->reset();
            const auto next = readAhead->getVideoFrame(3, Media::Dxgi::B8G8R8X8_UNORM);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->width, 320u);
            readAhead->setBufferSize(16, 1);
            ASSERT_TRUE(readAhead->getVideoFrame(4, Media::Dxgi::B8G8R8X8_UNORM));
        }
        readAhead.reset();
    }
    // The worker still renders after the give-ups.
    const RenderTest::RenderedFrame frame = render(Render::RenderTaskType::Export, 5);
    EXPECT_FALSE(frame.failed);
    EXPECT_EQ(frame.pixels.size(), size_t(320) * 180);
}

} // namespace
