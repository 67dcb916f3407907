#pragma once

#include "controls/LayoutControl.h"
#include "controls/ScrollBar.h"
#include "controls/WindowRenderTarget.h"
#include "media/ComResource.h"
#include "panes/AnchorControl.h"
#include "render/AnchorItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {
class ImageBuffer;
struct Bitmap;
} // namespace Media
namespace Window {
class BaseMenu;
}

namespace Component {

class PreviewVideoControl;

using AnchorItems = std::vector<std::shared_ptr<Anchor::AnchorItem>>;

// Where the frame is drawn, in video-surface pixels; fractional in fit mode.
struct FrameRectF {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    friend bool operator==(const FrameRectF&, const FrameRectF&) = default;
};

// The frame placed in the viewport: its rectangle and whether the scroll bars are needed for a content
// of contentWidth x contentHeight.
struct FramePlacement {
    FrameRectF rect;
    bool bars = false;
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
};

// The bitmap of bitmapWidth x bitmapHeight in a viewport at zoom percent (below 1: fit). A scrolled axis
// starts at the bar's start. A bitmap with a side of 0 counts as none.
FramePlacement placeFrame(int32_t bitmapWidth, int32_t bitmapHeight, int32_t viewportWidth,
                          int32_t viewportHeight, int32_t zoom, int32_t scrollX, int32_t scrollY);
// The largest zoom in percent at which the whole bitmap fits; 100 without a bitmap.
int32_t fitZoom(int32_t bitmapWidth, int32_t bitmapHeight, int32_t viewportWidth, int32_t viewportHeight);
// The zooms a "PreviewZoom" text lists, in its order: pieces that are no number or below 0 are left out.
std::vector<int32_t> parseZoomList(const std::string& text);

// How the anchor control draws the anchors on the video surface; it registers itself (System::Provider).
// Without one the surface shows the frame alone. UI thread only.
class AnchorPainter {
public:
    virtual ~AnchorPainter() = default;
    // The anchors' screen positions for the frame drawn at `frame`.
    virtual void updateLayout(PreviewVideoControl& surface, const FrameRectF& frame) = 0;
    virtual void paintAnchors(PreviewVideoControl& surface) = 0;
    // What hit-tests, hovers and drags the anchors.
    virtual Anchor::AnchorControl& anchorControl() = 0;
};

// A frame made ready for the view off the UI thread, so that showing it costs the UI thread neither a copy
// nor a scaling: its bitmap and, when the view shrank its frames to a size, the picture shrunk to that
// size the way the paint would shrink it.
struct PreparedFrame {
    std::shared_ptr<Media::Bitmap> bitmap;
    std::shared_ptr<Media::Bitmap> shrunk; // null when the view did not shrink
    int32_t shrunkWidth = 0, shrunkHeight = 0;
};

// The size the view shrank its frame to at its last paint, width in the high half; 0 when it did not.
// Written by the UI thread, read by the threads that prepare frames.
using ShrinkSize = std::atomic<uint64_t>;

// Any thread: the RGBA8 rows as the view shows them, shrunk to `shrinkSize` when that is set.
std::shared_ptr<const PreparedFrame> prepareFrame(const Media::ImageBuffer& image, uint64_t shrinkSize);

// What the render thread hands the UI thread: the newest frame image and the anchors of the newest edit
// frame. imageMutex guards image and prepared; the anchors go under their own lock, never held with
// imageMutex.
struct FrameHandOver {
    std::mutex imageMutex;
    std::shared_ptr<Media::ImageBuffer> image;
    std::shared_ptr<const PreparedFrame> prepared; // made from image when set
    Anchor::AnchorHandOver anchors;
};

// The view of the preview pane: the frame bitmap at the display zoom in a viewport, centred or scrolled
// with two bars. UI thread only.
class PreviewControl : public Window::WindowControlRenderTarget {
public:
    // `zoom` is the pane's display zoom in percent, 0 fitting the frame to the viewport.
    PreviewControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h, int32_t& zoom);
    ~PreviewControl() override;

    // A new edit frame: its bitmap, and its anchors when they are new; then the surface is painted.
    void updateFrame(FrameHandOver& handOver);
    // A playback frame: its bitmap without anchors, from `prepared` when given; the surface is painted.
    void showPlaybackFrame(const Media::ImageBuffer& image,
                           std::shared_ptr<const PreparedFrame> prepared = {});
    // The zoom items of the list "PreviewZoom", the current one checked.
    void buildZoomMenu(Window::BaseMenu& menu);
    void setZoom(int32_t zoom);
    // Scrolls each axis whose start differs, holding it inside its bar.
    void scrollTo(int32_t horizontal, int32_t vertical);
    // Also shows or hides the bars as the placement needs.
    FrameRectF getFrameRect();
    int32_t getFitZoom() const;

    void procPaint() override;
    void procMove() override;

    int32_t zoom() const { return *zoom_; }
    bool barsShown() const { return barsShown_; }
    const Media::Bitmap* bitmap() const { return bitmap_.resource.get(); }
    // The shown frame shrunk ahead to width x height, or null when it was not shrunk to that size.
    const Media::Bitmap* shrunkBitmap(int32_t width, int32_t height) const;
    // Published at every paint for the threads that prepare frames.
    const std::shared_ptr<ShrinkSize>& shrinkSize() const { return shrinkSize_; }
    PreviewVideoControl& surface() { return *surface_; }
    Control::ScrollBarControl& horizontalBar() { return *horizontal_; }
    Control::ScrollBarControl& verticalBar() { return *vertical_; }
    const Control::LayoutControl& viewport() const { return *viewport_; }

private:
    void showBars(int32_t contentWidth, int32_t contentHeight);
    void hideBars();
    void layoutChildren();
    void setBitmap(const Media::ImageBuffer& image);
    void setPrepared(std::shared_ptr<const PreparedFrame> prepared);

    bool barsShown_ = true;
    int32_t* zoom_;
    Media::ComResource<Media::Bitmap> bitmap_;
    std::shared_ptr<const PreparedFrame> prepared_; // of the bitmap shown, when it was prepared
    std::shared_ptr<ShrinkSize> shrinkSize_ = std::make_shared<ShrinkSize>(0);
    std::unique_ptr<Control::LayoutControl> viewport_;
    std::unique_ptr<PreviewVideoControl> surface_;
    std::unique_ptr<Control::ScrollBarControl> horizontal_;
    std::unique_ptr<Control::ScrollBarControl> vertical_;
};

// The video surface: paints the bitmap and, through the anchor painter, the anchors of the frame.
// UI thread only.
class PreviewVideoControl : public Window::WindowControlRenderTarget {
public:
    PreviewVideoControl(Window::WindowControl& parent, PreviewControl& view);

    void procPaint() override;
    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    bool onDragKeyDown(uint32_t key) override;
    void onDragCancel() override;
    void onKeyRelease() override;
    void onCaptureLost() override;
    void onMouseHover() override;

    // The anchors of the frame shown; empty during playback.
    AnchorItems anchors;

private:
    // The painter's anchor control, owned by this surface while it handles input; null without a painter.
    Anchor::AnchorControl* anchorInput();
    // Hovers what lies under the pointer's last routed position, or nothing when it is off the surface.
    void hoverAtPointer();

    PreviewControl& view_;
    FrameRectF painted_; // the frame rectangle of the previous paint
};

} // namespace Component
