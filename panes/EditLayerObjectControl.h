#pragma once

#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "media/ResourceHolder.h"
#include "panes/BarNameCache.h"
#include "panes/ObjectBarHitTest.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Resource {
class TextFormat;
}

namespace Component {

class EditComponent;

// What a press in the object area starts.
enum class ObjectDragMode : int32_t {
    None = 0,
    Move = 1,
    StartEdge = 2,
    EndEdge = 3,
    SectionPoint = 4,
    CursorFrame = 5,
    RubberBand = 6,
    Pan = 7,
};

// Carries the drags that move objects, edges, section points and the cursor and that pan the view; the
// object area calls it once the press rules have picked a mode and set up the selection. UI thread only.
class ObjectDragHandler {
public:
    virtual ~ObjectDragHandler() = default;
    // (x, y): the pressed point in the area.
    virtual void beginDrag(ObjectDragMode mode, int32_t x, int32_t y) = 0;
    // One pointer step: the pointer in the area, for a pan its distance from the press.
    virtual void dragTo(int32_t x, int32_t y) = 0;
    // A key during the drag; true when the drag used it.
    virtual bool dragKey(uint32_t key) = 0;
    // The press ended, released or interrupted; moved tells whether it became a drag.
    virtual void endDrag(bool moved) = 0;
};

// The edit service's view of the key-hold target and the keys, kept by the router. The controls handed
// to it are always window mouse targets. UI thread only.
class RouterMouseHold : public Edit::MouseHold, public Edit::KeyState {
public:
    explicit RouterMouseHold(Window::WindowMouseService& router) : router_(router) {}

    bool controlHeld() override;
    std::optional<int32_t> keyHoldCode() override;
    void setKeyHold(const void* control, int32_t code) override;
    // A keyboard-focus target keeps the selection as a held press does.
    bool pressHeld() override;

private:
    Window::WindowMouseService& router_;
};

// The timeline's grid of layer rows in which every object of the current scene is a bar: what lies under
// the pointer, hovering, the press rules that select and focus objects, the rubber band, and painting by
// rows. UI thread only.
class EditLayerObjectControl : public Event::EventInstance,
                               public Window::WindowControlRenderTarget,
                               public Edit::TimelinePointer {
public:
    EditLayerObjectControl(EditComponent& pane, Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                           int32_t h, Resource::TextFormat& nameFormat);
    ~EditLayerObjectControl() override;

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onKeyRelease() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    bool onDragKeyDown(uint32_t key) override;
    void onDragCancel() override;
    void onMouseLeave() override;
    void onCaptureLost() override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void onMouseHover() override;
    bool onDragOver(int32_t x, int32_t y, Window::DropRecord& drop) override;
    bool onDrop(int32_t x, int32_t y, Window::DropRecord& drop) override;
    void onDragLeave() override;
    void procPaint() override;

    // Paints one row in its own clip; nothing for a layer outside the visible rows.
    void paintObjects(int32_t layer);
    // The playback cursor, over columns saved first so that the next frame can put them back.
    void drawPlaybackCursor();
    // The drop guide at a frame, after putting back what the last guide or cursor covered.
    void drawGuideLine(int32_t frame);
    // Puts back the columns the playback cursor or guide covered.
    void restoreSavedPicture();

    BarView view() const;
    // Where the pointer last moved over the area while it is there; a paste without a place goes there.
    std::optional<Edit::ObjectAreaPointer> objectAreaPointer() override;
    const BarHit& hoverPart() const { return hover_.hit; }
    const Edit::ObjectHandle& hoverObject() const { return hover_.object; }
    ObjectDragMode dragMode() const { return dragMode_; }
    // The rubber band in pixels of the area.
    struct Band {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Band&) const = default;
    };
    const Band& rubberBand() const { return band_; }

    // The area's own drag carrier unless a test puts another in; presses that start a drag call it.
    ObjectDragHandler* dragHandler = nullptr;

private:
    struct Hover {
        Edit::ObjectHandle object;
        BarHit hit;
    };

    Edit::Scene& scene() const;
    // The frame at x moved to the nearest bar edge, section point, grid line or cursor within the snap
    // radius, whether or not dragged bars snap.
    int32_t snappedFrameAt(int32_t x) const;
    bool inScene(const Edit::ObjectHandle& object) const;
    void repaintRow(int32_t layer);
    void clearHover();
    // The bar under the pointer left the scene (deleted, undone, another scene shown): its record and its
    // tip go.
    void forgetGoneHover();
    void armControlRelease();
    void startDrag(int32_t x, int32_t y, int cursor, ObjectDragMode mode);
    void pressObject(int32_t x, int32_t y, const Edit::ObjectHandle& object);
    void pressEmpty(int32_t x, int32_t y);
    void selectBlock(const Edit::ObjectHandle& object, BarPart part);
    void selectEdgeGroup(const Edit::ObjectHandle& object, BarPart part);
    void stepRubberBand(int32_t x, int32_t y);
    // The press ended: the carrier's end, the rubber band gone, and with release the selection's end.
    void finishPress(bool release);

    void paintRow(int32_t layer, int32_t width);
    void paintLayerRanges(int32_t layer, int64_t lastFrame, int32_t width);
    void paintTempoGrid(int64_t lastFrame, int32_t width);
    void paintBands(const Edit::Object& object, int32_t a, int32_t b);
    void paintBars(const Edit::LayerSlot& slot, int64_t lastFrame, int32_t width);
    void paintBar(const Edit::ObjectHandle& object, int32_t a, int32_t b, bool layerShown);
    // Draws the bar's waveform when the input has one; true when the name gives way to it.
    bool paintWaveform(const Edit::ObjectHandle& object, int32_t a, int32_t b);
    void paintHover(int32_t layer, int64_t lastFrame);
    void paintFocus(int32_t layer, int64_t lastFrame);
    void paintCursor(int64_t lastFrame);
    int64_t lastConsideredFrame(int32_t width) const;

    EditComponent& pane_;
    Resource::TextFormat& nameFormat_;
    BarNameCache names_;
    Media::WindowTemporaryImage savedPicture_;
    Resource::StrokeStyleList strokeStyles_;
    RouterMouseHold mouseHold_;
    System::Provider<Edit::MouseHold> holdProvider_{mouseHold_};
    System::Provider<Edit::KeyState> keyProvider_{mouseHold_};
    System::Provider<Edit::TimelinePointer> pointerProvider_{*this};
    std::optional<Platform::Ui::Point> pointer_; // in the area, while the pointer is over it
    ObjectDragMode dragMode_ = ObjectDragMode::None;
    Hover hover_;
    Edit::ObjectHandle focus_; // the scene's focus object as last painted
    std::unique_ptr<ObjectDragHandler> drags_;
    Platform::Ui::Point pressPoint_; // where the drag began, in the area
    int64_t edgeDragStart_ = 0;      // the selection's lowest start when an edge drag began
    Band band_;
};

} // namespace Component
