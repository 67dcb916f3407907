/*
 * Drives the render worker from the test thread and checks what it delivers: frames and their
 * pixels, log lines and stored settings. A request is queued with a kind and a frame number, and
 * its result comes back through a promise that the callback sets, so the tests wait on futures.
 * Hooks on the solid inputs run inside the render and let a test hold a frame or make it fail at a
 * chosen stage. Locals that hooks and callbacks capture by reference have to outlive that work.
 */
#include "RenderFixture.h"
#include "core/Clipboard.h"
#include "core/Provider.h"
#include "support/ProgressWatch.h"
#include "support/ThrownText.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace RenderTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = Render::RenderTaskType;
using Pixel = MediaGpu::Pixel;

constexpr Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1}, clear{0, 0, 0, 0};

// Whether the request ended without its callback: its promise went with the dropped callback.
bool calledBack(std::future<RenderedFrame>& future) {
    // get() blocks until the callback has run or been destroyed. A callback destroyed uncalled
    // takes its promise along, and get() then throws std::future_error, which gives false; true
    // means a frame was delivered. The call uses the future up, so ask once per request.
    try {
        future.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

// A picture of the scene's size made on the device alone, so that a large one costs the processor nothing.
class DeviceFilledInput : public TestSupport::SolidInput {
public:
    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        auto image = MediaGpu::frame(uint32_t(render.scene->width), uint32_t(render.scene->height));
        image->createRenderTargetView();
        const float half[] = {0.5f, 0.25f, 0.125f, 0.5f};
        Media::Direct3DService::DrawScope scope(MediaGpu::service());
        MediaGpu::service().context->clearRenderTarget(*image->renderTargetView, half);
        return image;
    }
};

class RenderWorkerTest : public RenderFixture {
protected:
    // Makes the next request's per-object work wait until `release` is set; returns once it waits.
    void holdNextFrame(std::promise<void>& entered, std::shared_future<void> release) {
        // The flag is shared because std::function needs a copyable hook, and copies have to count
        // as one. Only the first call holds: a second set_value on `entered` would throw, and a
        // frame rendered again later must pass freely. A call that arrives during the hold waits
        // in call_once too. `entered` is captured by reference, and the caller waits on its future
        // to know that the hold has begun.
        inputOf(blocker).onInput = [&entered, release, once = std::make_shared<std::once_flag>()](auto&) {
            std::call_once(*once, [&] {
                entered.set_value();
                release.wait();
            });
        };
    }

    // Set by the test before holdNextFrame, which puts its hook on this object's input.
    Edit::ObjectHandle blocker;
};

TEST_F(RenderWorkerTest, WaitingEditRequestsGiveWayToTheNewestWhileExportsStay) {
    blocker = solid(0);
    std::promise<void> entered, release;
    holdNextFrame(entered, release.get_future().share());
    auto running = request(Kind::Export, 1);
    // The later requests are queued only once frame 1 is inside its input; otherwise an edit could
    // begin before a newer one replaces it.
    entered.get_future().wait();
    auto firstEdit = request(Kind::Edit, 2);
    auto exported = request(Kind::Export, 3);
    auto secondEdit = request(Kind::Edit, 4);
    auto lastEdit = request(Kind::Edit, 5);
    release.set_value();
    EXPECT_EQ(running.get().frame, 1);
    EXPECT_EQ(exported.get().frame, 3);
    EXPECT_EQ(lastEdit.get().frame, 5);
    // Edits 2 and 4 had not begun when edit 5 was queued, so of the three only 5 renders, while
    // export 3 between them is untouched.
    EXPECT_FALSE(calledBack(firstEdit));
    EXPECT_FALSE(calledBack(secondEdit));
}

// An edit frame that an edit wants out of the way skips the objects it has not begun once its grace has
// passed: that picture, cut short, is never shown, and the frame renders again whole after it.
TEST_F(RenderWorkerTest, AnEditFrameCutShortIsNeverShownAndRendersAgainWhole) {
    // Red takes columns 0 and 1, green columns 2 and 3, so a picture cut off after the first
    // object would lack its green half.
    blocker = solid(0, red, 0, 2);
    solid(1, green, 2, 4);
    std::promise<void> entered, release;
    holdNextFrame(entered, release.get_future().share());
    std::mutex mutex;
    std::vector<std::vector<Pixel>> shown;
    std::promise<void> first;
    worker->requestRenderingFrame(
        Kind::Edit, 10, [&](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
            EXPECT_FALSE(failed);
            std::lock_guard lock(mutex);
            shown.push_back(MediaGpu::read(buffer));
            // A second delivery must not set the promise again, which would throw; it shows in the
            // size check instead.
            if (shown.size() == 1)
                first.set_value();
        });
    entered.get_future().wait();
    // As a waiting edit does; the frame's grace passes while its first object still draws.
    worker->replaceEditFrame();
    // Sleeping past the grace, with four stop periods to spare, lets the frame be cut while its
    // red object is still held. The repeat render passes the hook, whose once flag is spent.
    std::this_thread::sleep_for(Render::RenderWorkerBase::ReplacedFrameGrace +
                                4 * Render::RenderWorkerBase::StopPeriod);
    release.set_value();
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // A cut picture could be followed by the whole one, so the count is taken only after the
    // requests have ended.
    ASSERT_TRUE(worker->waitRequests());
    std::lock_guard lock(mutex);
    ASSERT_EQ(shown.size(), 1u) << "only the whole frame is shown";
    const Pixel whole[] = {red, red, green, green};
    for (size_t i = 0; i < 4; ++i)
        MediaGpu::expectPixel(shown[0].at(i), whole[i]);
}

TEST_F(RenderWorkerTest, PlaybackFramesBehindThePlaybackPositionAreSkipped) {
    solid(0);
    // Frame 10 lies before position 12 and is dropped; frame 12 equals it and still renders.
    worker->setPlaybackPosition(12);
    auto late = request(Kind::Playback, 10);
    auto due = request(Kind::Playback, 12);
    EXPECT_EQ(due.get().frame, 12);
    EXPECT_FALSE(calledBack(late));
}

TEST_F(RenderWorkerTest, OnlyEditRequestsCollectAnchors) {
    struct Listener : Render::FrameStartListener {
        void startNewFrame() override { ++frames; }
        std::atomic<int> frames{0};
    } listener;
    // Declared after the listener, so it is destroyed before the object it refers to.
    System::Provider<Render::FrameStartListener> provider(listener);
    solid(0);
    const std::pair<Kind, const char*> cases[] = {
        {Kind::Edit, "draw 0 frame=10 cam=- grp=- anchors"},
        {Kind::Playback, "draw 0 frame=10 cam=- grp=-"},
        {Kind::Export, "draw 0 frame=10 cam=- grp=-"},
    };
    int requests = 0;
    for (const auto& [kind, drawn] : cases) {
        SCOPED_TRACE(drawn);
        recorder().clear();
        render(kind);
        EXPECT_THAT(recorder().drawn(), ElementsAre(drawn));
        // The count runs on over the cases, 1, 2, 3: each kind announces its frame exactly once,
        // and only the anchors differ.
        EXPECT_EQ(listener.frames, ++requests);
    }
    // A request logs its time after its callback, so before the next request starts.
    render(Kind::Export, 11);
    const auto verbose = log.of(System::Log::Type::Verbose);
    // Four requests have been made, but the last may not have logged yet, so three lines are the
    // sure minimum.
    ASSERT_GE(verbose.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_THAT(verbose[i], HasSubstr("rendered video frame [10] "));
}

TEST_F(RenderWorkerTest, AFailingObjectIsLeftOutAndAFailingSectionClearsTheFrame) {
    struct Case {
        const char* name;
        // True throws in the pre-input slot, which costs the whole frame; false throws in the
        // object's own input, which costs just that object.
        bool inPreInput;
        bool failed;
        std::vector<Pixel> expected;
        const char* error;
    };
    // In the first case layer 0 fills all four columns with red, the broken layer 1 is left out
    // and layer 2 paints column 3 green. In the second the frame comes out fully transparent,
    // although layers 0 and 2 are sound.
    const Case cases[] = {
        {"input", false, false, {red, red, red, green}, "object task failed. layer=1 frame=10\nbroken input"},
        {"pre-input", true, true, {clear, clear, clear, clear}, "video frame [10] failed.\nbroken input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's objects have to go, or its throwing input would run in this frame as
        // well.
        scene().clearLayers();
        solid(0, red);
        auto& broken = inputOf(solid(1, green));
        (c.inPreInput ? broken.onPreInput : broken.onInput) = [](Render::RenderObject&) {
            throw std::runtime_error("broken input");
        };
        solid(2, green, 3, 4);
        log.clear();
        const RenderedFrame frame = render(Kind::Edit);
        EXPECT_EQ(frame.failed, c.failed);
        for (size_t i = 0; i < c.expected.size(); ++i)
            MediaGpu::expectPixel(frame.pixels.at(i), c.expected[i]);
        const auto errors = log.of(System::Log::Type::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.error));
    }
}

// A scene larger than the device's pictures: its frame fails and is delivered as failed, and the worker
// renders the next frame of a scene it can make.
TEST_F(RenderWorkerTest, AFrameTheDeviceCannotMakeFailsAlone) {
    solid(0, red);
    for (const int32_t width : {100000, 4}) {
        SCOPED_TRACE(width);
        scene().width = width;
        // Shared with the callback because std::function needs a copyable one, and because the
        // callback may still run after a timed-out wait has left this scope.
        auto delivered = std::make_shared<std::promise<bool>>();
        worker->requestRenderingFrame(Kind::Export, 10,
                                      [delivered](int32_t, Media::RenderBuffer&, Anchor::AnchorList&,
                                                  bool failed) { delivered->set_value(failed); });
        auto failed = delivered->get_future();
        ASSERT_EQ(failed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // 100000 is above 16384 and has to fail; 4 has to succeed on the same worker.
        EXPECT_EQ(failed.get(), width > 16384);
    }
}

TEST_F(RenderWorkerTest, AFailingSceneImageStillCallsBackAndFailsTheFrame) {
    Edit::Scene& other = *edit->project.findOrCreateScene(7);
    other.width = 4;
    other.height = 1;
    inputOf(solid(0, green, 0, 4, &other)).onPreInput = [](Render::RenderObject&) {
        throw std::runtime_error("broken scene");
    };
    std::promise<std::shared_ptr<Media::ImageBuffer>> image;
    inputOf(solid(0, red)).onPreInput = [&](Render::RenderObject& render) {
        worker->renderSceneImage(other, render.frame, render.sceneChain,
                                 [&](auto result) { image.set_value(std::move(result)); });
    };
    EXPECT_TRUE(render().failed);
    // The failed image arrives as a null pointer. The promise is a local of the test, so a
    // callback that was never called would leave get() blocked here instead of throwing.
    EXPECT_EQ(image.get_future().get(), nullptr);
}

TEST_F(RenderWorkerTest, MissingOrMalformedOptionsFailConstruction) {
    struct Case {
        const char* system;
        const char* style;
        const char* message;
    };
    // Each row spoils one option and keeps the other valid: the cache size absent, then
    // unreadable, and the mask colour likewise. No default steps in for either.
    const Case cases[] = {
        {"[Config]\n", "[Color]\nClippingObjectMask=0000FF80\n",
         "ini file parameter invalid format(int) or undefined."},
        {"[Config]\nTemporaryImageCacheSize=big\n", "[Color]\nClippingObjectMask=0000FF80\n",
         "ini file parameter invalid format(int) or undefined."},
        {"[Config]\nTemporaryImageCacheSize=100\n", "",
         "ini file parameter invalid format(RGB) or undefined."},
        {"[Config]\nTemporaryImageCacheSize=100\n", "[Color]\nClippingObjectMask=blue\n",
         "ini file parameter invalid format(RGB) or undefined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        System::IniFile system, style, document;
        system.loadMemory(c.system);
        style.loadMemory(c.style);
        EXPECT_THAT(TestSupport::thrownText([&] {
                        Render::RenderVideoWorker failing(*edit, MediaGpu::service(), document, system,
                                                          style);
                    }),
                    HasSubstr(c.message));
    }
}

TEST_F(RenderWorkerTest, SettingsAndTheMaskColourAreReadOnceAndStoredBack) {
    System::IniFile document, style;
    document.loadMemory("[Render.video]\nCameraGrid=0\nGridXY=bad\n");
    style.loadMemory("[Color]\nClippingObjectMask=FF804040\n");
    // Assigning over a live worker would build the new one while the old still exists, and the
    // service lookup below has to find the new one.
    worker.reset();
    worker =
        std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), document, systemConf, style);
    // The unreadable GridXY falls back to 0. The two switches missing from the document start at 1
    // and 0.
    EXPECT_EQ(worker->settings().gridXY, 0);
    EXPECT_EQ(worker->settings().cameraGrid, 0);
    EXPECT_EQ(worker->settings().visibleClippingObject, 1);
    EXPECT_EQ(worker->settings().cameraFreeView, 0);
    // The text is red, green, blue, alpha, and the mask is premultiplied: alpha is 64/255, about
    // 0.251, so red is 0.251, green 0.502 × 0.251 = 0.126 and blue 0.251 × 0.251 = 0.063.
    const float a = 0x40 / 255.0f;
    EXPECT_THAT(worker->clippingObjectMask(), ElementsAre(a, 0x80 / 255.0f * a, 0x40 / 255.0f * a, a));
    EXPECT_EQ(worker->temporaryImageCacheSize(), 1000000);
    // The edit commands flip the switches through the interface the worker provides.
    auto* switches = System::findService<Edit::ViewSwitches>();
    ASSERT_EQ(switches, worker.get());
    switches->setViewSwitch(Edit::ViewSwitches::Switch::CameraFreeView, true);
    switches->setViewSwitch(Edit::ViewSwitches::Switch::VisibleClippingObject, false);
    EXPECT_TRUE(switches->viewSwitch(Edit::ViewSwitches::Switch::CameraFreeView));
    EXPECT_EQ(worker->viewSettings().visibleClippingObject, 0);
    // Destroying the worker stores its settings, so the document is read only afterwards and has
    // to outlive it.
    worker.reset();
    const auto section = document.findSection("Render.video");
    EXPECT_EQ(section.findValue("CameraFreeView").text, "1");
    EXPECT_EQ(section.findValue("VisibleClippingObject").text, "0");
    EXPECT_EQ(section.findValue("GridXY").text, "0");
}

TEST_F(RenderWorkerTest, ClipboardFramesComeAsDibRowsWithOrWithoutAlpha) {
    solid(0, {0.5f, 0, 0, 0.5f}, 0, 2); // half-covering red in the two left columns
    auto* frames = System::findService<Edit::ClipboardFrames>();
    ASSERT_NE(frames, nullptr);
    struct Case {
        uint32_t format;
        uint16_t bitCount;
        std::vector<uint8_t> left, right; // the first and last column's bytes
    };
    // Bytes run blue, green, red, alpha. The input is premultiplied: with alpha, red 0.5 is
    // divided by its coverage 0.5 and gives 255 beside alpha 128; without alpha it stays 0.5 × 255
    // = 127.5, about 128.
    const Case cases[] = {
        {Edit::ClipboardFrames::kWithAlpha, 32, {0, 0, 255, 128}, {0, 0, 0, 0}},
        {Edit::ClipboardFrames::kWithoutAlpha, 24, {0, 0, 128}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        std::promise<std::shared_ptr<const System::ClipboardImage>> done;
        frames->requestClipboardFrame(10, c.format, [&done](auto picture) { done.set_value(picture); });
        const auto picture = done.get_future().get();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), 4u);
        EXPECT_EQ(picture->height(), 1u);
        EXPECT_EQ(picture->format(), c.format);
        System::BitmapInfoHeader header;
        header.size = sizeof(header);
        header.width = 4;
        header.height = 1;
        header.planes = 1;
        header.bitCount = c.bitCount;
        const size_t pixel = c.bitCount / 8;
        // DIB rows are padded to a multiple of four bytes: four pixels of 3 bytes give (12 + 3) &
        // ~3 = 12, four of 4 bytes give 16.
        header.sizeImage = uint32_t((pixel * 4 + 3) & ~size_t(3));
        std::vector<std::byte> rows(header.sizeImage);
        picture->convertToDIB(header, rows.data());
        for (size_t k = 0; k < pixel; ++k) {
            EXPECT_NEAR(int(rows[k]), int(c.left[k]), 1) << "left byte " << k;
            // Column 3 starts at byte 9 with 24 bits and at byte 12 with 32. The tolerance of 1
            // absorbs the rounding of 127.5.
            EXPECT_NEAR(int(rows[3 * pixel + k]), int(c.right[k]), 1) << "right byte " << k;
        }
    }
}

} // namespace

// The device draws a frame's objects after their threads have ended; the wait for the frame's read-back
// sees that drawing go by a piece at a time, so that a slow device never makes the frame look held.
TEST_F(RenderWorkerTest, AFrameOfLargePicturesMarksProgressWhileTheDeviceDrawsIt) {
    scene().width = 4608;
    scene().height = 4096;
    for (int32_t layer = 0; layer < 6; ++layer)
        place(layer, {std::make_shared<DeviceFilledInput>(), std::make_shared<StandardOutput>()});
    EXPECT_FALSE(TestSupport::goesLongWithoutMarks([&] {
        std::promise<void> done;
        worker->requestRenderingFrame(
            Kind::Export, 10, [&](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                EXPECT_FALSE(failed);
                // Waiting for the read-back inside the callback keeps `done` unset until the
                // device has drawn the frame, so that drawing falls within the watched span.
                buffer.startReadImageBuffer().wait();
                done.set_value();
            });
        done.get_future().get();
    }));
}
