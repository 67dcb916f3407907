#pragma once

#include "controls/ButtonText.h"
#include "controls/WindowRenderTarget.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "panes/LevelMeterValue.h"
#include "panes/PreviewView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Media {
class AudioBuffer;
class ImageBuffer;
} // namespace Media
namespace System {
class IniFile;
}

namespace Component {

class LevelMeterControl;
class PlayerNavigateControl;

// The scene's grid as the UI thread saw it when it asked for the frame, so that the render thread reads
// no scene values.
struct PreviewGrid {
    bool shown = false; // the render setting "GridXY"
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> x; // custom lines: from the left edge when >= 0, else from the right
    std::vector<int32_t> y; // from the top edge when >= 0, else from the bottom
};

// The grid lines over a frame of frameWidth x frameHeight, as line anchors in view units (y up).
AnchorItems makeGridAnchors(const PreviewGrid& grid, uint32_t frameWidth, uint32_t frameHeight);

// The video render worker as the preview asks it for edit frames. Requests on the UI thread; deliveries
// on the render thread.
class PreviewRenderer {
public:
    // The frame as 8-bit RGBA rows that the delivery may keep, and the anchors the effects added, whose
    // items the delivery may swap out.
    using FrameDelivery = std::function<void(int32_t frame, std::shared_ptr<Media::ImageBuffer> image,
                                             Anchor::AnchorList& anchors)>;
    // The frame's audio block, planar float samples of one or two channels; on the audio render thread.
    using AudioDelivery = std::function<void(int32_t frame, const Media::AudioBuffer& block)>;

    virtual ~PreviewRenderer() = default;
    // A newer request replaces the one still waiting; a frame that fails to render is not delivered.
    virtual void requestEditFrame(int32_t frame, FrameDelivery delivery) = 0;
    // A newer request replaces the one still waiting.
    virtual void requestEditAudio(int32_t frame, AudioDelivery delivery) = 0;
    virtual bool gridShown() const = 0;
};

// The frame the movie player presents while the playback listeners run, and the levels of the blocks it
// played. UI thread only.
class PreviewPlayback {
public:
    using FramePreparer = std::function<std::shared_ptr<const void>(const Media::ImageBuffer& image)>;

    virtual ~PreviewPlayback() = default;
    // Runs `show` with the presented frame under that frame's own lock; nothing when none is presented.
    virtual void withPresentedImage(const std::function<void(const Media::ImageBuffer&)>& show) = 0;
    // Drops the queued levels up to the frame and answers the last one dropped, or the one answered
    // before when none was queued.
    virtual LevelMeterValue levelsUpTo(int32_t frame) = 0;
    // Runs on the render thread for every frame playback renders; what it makes comes back with the frame
    // when it is presented. Empty stops it.
    virtual void setFramePreparer(FramePreparer preparer) {}
    // What the preparer made of the presented frame; null when nothing.
    virtual std::shared_ptr<const void> presentedPrepared() { return nullptr; }
};

// The level meter as the preview feeds it; the player bar's part registers it (System::Provider). Without
// one the levels are measured and kept but shown nowhere. UI thread only.
class PreviewLevelMeter {
public:
    virtual ~PreviewLevelMeter() = default;
    // A meter that is not shown ignores the value.
    virtual void showLevels(const LevelMeterValue& value) = 0;
};

// The preview pane: asks for the cursor frame whenever the picture may change and shows each frame as
// soon as it is rendered, never waiting for a render; the level meter stands at its right and the player
// bar along its bottom. UI thread, except the render delivery, which only fills the hand-over
// (FrameHandOver's locks) and posts one command.
class PreviewEditComponent : public Window::WindowClientRenderTarget {
public:
    // `playback` may be null while there is no movie player; the player bar drives the process's player.
    // Missing or bad "PlayerControlHeight" or "LevelMeterWidth" in the style's Layout section fail.
    PreviewEditComponent(PreviewRenderer& renderer, PreviewPlayback* playback,
                         Resource::TextFormatList& formats = Control::paneFormats());
    ~PreviewEditComponent() override;

    // Asks for the frame, unless the scene plays or the pane is hidden.
    void requestFrame(int32_t frame);

    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool onDragOver(int32_t x, int32_t y, Window::DropRecord& drop) override;
    bool onDrop(int32_t x, int32_t y, Window::DropRecord& drop) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;
    void setShow(bool show) override;
    void recreateClient() override;

    PreviewControl& view() { return *view_; }
    LevelMeterControl& levelMeter() { return *meter_; }
    PlayerNavigateControl& playerBar() { return *playerBar_; }
    int32_t playerControlHeight() const { return playerControlHeight_; }
    int32_t levelMeterWidth() const { return levelMeterWidth_; }
    // The levels measured last while editing.
    LevelMeterValue levels() const;
    // The meter falls to silence and shows it.
    void resetLevels();

    // Makes the pane anew when it floats or docks; the owner sets it.
    std::function<void()> rebuild;

private:
    // Shared with the render deliveries still in flight, so that the pane may go without waiting.
    struct Shared {
        FrameHandOver frame;
        std::shared_ptr<ShrinkSize> shrink;   // the view's
        std::atomic<bool> videoPosted{false}; // at most one command 0 waits: it shows the newest frame
        std::mutex levelMutex;
        LevelMeterValue levels; // guarded by levelMutex
        std::atomic<bool> audioPosted{false};
        Event::EventService* events = nullptr;
    };

    static void onRenderVideo(Shared& shared, const PreviewGrid& grid, int32_t frame,
                              std::shared_ptr<Media::ImageBuffer> image, Anchor::AnchorList& anchors);
    static void onRenderAudio(Shared& shared, int32_t frame, const Media::AudioBuffer& block);
    void onVideoRendered(Render::RenderTaskType kind, int32_t frame);
    void onAudioRendered(Render::RenderTaskType kind);
    void onPlayState(bool playing);
    void showPlaybackLevels();
    // A key of the player's group "Player", as the settings document holds it now.
    int32_t playerSetting(const char* key, int32_t defaultValue) const;
    bool levelsOnlyWhilePlaying() const { return playerSetting("LevelMeterOnlyPlayback", 0) != 0; }
    void addListeners();
    int32_t cursorFrame() const;
    PreviewGrid gridSnapshot() const;

    PreviewRenderer& renderer_;
    PreviewPlayback* playback_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<System::IniFile> document_;
    System::Config zoomGroup_{"Window.preview"};
    int32_t displayZoom_ = 0;
    System::Config::Int displayZoomParameter_{zoomGroup_, "DisplayZoom", &displayZoom_, 0};
    System::Config::Binding zoomBinding_;
    const int32_t playerControlHeight_;
    const int32_t levelMeterWidth_;
    std::unique_ptr<PreviewControl> view_;
    std::unique_ptr<LevelMeterControl> meter_;
    std::unique_ptr<PlayerNavigateControl> playerBar_;
    Event::EventInstance events_;
};

} // namespace Component
