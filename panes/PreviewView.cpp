/*
 * Places a frame picture in a viewport, fitted or zoomed, and paints it with its anchors and
 * scroll bars. Worker threads may call prepareFrame to copy and shrink a picture ahead; the UI
 * thread then adopts it through updateFrame or showPlaybackFrame and paints the video surface.
 * Each surface paint first asks getFrameRect for the placement, which may show or hide the bars,
 * and then publishes the shrunk size it used, so that later frames can be prepared to it. Mouse
 * input on the surface goes to the anchor control of the registered painter.
 */
#include "panes/PreviewView.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "core/IniFile.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/Recycler.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/ImageBuffer.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace Component {

namespace {

// The tooltip stands this far below the pointer.
constexpr int32_t kCursorHeight = 20;

using Window::BrushSlot;

// The cross products compare the two aspect ratios without dividing; 64-bit parameters keep them
// from overflowing. 1920x1080 in 800x600 gives 1152000 against 864000, so the width is filled, the
// height is 450 and the top is 75. bh and bw must not be 0, which placeFrame sees to.
FramePlacement fitFrame(int64_t bw, int64_t bh, int64_t vw, int64_t vh) {
    FramePlacement placement;
    if (bw * vh <= bh * vw) {
        const float width = float(double(bw * vh) / double(bh));
        const float left = (float(vw) - width) * 0.5f;
        placement.rect = {left, 0.0f, left + width, float(vh)};
        return placement;
    }
    const float height = float(double(bh * vw) / double(bw));
    const float top = (float(vh) - height) * 0.5f;
    placement.rect = {0.0f, top, float(vw), top + height};
    return placement;
}

FramePlacement zoomFrame(int32_t bw, int32_t bh, int32_t vw, int32_t vh, int32_t zoom, int32_t scrollX,
                         int32_t scrollY) {
    const float width = float(bw) * float(zoom) * 0.01f;
    const float height = float(bh) * float(zoom) * 0.01f;
    // Integer halves put the zoomed frame on whole pixels. Division truncates towards 0, so a
    // frame one pixel too large still gets 0 here and needs no bars.
    int64_t left = (int64_t(vw) - int64_t(width)) / 2;
    int64_t top = (int64_t(vh) - int64_t(height)) / 2;
    FramePlacement placement;
    // One overflowing axis is enough to ask for both bars, but only that axis follows its scroll
    // start. 1920x1080 at 50 % in 800x600 is 960x540: left would be -80 and becomes -scrollX,
    // while top stays centred at 30.
    if (left < 0 || top < 0) {
        placement.bars = true;
        placement.contentWidth = int32_t(std::lround(width));
        placement.contentHeight = int32_t(std::lround(height));
        left = left < 0 ? -int64_t(scrollX) : left;
        top = top < 0 ? -int64_t(scrollY) : top;
    }
    placement.rect = {float(left), float(top), float(left) + width, float(top) + height};
    return placement;
}

// The centre of the bar's visible part as a share of its range.
float centreRatio(const Control::ScrollBarControl& bar) {
    // Both ends count as inside the range, hence the added 1. With a range of 0 to 999 and a
    // visible part of 200 to 599, the centre is 400 of 1000, so the ratio is 0.4.
    const double range = double(bar.maximum) - double(bar.minimum) + 1.0;
    return float(((double(bar.start()) + double(bar.end()) + 1.0) * 0.5 - double(bar.minimum)) / range);
}

// Setting the page from 0 discards the old start, so a caller that wants to keep the view's centre
// must read centreRatio beforehand.
void placeBar(Control::ScrollBarControl& bar, int32_t page, float ratio) {
    bar.setPosition(0, page);
    bar.scrollToRatio(ratio);
}

// The pictures of prepared frames, used again once the view lets a frame go (on the UI thread, where
// freeing them could stall it). Spares kept: the frames held ahead vary by a few while playback runs.
constexpr std::size_t kSparePictures = 8;

// A spare is reused only when width, height and format all match; otherwise a new picture is made.
// A reused one still holds its former pixels, so the caller has to overwrite all of them.
std::shared_ptr<Media::Bitmap> takePicture(System::Recycler<Media::Bitmap>& pictures, uint32_t width,
                                           uint32_t height, Canvas::PixelFormat format) {
    return pictures.take(
        [&](const Media::Bitmap& spare) {
            const Canvas::Surface& surface = spare.surface;
            return surface.width() == width && surface.height() == height && surface.format() == format;
        },
        [&] { return std::make_unique<Media::Bitmap>(Canvas::Surface(width, height, format)); });
}

// A function-local static is initialised once even when several threads prepare their first frame
// together.
System::Recycler<Media::Bitmap>& framePictures() {
    static const auto pictures = std::make_shared<System::Recycler<Media::Bitmap>>(kSparePictures);
    return *pictures;
}

// Kept apart from the full-size pictures, so that the spares of one kind do not take the places of
// the other.
System::Recycler<Media::Bitmap>& shrunkPictures() {
    static const auto pictures = std::make_shared<System::Recycler<Media::Bitmap>>(kSparePictures);
    return *pictures;
}

} // namespace

