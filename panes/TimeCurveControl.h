#pragma once

#include "controls/WindowRenderTarget.h"
#include "panes/TimeCurve.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect

namespace Window {
class PopupMenu;
}

namespace Component {

// The time curve editor: draws the time-control curve of one number item in a graph with 10-pixel
// margins, drags its points and handles, adds and deletes points, copies and pastes curves, and moves
// the cursor frame from the empty graph. Every change is an edit of the item's object; a whole drag is
// one undo step. UI thread only.
class EffectTimeSettingControl : public Window::WindowControlRenderTarget {
public:
    EffectTimeSettingControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    // Commits a drag still under way.
    ~EffectTimeSettingControl() override;

    // False when nothing changes; else loads the item's curve and repaints.
    bool setTarget(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                   Effect::EffectItemNumber* item);
    // False without a target.
    bool clearTarget();
    void loadControlPoints(const std::vector<double>& stored);
    std::vector<double> collectControlPoints() const { return saveCurve(points_); }
    // The item's curve, and every member's of its group when the group moves as one.
    void writeControlData(const std::vector<double>& stored);
    // One undo step: the curve becomes `stored`.
    void setControlPoints(const std::vector<double>& stored);
    // The cursor frame moved.
    void updateFrame(int32_t frame);
    // One undo step each; nothing without a target, and deleting keeps the end points.
    void addControlPoint(double x, double y);
    void deleteControlPoint(size_t k);

    void procPaint() override;
    void procMove() override;
    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onKeyRelease() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onCaptureLost() override;
    void onContextMenu(int32_t x, int32_t y) override;

    const ControlPoints& points() const { return points_; }
    CurvePart hoverPart() const { return hoverPart_; }
    int32_t hoverIndex() const { return hoverIndex_; }
    float cursorPosition() const { return cursorPosition_; }
    bool hasTarget() const { return item_ != nullptr; }
    bool dragging() const { return dragMode_ != CurvePart::None; }
    const std::shared_ptr<Edit::Object>& targetObject() const { return object_; }
    const std::shared_ptr<Effect::EffectBase>& targetEffect() const { return effect_; }
    Effect::EffectItemNumber* targetItem() const { return item_; }
    const std::vector<double>& clipboard() const { return clipboard_; }

    // Set by the time pane: draw and snap to the movement's section positions and the object's section
    // times; the pane's options and window items at the end of the context menu.
    bool showSectionPositions = false;
    bool showSectionTimes = false;
    std::function<void(Window::PopupMenu&)> appendPaneMenu;

private:
    // Hovered part at a point of the control, with its point's index.
    std::pair<CurvePart, int32_t> hitTest(int32_t x, int32_t y) const;
    void updateHover(int32_t x, int32_t y);
    void endDrag();
    // One edit with its own undo step: the points are written to the item.
    void commitPoints();
    void setFrameAt(int32_t x);
    std::vector<double> sectionFractions() const;
    std::vector<double> sectionPositions() const;
    void drawControlPoint(size_t k, CurvePart state);

    CurvePart hoverPart_ = CurvePart::None;
    int32_t hoverIndex_ = -1;
    std::shared_ptr<Edit::Object> object_;
    std::shared_ptr<Effect::EffectBase> effect_;
    Effect::EffectItemNumber* item_ = nullptr;
    int32_t graphWidth_ = 0;
    int32_t graphHeight_ = 0;
    CurvePart dragMode_ = CurvePart::None;
    bool frameDrag_ = false;
    ControlAnchor dragStart_;
    size_t dragIndex_ = 0;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    float cursorPosition_ = -1.0f;
    ControlPoints points_;
    std::vector<double> clipboard_;
};

} // namespace Component
