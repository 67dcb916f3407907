#pragma once

#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"
#include "timeline/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}

namespace Resource {
class TextFormat;
}

namespace Window {
class BaseMenu;
}

namespace Component {

class EditComponent;

// The name a layer header shows: the layer's own, or "Layer" and the number counted from 1.
std::u16string layerDisplayName(const Edit::Layer& layer, int32_t index);

// The column of layer headers left of the object area, one row per visible layer: a click shows or hides
// the layer, Ctrl+click selects its objects, a drag moves it, the wheel scrolls the layers and the menu
// locks, shows, renames, inserts and deletes layers, each change one undo step. UI thread only.
class EditLayerHeaderControl : public Event::EventInstance, public Window::WindowControlRenderTarget {
public:
    EditLayerHeaderControl(EditComponent& pane, Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                           int32_t h, Resource::TextFormat& nameFormat);
    ~EditLayerHeaderControl() override;

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onKeyRelease() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onLButtonUp(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onCaptureLost() override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;

    // Paints one header row in its own clip; nothing for a layer outside the visible rows.
    void paintRow(int32_t layer);
    // The layer menu of a layer, the timeline's options last.
    void appendLayerMenu(Window::BaseMenu& menu, int32_t layer);

    // The layer commands, each one undo step.
    void toggleHide(int32_t layer);
    void toggleLock(int32_t layer);
    // Hides every other layer while none is hidden, else shows them all.
    void toggleOthers(int32_t layer);
    // Asks for the layer's own name; an empty one gives back the default name.
    void rename(int32_t layer);
    // The spare layer after the last used one moves to `layer`, pushing it and those below down.
    void insertLayer(int32_t layer);
    // The layer's objects go with it and the layers below move up.
    void deleteLayer(int32_t layer);
    // Insertion would push the last layer out.
    bool canInsert() const;

    // -1 when the pointer is on no header; the object area's rows read it too.
    int32_t hoveredLayer() const { return hovered_; }

    // Repaints a layer's header row and its row in the object area; set by the pane.
    std::function<void(int32_t layer)> rowCallback;

private:
    Edit::Scene& scene() const;
    void setHovered(int32_t layer);
    void repaintRow(int32_t layer);
    void dragTo(int32_t y);
    // The last layer a header drag may reach.
    int32_t lastReachableLayer() const;
    void selectLayerObjects(int32_t layer);
    // One step that flips a setting of a layer record.
    void flipLayer(int32_t layer, bool Edit::Layer::*flag);

    EditComponent& pane_;
    Resource::TextFormat& nameFormat_;
    int32_t hovered_ = -1;
    bool moved_ = false; // a drag has moved the layer and its undo step is open
};

} // namespace Component