// The size check comes first because fitting divides by the bitmap's sides. A negative zoom fits
// the frame just as 0 does.
FramePlacement placeFrame(int32_t bitmapWidth, int32_t bitmapHeight, int32_t viewportWidth,
                          int32_t viewportHeight, int32_t zoom, int32_t scrollX, int32_t scrollY) {
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return {};
    if (zoom < 1)
        return fitFrame(bitmapWidth, bitmapHeight, viewportWidth, viewportHeight);
    return zoomFrame(bitmapWidth, bitmapHeight, viewportWidth, viewportHeight, zoom, scrollX, scrollY);
}

int32_t fitZoom(int32_t bitmapWidth, int32_t bitmapHeight, int32_t viewportWidth, int32_t viewportHeight) {
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return 100;
    // Negative viewport sides become 0 before the unsigned cast, which would otherwise make them
    // huge. Rounding down keeps the frame inside: 1920x1080 in 800x600 gives 41 across and 55
    // down, so the result is 41. A very small viewport can give 0.
    const uint64_t across = uint64_t(std::max(viewportWidth, 0)) * 100 / uint64_t(bitmapWidth);
    const uint64_t down = uint64_t(std::max(viewportHeight, 0)) * 100 / uint64_t(bitmapHeight);
    return int32_t(std::min(across, down));
}

std::vector<int32_t> parseZoomList(const std::string& text) {
    std::vector<int32_t> zooms;
    size_t from = 0;
    // Running up to and including the text's size lets the last piece, even an empty one, be read;
    // from then steps past the end and stops the loop. "0,50,,100" yields 0, 50 and 100, the empty
    // piece being no number.
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::optional<int32_t> zoom = System::Number::parseInt(text.substr(from, comma - from));
        if (zoom && *zoom >= 0)
            zooms.push_back(*zoom);
        from = comma + 1;
    }
    return zooms;
}

PreviewControl::PreviewControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t& zoom)
    : WindowControlRenderTarget(host, x, y, w, h), zoom_(&zoom) {
    const int32_t bar = Setting::ScrollBarSize;
    viewport_ = std::make_unique<Control::LayoutControl>(*this, 0, 0, 0, 0);
    surface_ = std::make_unique<PreviewVideoControl>(*viewport_, *this);
    horizontal_ = std::make_unique<Control::ScrollBarControl>(*this, 0, -bar, -bar, bar);
    vertical_ = std::make_unique<Control::ScrollBarControl>(*this, -bar, 0, bar, -bar);
    // Each bar passes the other one's present start along, so that scrollTo finds that axis
    // unchanged and leaves it alone.
    horizontal_->onChange = [this](Control::ScrollBarControl&, int32_t start) {
        scrollTo(start, vertical_->start());
    };
    vertical_->onChange = [this](Control::ScrollBarControl&, int32_t start) {
        scrollTo(horizontal_->start(), start);
    };
}

