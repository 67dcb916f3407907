#pragma once

#include "../controls/PaneFixture.h"
#include "core/EventService.h"
#include "core/UiThread.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/TextFormat.h"
#include "panes/PreviewPane.h"
#include "render/AnchorList.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace PaneTest {

// The UI thread's queue, run when the test says: what other threads post waits until then.
class QueuedUi : public System::UiThread {
public:
    bool isUiThread() const override { return std::this_thread::get_id() == owner; }
    void post(std::function<void()> function) override {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(function));
    }
    bool send(std::function<void()> function) override {
        post(std::move(function));
        return false;
    }
    bool beginBlockingWait() override { return isUiThread(); }
    void endBlockingWait() override {}

    // Runs what is queued now; returns how many ran.
    size_t pump() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(queue);
        }
        for (auto& function : now)
            function();
        return now.size();
    }

private:
    const std::thread::id owner = std::this_thread::get_id();
    std::mutex mutex;
    std::deque<std::function<void()>> queue; // guarded by mutex
};

// Keeps the requests; the test renders them, on a thread of its own as the worker would.
class FakeRenderer : public Component::PreviewRenderer {
public:
    struct Request {
        int32_t frame;
        FrameDelivery delivery;
    };

    void requestEditFrame(int32_t frame, FrameDelivery delivery) override {
        requests.push_back({frame, std::move(delivery)});
    }
    void requestEditAudio(int32_t frame, AudioDelivery delivery) override {
        audioRequests.push_back({frame, std::move(delivery)});
    }
    bool gridShown() const override { return grid; }

    std::vector<int32_t> frames() const {
        std::vector<int32_t> result;
        for (const Request& request : requests)
            result.push_back(request.frame);
        return result;
    }

    // Delivers the request on a render thread with the picture and the anchors given.
    void render(size_t index, std::shared_ptr<Media::ImageBuffer> image, Anchor::AnchorList& anchors) {
        const Request& request = requests.at(index);
        std::thread worker([&] { request.delivery(request.frame, std::move(image), anchors); });
        worker.join();
    }
    void render(size_t index, std::shared_ptr<Media::ImageBuffer> image) {
        Anchor::AnchorList anchors;
        render(index, std::move(image), anchors);
    }

    // Delivers the audio request's block on a render thread.
    void renderAudio(size_t index, const Media::AudioBuffer& block) {
        const AudioRequest& request = audioRequests.at(index);
        std::thread worker([&] { request.delivery(request.frame, block); });
        worker.join();
    }

    struct AudioRequest {
        int32_t frame;
        AudioDelivery delivery;
    };

    std::vector<Request> requests;
    std::vector<AudioRequest> audioRequests;
    bool grid = false;
};

class FakePlayback : public Component::PreviewPlayback {
public:
    void withPresentedImage(const std::function<void(const Media::ImageBuffer&)>& show) override {
        if (presented)
            show(*presented);
    }
    Component::LevelMeterValue levelsUpTo(int32_t frame) override {
        levelFrames.push_back(frame);
        Component::LevelMeterValue value = levels;
        value.frame = frame;
        return value;
    }
    std::shared_ptr<Media::ImageBuffer> presented;
    Component::LevelMeterValue levels;
    std::vector<int32_t> levelFrames; // asked for, in order
};

// Records what the anchor painter was asked.
class RecordingAnchorPainter : public Component::AnchorPainter {
public:
    void updateLayout(Component::PreviewVideoControl&, const Component::FrameRectF& frame) override {
        layouts.push_back(frame);
    }
    void paintAnchors(Component::PreviewVideoControl& surface) override {
        paintedCounts.push_back(surface.anchors.size());
    }
    Anchor::AnchorControl& anchorControl() override { return control; }

    std::vector<Component::FrameRectF> layouts;
    std::vector<size_t> paintedCounts;
    Anchor::AnchorControl control;

private:
    System::Provider<Component::AnchorPainter> provider_{*this};
};

// An RGBA picture whose pixel (x, y) has the colour `at` gives.
inline std::shared_ptr<Media::ImageBuffer> picture(uint32_t width, uint32_t height,
                                                   const std::function<uint32_t(uint32_t, uint32_t)>& at) {
    auto image = Media::ImageBuffer::make(28, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t rgb = at(x, y);
            uint8_t* pixel = image->row(y) + 4 * x;
            pixel[0] = uint8_t(rgb >> 16);
            pixel[1] = uint8_t(rgb >> 8);
            pixel[2] = uint8_t(rgb);
            pixel[3] = 0xff;
        }
    }
    return image;
}

inline std::shared_ptr<Media::ImageBuffer> solid(uint32_t width, uint32_t height, uint32_t rgb) {
    return picture(width, height, [rgb](uint32_t, uint32_t) { return rgb; });
}

// The preview's own colours: the outside of the frame, the level meter and the anchors.
inline const char* const kPreviewColours = "OutsideDisplay=0000ff\n"
                                           "LevelMeterGreen=00ff00,004000\n"
                                           "LevelMeterYellow=ffff00,404000\n"
                                           "LevelMeterRed=ff0000,400000\n"
                                           "Anchor=ff0000\n"
                                           "AnchorEdge=000000\n"
                                           "AnchorSelect=00ff00\n"
                                           "AnchorHover=0000ff\n";

inline std::string previewStyle(const std::string& layout) {
    return std::string("[Font]\nControl=12\nPreviewTime=10\nLevelMeter=8\n[Color]\n") +
           TestSupport::kRangeColours + kPreviewColours + "[Layout]\n" + layout;
}

inline const char* const kPreviewLayout = "ScrollBarSize=10\n"
                                          "PlayerControlHeight=20\n"
                                          "LevelMeterWidth=10\n";

// A 200 x 100 preview pane over a scene of 1000 frames: the view takes 190 x 80, the viewport too while the
// bars are hidden; the level meter the 10 x 80 at the right, the player bar the bottom 20. Render requests go
// to a fake; the UI queue runs when the test pumps it.
class PreviewFixture : public TestSupport::PaneFixture {
protected:
    explicit PreviewFixture(const std::string& layout = kPreviewLayout) {
        TestSupport::ensureUiApplication();
        settings.reset();
        folder.writeFile("install/style.conf", previewStyle(layout));
        folder.writeFile("install/system.conf", "[Config]\nPreviewZoom=0,25,50,abc,-5,100\n");
        settings = std::make_unique<Setting::SettingService>();
        edit = std::make_unique<Edit::EditService>();
        edit->currentScene()->lastFrame = 1000;
        service.laidOut = {0, 0, 200, 100};
    }
    ~PreviewFixture() override {
        preview.reset();
        edit.reset();
    }

    void makePane() { makePane(&playback); }
    void makePane(Component::PreviewPlayback* source) {
        preview = std::make_unique<Component::PreviewEditComponent>(renderer, source, formats);
        preview->updateRect(true);
        preview->procMove();
    }
    Edit::Scene& scene() { return *edit->currentScene(); }

    QueuedUi ui;
    Event::EventService events{ui};
    std::unique_ptr<Edit::EditService> edit;
    FakeRenderer renderer;
    FakePlayback playback;
    Resource::TextFormatList formats;
    std::unique_ptr<Component::PreviewEditComponent> preview;
};

} // namespace PaneTest
