#pragma once

#include "controls/WindowResourceSet.h"
#include "core/Provider.h"
#include "render/AnchorList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Media {
class RenderTarget;
}

namespace Anchor {

// What the anchor colours read of the object setting pane. The pane provides it (System::Provider);
// without one no section is selected and the view mode is 2 (sections shown).
class SettingSectionState {
public:
    virtual ~SettingSectionState() = default;
    // The section selected in the pane, or nothing while it shows no object.
    virtual std::optional<int32_t> selectedSection() const = 0;
    virtual int32_t sectionViewMode() const = 0;
};

// Carries a frame's anchors from the render thread to the UI thread. Neither side ever destroys a list
// here: an untaken list goes back to the render thread, which drops it inside its next read scope, and the
// UI thread drops the lists it replaces itself, so the last handle of a deleted object never goes on a
// render thread outside the edit lock. Any thread; mutex_ guards slot_ and pending_.
class AnchorHandOver {
public:
    // Render thread, after the frame: swaps the rendered list in; `rendered` receives the untaken one.
    void offer(AnchorList& rendered);
    // UI thread: swaps the newest list into `shown` and drops the one it replaces; false without a new
    // list.
    bool take(AnchorList& shown);

private:
    std::mutex mutex_;
    AnchorList slot_;
    bool pending_ = false;
};

// The event type of a right-button drag step on the frame anchor.
constexpr int32_t kRightDragEvent = 4;

// The keys and click count of a press as the router saw them.
struct PressKeys {
    bool control = false;
    bool doubleClick = false;
};

// What the effects' anchor presses ask of the edit model: a double click on a section anchor moves the
// cursor to its frame, a click on the clipping marker switches the clipping objects' view. Provided while
// the video surface's anchors live. UI thread only.
class AnchorEditCommands final : public CursorControl, public ClippingObjectView {
public:
    void moveCursorToFrame(int32_t frame) override;
    void setVisibleClippingObjectView() override;

private:
    System::Provider<CursorControl> cursorProvider_{*this};
    System::Provider<ClippingObjectView> clippingProvider_{*this};
};

// The video surface's anchors: lays the current list out, paints it, finds the anchor under the mouse and
// turns presses and drags into anchor events for the owning effects; each drag step is one edit scope
// and a whole drag one undo step. UI thread only.
class AnchorControl {
public:
    enum class DragState { Idle, Left, Right };

    // A snap point offered to drags, with the object it belongs to (null for the frame's corners).
    struct SnapPoint {
        const Edit::Object* object = nullptr;
        Point2 point{};
    };

    AnchorList& anchors() { return anchors_; }
    // Takes the newest frame's anchors; updateLayout must follow before the next paint or hit.
    bool takeAnchors(AnchorHandOver& handOver);

    // Maps every anchor into the frame rectangle `frame` of a surface `controlWidth` wide, collects the hit
    // candidates and snap points and finds the hovered anchor again.
    void updateLayout(int32_t controlWidth, const FrameRect& frame);
    const FrameRect& frameRect() const { return frame_; }
    const std::vector<AnchorItem*>& hitCandidates() const { return candidates_; }
    const std::vector<SnapPoint>& snapPoints() const { return snapPoints_; }

    AnchorItem* hoveredAnchor() const { return hovered_; }
    // Whether the hovered anchor changed.
    bool setHoverAnchor(AnchorItem* anchor);

    // The anchor at a surface point: by kind, then nearness to its centre (a polygon's radius counted
    // twice), then the focused object's anchors, then id; null when none is hit.
    AnchorItem* hitTest(int32_t x, int32_t y) const;
    // The first candidate that stands for the whole frame, or null.
    AnchorItem* findFrameAnchor() const;
    // The object-level anchor of the anchor's object and effect, or null.
    AnchorItem* findObjectAnchor(const AnchorItem& anchor) const;
    // Hovers what lies at the point; true when the hovered anchor changed.
    bool hoverAt(int32_t x, int32_t y);

    // The tooltip of the hovered anchor of an object on a layer; nothing for other anchors.
    std::optional<std::u16string> hoverTip() const;

    // The press rules of the left button on the hovered anchor; true when a drag started.
    bool pressLeft(const PressKeys& keys);
    // A right drag always goes to the frame anchor; true when one started.
    bool pressRight();
    // Sends the press events and starts the drag of `button` (1 left, 2 right) on the anchor; true when a
    // drag started.
    bool startDrag(int32_t button, AnchorItem& anchor, const PressKeys& keys);
    // One drag step to the cursor offset from the drag origin; with shift only the longer axis remains.
    void dragTo(int32_t dx, int32_t dy, bool shift);
    // Arrow keys move the drag by one pixel; false for other keys and while idle.
    bool dragKey(uint32_t key, bool shift);
    // Ends a running drag and commits its undo step.
    void endDrag();
    DragState dragState() const { return dragState_; }
    const std::vector<AnchorEventRecord>& dragEvents() const { return dragEvents_; }

    // The identity selections and key holds are kept under: the video surface.
    const void* owner = this;

    // The colour an anchor is drawn in when it is neither selected nor hovered.
    Window::BrushSlot getAnchorBrush(const AnchorItem& anchor) const;
    void paintAnchors(Media::RenderTarget& target, Window::WindowResourceSet& resources) const;

    bool hideOtherAnchorsOnHover = false; // Edit setting "MouseHoverHideOtherAnchor"

private:
    // The hovered anchor's identity, so that it is found again in the next list.
    struct HoverKey {
        std::shared_ptr<Effect::EffectBase> effect;
        int32_t id = 0;
        uint32_t flags = 0;
    };

    void layoutButton(AnchorItem& anchor, int32_t controlWidth, float& stackTop) const;
    void collectGroupDrag();
    void beginUndo(const AnchorItem& anchor);

    AnchorList anchors_;
    FrameRect frame_;
    AnchorItem* hovered_ = nullptr;
    std::optional<HoverKey> hoverKey_;
    std::vector<AnchorItem*> candidates_;
    std::vector<SnapPoint> snapPoints_;
    DragState dragState_ = DragState::Idle;
    std::array<int32_t, 2> dragOffset_{};
    std::vector<AnchorEventRecord> dragEvents_;
    AnchorEditCommands commands_;
};

// The bitmap of a kind-1 button's picture; any other than 0 to 4 fails.
Window::BitmapSlot imageBitmap(int32_t image);

} // namespace Anchor