// Defined here because the header only declares PreviewVideoControl ahead of this class, and
// unique_ptr needs the complete type to delete it. Members go in reverse order, so the surface is
// destroyed before the viewport that is its parent.
PreviewControl::~PreviewControl() = default;

std::shared_ptr<const PreparedFrame> prepareFrame(const Media::ImageBuffer& image, uint64_t shrinkSize) {
    auto prepared = std::make_shared<PreparedFrame>();
    prepared->bitmap = takePicture(framePictures(), image.width, image.height, Canvas::PixelFormat::Rgbx8);
    prepared->bitmap->surface.writeRows(image.data.data(), image.pitch);
    // Unpacks what the surface's paint stored: 0x000003C00000021C means 960 wide and 540 high. A
    // size that makes neither side smaller leaves shrunk null, matching the paint, which draws
    // such a frame from its full bitmap.
    const auto width = int32_t(shrinkSize >> 32), height = int32_t(shrinkSize & 0xffffffffu);
    if (width <= 0 || height <= 0 || (uint32_t(width) >= image.width && uint32_t(height) >= image.height))
        return prepared;
    // The paint's own shrinking, onto a surface of exactly the shrunk size, which it then draws unscaled.
    // In the window picture's own format, so that the paint copies it as it is. The opaque frame covers
    // every pixel, so a reused picture needs no clearing.
    prepared->shrunk = takePicture(shrunkPictures(), uint32_t(width), uint32_t(height),
                                   Canvas::PixelFormat::Argb32Premultiplied);
    {
        // The inner block ends the painter before the frame is returned, so that no drawing is
        // still open on a picture another thread will show.
        Canvas::Painter painter(prepared->shrunk->surface);
        painter.drawSurface(prepared->bitmap->surface, {0.0f, 0.0f, float(width), float(height)}, 1.0f,
                            Canvas::Interpolation::Area);
    }
    prepared->shrunkWidth = width;
    prepared->shrunkHeight = height;
    return prepared;
}

void PreviewControl::setBitmap(const Media::ImageBuffer& image) {
    // Without this reset shrunkBitmap could hand out the shrunk picture of an earlier frame for
    // the new bitmap.
    prepared_.reset();
    bitmap_ = image.createRenderTargetBitmap(*this, Media::AlphaMode::Ignore);
}

void PreviewControl::setPrepared(std::shared_ptr<const PreparedFrame> prepared) {
    // Bitmap and shrunk picture are replaced together, so both belong to the same frame. The
    // bitmap is taken first, as the move below empties the parameter.
    bitmap_.resource = prepared->bitmap;
    prepared_ = std::move(prepared);
}

// The size has to match exactly: a frame may have been prepared before the zoom or the viewport
// changed, and the paint then falls back to the full bitmap.
const Media::Bitmap* PreviewControl::shrunkBitmap(int32_t width, int32_t height) const {
    if (!prepared_ || !prepared_->shrunk || prepared_->shrunkWidth != width ||
        prepared_->shrunkHeight != height)
        return nullptr;
    return prepared_->shrunk.get();
}

void PreviewControl::updateFrame(FrameHandOver& handOver) {
    {
        // The lock covers the choice and adoption of the picture only and is released before the
        // anchors are taken. A prepared frame wins over the raw image; with neither, the former
        // picture stays.
        std::lock_guard lock(handOver.imageMutex);
        if (handOver.prepared)
            setPrepared(handOver.prepared);
        else if (handOver.image)
            setBitmap(*handOver.image);
    }
    Anchor::AnchorList taken;
    // When there are no new anchors, the surface keeps the ones it has.
    if (handOver.anchors.take(taken)) {
        AnchorItems items;
        taken.swapItems(items);
        // The replaced anchors go here, on the UI thread.
        surface_->anchors.swap(items);
    }
    // New anchors need their positions even when the frame has not moved; the surface's paint
    // updates the layout only for a changed rectangle, so it is done here beforehand.
    if (auto* painter = System::findService<AnchorPainter>())
        painter->updateLayout(*surface_, getFrameRect());
    surface_->procPaint();
}

