#pragma once

#include "controls/ButtonControl.h"
#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"
#include "media/RenderTarget.h"
#include "render/MoviePlayerInstance.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Control {
class IconButtonControl;
class LayoutControl;
class TrackBarControl;
} // namespace Control

namespace Edit {
class EditService;
class Scene;
} // namespace Edit

namespace Resource {
class TextFormat;
class TextFormatList;
} // namespace Resource

namespace Component {

// The filled square of the stop button, from a quarter to three quarters of the icon box.
extern const Media::IconShape IconSquare;

// A frame range of the scene; -1 at both ends when nothing is selected.
struct FrameSelection {
    int32_t start = -1;
    int32_t end = -1;
    bool operator==(const FrameSelection&) const = default;
};

// The selection after "set start" or "set end" at the cursor; frameCount is the scene's last frame.
FrameSelection selectionWithStart(FrameSelection current, int32_t cursor, int32_t frameCount);
FrameSelection selectionWithEnd(FrameSelection current, int32_t cursor);

class PreviewControl;

// The zoom after a vertical drag of `dy` pixels from `start` percent (0 fit, which starts from
// `fitZoom`): 1 % per two pixels compounded, at least one step of 1, held to 10 … 4000.
int32_t draggedZoom(int32_t start, int32_t fitZoom, int32_t dy);

// A bitmap button whose vertical drag changes a number, two pixels up raising it by one; the value shows
// beside the button while it is held. UI thread only.
class SliderButtonControl : public Control::BitmapButtonControl {
public:
    using BitmapButtonControl::BitmapButtonControl;

    virtual int32_t getValue() const = 0;
    virtual std::u16string getValueText() const = 0;
    virtual void setValue(int32_t start, int32_t delta) = 0;

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onCaptureLost() override;

private:
    int32_t start_ = 0;
};

// The playback volume in percent, 0 … 100, kept by the movie player. UI thread only.
class VolulmeButtonControl : public SliderButtonControl, public Render::MoviePlayerInstance {
public:
    VolulmeButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t getValue() const override;
    std::u16string getValueText() const override;
    void setValue(int32_t start, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
};

// The preview's display zoom: a left drag zooms, a right drag pans the view; its menu lists the zooms.
// Does nothing until the owner sets the view. UI thread only.
class ZoomButtonControl : public Control::BitmapButtonControl {
public:
    ZoomButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    std::u16string zoomText() const;

    void onLButtonDown(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onCaptureLost() override;
    void onContextMenu(int32_t x, int32_t y) override;

    PreviewControl* view = nullptr;

private:
    bool zooming_ = true;
    int32_t startZoom_ = 0;
    int32_t startX_ = 0;
    int32_t startY_ = 0;
};

// The time of the cursor, or of the playback frame while playing, centred in "PreviewTime".
// UI thread only.
class TimeCounterControl : public Window::WindowControlRenderTarget {
public:
    TimeCounterControl(Window::WindowControl& parent, Resource::TextFormat& format, Edit::EditService& edit);

    // The width of "00:00:00.00" in the format, rounded up, plus 2.
    static int32_t widthFor(Resource::TextFormat& format);
    std::u16string text() const;
    void procPaint() override;

private:
    Resource::TextFormat& format_;
    Edit::EditService& edit_;
};

// The preview's bottom strip: time counter, position bar, transport and navigation buttons, the volume
// and zoom buttons. It drives the
// movie player and the cursor, and follows them through the event service. UI thread only.
class PlayerNavigateControl : public Event::EventInstance,
                              public Render::MoviePlayerInstance,
                              public Window::WindowControlRenderTarget {
public:
    enum Button : size_t {
        Play,
        Stop,
        PreviousFrame,
        NextFrame,
        PreviousSection,
        NextSection,
        SelectionStart,
        SelectionEnd,
        ButtonCount
    };

    // Placed at the bottom of the host, `height` high; without a movie player the transport does nothing.
    PlayerNavigateControl(Window::ControlHost& host, int32_t height, Edit::EditService& edit,
                          Resource::TextFormatList& formats);
    ~PlayerNavigateControl();

    void refresh();
    void updateButtonStates();
    void playOrPause();
    void stop();
    void setSelectionStart();
    void setSelectionEnd();
    void clearSelection();

    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;

    Control::IconButtonControl& button(Button which) const { return *buttons_[which]; }
    Control::TrackBarControl& positionBar() const { return *bar_; }
    TimeCounterControl& counter() const { return *counter_; }
    VolulmeButtonControl& volumeButton() const { return *volume_; }
    ZoomButtonControl& zoomButton() const { return *zoom_; }

private:
    // What the bar showed at the last refresh.
    struct Shown {
        int32_t frame = -1;
        FrameSelection view;
        FrameSelection selection;
        int32_t frameCount = -1;
        bool operator==(const Shown&) const = default;
    };

    void createControls(int32_t height, Resource::TextFormatList& formats);
    void registerListeners();
    void onPlayState(bool playing);
    void setMarkRange(bool selection, FrameSelection range);
    void storeSelection(FrameSelection range);
    bool playing() const;
    Edit::Scene& scene() const;

    Edit::EditService& edit_;
    Shown shown_;
    std::unique_ptr<Window::WindowControl> strip_;
    std::unique_ptr<TimeCounterControl> counter_;
    std::unique_ptr<Control::TrackBarControl> bar_;
    std::unique_ptr<Window::WindowControl> row_;
    std::array<std::unique_ptr<Control::IconButtonControl>, ButtonCount> buttons_;
    std::unique_ptr<Window::WindowControl> group_;
    std::unique_ptr<VolulmeButtonControl> volume_;
    std::unique_ptr<ZoomButtonControl> zoom_;
};

} // namespace Component