void PreviewControl::showPlaybackFrame(const Media::ImageBuffer& image,
                                       std::shared_ptr<const PreparedFrame> prepared) {
    if (prepared)
        setPrepared(std::move(prepared));
    else
        setBitmap(image);
    // Drops the anchors of the last edit frame and tells the painter at once, since the paint
    // would skip the layout for an unchanged rectangle.
    surface_->anchors.clear();
    if (auto* painter = System::findService<AnchorPainter>())
        painter->updateLayout(*surface_, getFrameRect());
    surface_->procPaint();
}

// The entry 0 stands for fitting and gets a word instead of a percentage. The other labels are
// plain ASCII, so widening them char by char is enough. If the present zoom is not in the list, no
// item is checked.
void PreviewControl::buildZoomMenu(Window::BaseMenu& menu) {
    const auto* settings = Setting::SettingService::instance();
    assert(settings && "the zoom list comes from the option files");
    const std::string& list = settings->system.config.find().findValue("PreviewZoom").text;
    for (const int32_t zoom : parseZoomList(list)) {
        char label[32];
        std::snprintf(label, sizeof label, "%d%%", zoom);
        const std::u16string text =
            zoom == 0 ? u"WindowSize" : std::u16string(label, label + std::strlen(label));
        const Window::MenuItem item = menu.insertItem(text, [this, zoom] { setZoom(zoom); });
        if (zoom == *zoom_)
            item.menu->setItemChecked(item.id, true);
    }
}

// Writes through to the pane's own zoom variable. The bars need no handling here, because the
// paint places the frame anew and adjusts them.
void PreviewControl::setZoom(int32_t zoom) {
    *zoom_ = zoom;
    surface_->procPaint();
}

void PreviewControl::scrollTo(int32_t horizontal, int32_t vertical) {
    bool moved = false;
    for (auto [bar, requested] : {std::pair{horizontal_.get(), horizontal}, {vertical_.get(), vertical}}) {
        if (requested == bar->start())
            continue;
        // The page length is kept while the start moves. With a range of 0 to 960 and a page of
        // 780, a request for 500 is held at 180. The minimum is applied last, so a page longer
        // than the range starts at the minimum.
        const int32_t page = bar->end() - bar->start();
        const int32_t start = std::max(std::min(requested, bar->maximum - page), bar->minimum);
        bar->setPosition(start, start + page);
        bar->procPaint();
        moved = true;
    }
    if (moved)
        surface_->procPaint();
}

// Called again at each surface paint, so it must settle when nothing changed: hideBars and
// showBars both return early then.
FrameRectF PreviewControl::getFrameRect() {
    const Media::Bitmap* shown = bitmap();
    if (!shown) {
        hideBars();
        return {};
    }
    const int32_t bw = int32_t(shown->surface.width()), bh = int32_t(shown->surface.height());
    // Measured on the viewport, whose layout the bars do not alter. The surface shrinks when they
    // appear, and deciding by its size could make them come and go in turn.
    const Window::Rect& area = viewport_->fullRect();
    FramePlacement placement =
        placeFrame(bw, bh, area.width, area.height, *zoom_, horizontal_->start(), vertical_->start());
    if (!placement.bars) {
        hideBars();
        return placement.rect;
    }
    showBars(placement.contentWidth, placement.contentHeight);
    // The bars may have moved their starts to keep the centre.
    placement = placeFrame(bw, bh, area.width, area.height, *zoom_, horizontal_->start(), vertical_->start());
    return placement.rect;
}

int32_t PreviewControl::getFitZoom() const {
    const Media::Bitmap* shown = bitmap();
    if (!shown)
        return 100;
    const Window::Rect& area = viewport_->fullRect();
    return fitZoom(int32_t(shown->surface.width()), int32_t(shown->surface.height()), area.width,
                   area.height);
}

void PreviewControl::showBars(int32_t contentWidth, int32_t contentHeight) {
    const int32_t horizontalMax = std::max(contentWidth, 0);
    const int32_t verticalMax = std::max(contentHeight, 0);
    // Leaving early keeps the scroll position while only the picture changes, as from one frame to
    // the next of the same size.
    if (barsShown_ && horizontal_->maximum == horizontalMax && vertical_->maximum == verticalMax)
        return;
    // Bars that appear start at the centre. Bars already shown keep their centre when the content
    // grows: a view centred at 0.4 of a 960 wide frame stays at 0.4 when it becomes 1920 wide. The
    // ratios must be read before the ranges below are replaced.
    float horizontalRatio = 0.5f, verticalRatio = 0.5f;
    if (barsShown_) {
        horizontalRatio = centreRatio(*horizontal_);
        verticalRatio = centreRatio(*vertical_);
    } else {
        const int32_t bar = Setting::ScrollBarSize;
        barsShown_ = true;
        horizontal_->setLayout(0, -bar, -bar, bar);
        vertical_->setLayout(-bar, 0, bar, -bar);
        // The surface gives up the strips for the bars. The layout has to run before placeBar,
        // which takes its pages from the reduced surface.
        surface_->setLayout(0, 0, -bar, -bar);
        layoutChildren();
    }
    horizontal_->minimum = std::min(contentWidth, 0);
    horizontal_->maximum = horizontalMax;
    vertical_->minimum = std::min(contentHeight, 0);
    vertical_->maximum = verticalMax;
    placeBar(*horizontal_, surface_->fullRect().width, horizontalRatio);
    placeBar(*vertical_, surface_->fullRect().height, verticalRatio);
    horizontal_->procPaint();
    vertical_->procPaint();
}

// barsShown_ starts out true, so the first call does run and lets the surface fill the viewport.
void PreviewControl::hideBars() {
    if (!barsShown_)
        return;
    barsShown_ = false;
    horizontal_->setLayout(-1, -1, -1, -1);
    vertical_->setLayout(-1, -1, -1, -1);
    surface_->setLayout(0, 0, 0, 0);
    layoutChildren();
}

// The viewport comes first because the surface's rectangle depends on its parent's. Each child's
// rectangle is updated before it is told of the move.
void PreviewControl::layoutChildren() {
    for (Window::WindowControl* child : std::initializer_list<Window::WindowControl*>{
             viewport_.get(), surface_.get(), horizontal_.get(), vertical_.get()}) {
        child->updateRect();
        child->procMove();
    }
}

void PreviewControl::procPaint() {
    const Window::Rect& area = visibleRect();
    if (area.width < 1 || area.height < 1)
        return;
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    // The surface goes first: its paint may show or hide the bars, and only afterwards does
    // barsShown_ tell whether they are to be painted.
    surface_->procPaint();
    if (!barsShown_)
        return;
    horizontal_->procPaint();
    vertical_->procPaint();
}

// The centres are read before the children are laid out; the pages are then fitted to the new
// surface size around the same centres. Bars that are no longer needed go at the next placement.
void PreviewControl::procMove() {
    const float horizontalRatio = centreRatio(*horizontal_);
    const float verticalRatio = centreRatio(*vertical_);
    layoutChildren();
    if (!barsShown_)
        return;
    placeBar(*horizontal_, surface_->fullRect().width, horizontalRatio);
    placeBar(*vertical_, surface_->fullRect().height, verticalRatio);
}

// The initial size leaves room for both bars, in keeping with barsShown_ being true at the start.
PreviewVideoControl::PreviewVideoControl(Window::WindowControl& parent, PreviewControl& view)
    : WindowControlRenderTarget(parent, 0, 0, -Setting::ScrollBarSize, -Setting::ScrollBarSize), view_(view) {
    receivesRButton = true;
}

// The control belongs to the painter, so this surface claims it anew at each use. Callers must
// expect null and then do without anchors.
Anchor::AnchorControl* PreviewVideoControl::anchorInput() {
    auto* painter = System::findService<AnchorPainter>();
    if (!painter)
        return nullptr;
    Anchor::AnchorControl& control = painter->anchorControl();
    control.owner = static_cast<const Window::WindowMouse*>(this);
    return &control;
}

void PreviewVideoControl::onMouseMove(int32_t x, int32_t y) {
    Anchor::AnchorControl* anchors = anchorInput();
    if (!anchors)
        return;
    // Repaints only when the hover changed. Tracking is requested only over an anchor, as
    // onMouseHover has a tip to show only there.
    if (anchors->hoverAt(x, y))
        procPaint();
    if (anchors->hoveredAnchor())
        trackMouseEvent();
}

void PreviewVideoControl::onMouseLeave() {
    Anchor::AnchorControl* anchors = anchorInput();
    if (anchors && anchors->setHoverAnchor(nullptr))
        procPaint();
}

// The anchor control gets no position, only Ctrl and the double click. A drag starts only if it
// accepts the press.
void PreviewVideoControl::onLButtonDown(int32_t x, int32_t y) {
    Anchor::AnchorControl* anchors = anchorInput();
    const Window::WindowMouseService& router = mouseService();
    if (anchors && anchors->pressLeft({router.isKeyHeld(Platform::Ui::Key::Control), router.doubleClick}))
        mouseService().startDrag(x, y, Window::Cursor::SizeAll);
}

void PreviewVideoControl::onRButtonDown(int32_t x, int32_t y) {
    Anchor::AnchorControl* anchors = anchorInput();
    if (!anchors)
        return;
    Window::WindowMouseService& router = mouseService();
    // Without a frame anchor the press alone is held, so that its release still ends as a click.
    if (anchors->pressRight())
        router.startDrag(x, y, Window::Cursor::SizeAll);
    else
        router.startDrag(x, y, router.cursor.defaultCursor);
}

void PreviewVideoControl::onMouseDrag(int32_t dx, int32_t dy) {
    // Shift is read at each movement, so pressing or releasing it during a drag takes effect at
    // once.
    if (Anchor::AnchorControl* anchors = anchorInput())
        anchors->dragTo(dx, dy, mouseService().isKeyHeld(Platform::Ui::Key::Shift));
}

bool PreviewVideoControl::onDragKeyDown(uint32_t key) {
    Anchor::AnchorControl* anchors = anchorInput();
    return anchors && anchors->dragKey(key, mouseService().isKeyHeld(Platform::Ui::Key::Shift));
}

// Unlike a release, a cancelled drag does not reach the edit service as a click.
void PreviewVideoControl::onDragCancel() {
    if (Anchor::AnchorControl* anchors = anchorInput())
        anchors->endDrag();
    // No capture loss follows a cancelled press.
    hoverAtPointer();
}

// The drag is ended before the click is reported. The edit service is told even when no painter is
// registered.
void PreviewVideoControl::onKeyRelease() {
    if (Anchor::AnchorControl* anchors = anchorInput())
        anchors->endDrag();
    if (auto* edit = Edit::EditService::instance())
        edit->clickObject(static_cast<const Window::WindowMouse*>(this));
}

void PreviewVideoControl::onCaptureLost() {
    onKeyRelease();
    // The pointer may rest on another anchor now, and no move comes until it moves.
    hoverAtPointer();
}

void PreviewVideoControl::hoverAtPointer() {
    const std::optional<Window::Point> pointer = mouseService().lastMovePoint();
    // Turns the point into surface coordinates: with the surface at 100, 50, a pointer at 130, 90
    // hovers at 30, 40.
    if (pointer && rect().contains(pointer->x, pointer->y))
        onMouseMove(pointer->x - rect().x, pointer->y - rect().y);
    else
        onMouseLeave();
}

void PreviewVideoControl::onMouseHover() {
    Anchor::AnchorControl* anchors = anchorInput();
    if (!anchors)
        return;
    if (const std::optional<std::u16string> tip = anchors->hoverTip())
        Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, *tip, -1);
}

void PreviewVideoControl::procPaint() {
    // First: placing the frame may show or hide the bars, which resizes this surface.
    const FrameRectF rect = view_.getFrameRect();
    const Window::Rect& area = visibleRect();
    if (area.width < 1 || area.height < 1)
        return;
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    fillRectangle(resources().brush(BrushSlot::OutsideDisplay));
    if (const Media::Bitmap* bitmap = view_.bitmap();
        bitmap && bitmap->surface.width() > 0 && bitmap->surface.height() > 0) {
        // From 100 % up every frame pixel stays a crisp block; below it the pixels are averaged.
        const auto sampling =
            view_.zoom() >= 100 ? Canvas::Interpolation::Nearest : Canvas::Interpolation::Area;
        // The size the drawing shrinks to, reckoned as it does; a frame shrunk ahead to it is drawn as is.
        const auto span = [](float from, float to, int32_t origin) {
            // Rounds the difference of the edges, not each edge: 1920x1080 fitted into 801x600
            // runs from 74.71875 to 525.28125, which is 450.5625 high and gives 451.
            return int32_t(std::lround(double(to + float(origin)) - double(from + float(origin))));
        };
        const int32_t width = span(rect.left, rect.right, originX);
        const int32_t height = span(rect.top, rect.bottom, originY);
        const bool shrinks =
            sampling == Canvas::Interpolation::Area && width > 0 && height > 0 &&
            (uint32_t(width) < bitmap->surface.width() || uint32_t(height) < bitmap->surface.height());
        // Threads preparing frames read this for later pictures. After a change of zoom the first
        // frames may still carry another size and are shrunk while painting. The value 0 tells the
        // threads to make no shrunk picture.
        view_.shrinkSize()->store(shrinks ? uint64_t(uint32_t(width)) << 32 | uint32_t(height) : 0);
        const Media::Bitmap* shrunk = shrinks ? view_.shrunkBitmap(width, height) : nullptr;
        const Media::Bitmap& shown = shrunk ? *shrunk : *bitmap;
        FrameRectF place = rect;
        // An enlarged frame keeps its fractional edges. In the example above the top becomes 75
        // and the bottom 526, exactly 451 rows apart, so the shrunk picture is not resampled.
        if (shrinks ||
            (int64_t(shown.surface.width()) == width && int64_t(shown.surface.height()) == height)) {
            // Pixel for pixel once shrunk: placed on the whole pixels the drawing rounds it to anyway, it
            // is copied as it is.
            const auto whole = [](float at, int32_t origin) {
                return float(std::lround(double(at + float(origin)))) - float(origin);
            };
            place.left = whole(rect.left, originX);
            place.top = whole(rect.top, originY);
            place.right = place.left + float(width);
            place.bottom = place.top + float(height);
        }
        drawBitmapSampled(shown, place.left, place.top, place.right, place.bottom, 1.0f, sampling);
    } else {
        view_.shrinkSize()->store(0);
    }
    auto* painter = System::findService<AnchorPainter>();
    if (!painter)
        return;
    // Anchor positions depend on the frame's rectangle, so scrolling, zooming or resizing brings
    // the layout up to date here. The anchors are painted last, over the frame.
    if (rect != painted_) {
        painted_ = rect;
        painter->updateLayout(*this, rect);
    }
    painter->paintAnchors(*this);
}

} // namespace Component
