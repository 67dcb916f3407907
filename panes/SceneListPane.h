#pragma once

#include "controls/ButtonControl.h"
#include "controls/ListItemControl.h"
#include "controls/TitleHeaderControl.h"
#include "controls/WindowRenderTarget.h"
#include "media/TextFormat.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Edit {
class EditService;
}

namespace Component {

class SceneListComponent;

// One scene's row: a click switches to the scene on release, a drag past the neighbour's edge swaps the
// two scenes in the display order; the root scene stays first. UI thread only.
class SceneButtonControl final : public Control::ButtonControl, public Control::ListItemBase {
public:
    SceneButtonControl(SceneListComponent& pane, Control::ListItemControl& list, Edit::SceneHandle scene);

    int orderKey() const override { return scene->displayOrder; }
    void setOrderKey(int key) override { scene->displayOrder = key; }
    bool movable() const override { return scene->id != 0; }

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onLButtonUp(int32_t x, int32_t y) override;
    void onCaptureLost() override;
    void onContextMenu(int32_t x, int32_t y) override;
    void onMouseHover() override;
    void procPaint() override;

    // Out of the list: neither shown nor hit, though its own handler may still run.
    void retire();

    const Edit::SceneHandle scene;
    bool dragArmed = false;
    bool menuOpen = false;

private:
    Window::BrushSlot bodyBrush() const;

    SceneListComponent& pane_;
    Resource::TextFormat& format_;
    int32_t pressTop_ = 0; // the row's top when pressed: the router's drag offsets count from there
};

// The scenes of the project as rows in display order, rebuilt whenever the scene listeners hear of a
// change; dropped older object files and media files become new scenes. UI thread only.
class SceneListComponent final : public Window::WindowClientRenderTarget {
public:
    SceneListComponent();
    ~SceneListComponent() override;

    // The pane's slot; it is made anew there when it floats or docks.
    static std::unique_ptr<SceneListComponent>& instance();

    void rebuild();
    // Swaps two rows in the display order as one undo step, which leaves the project modified.
    void swapRows(SceneButtonControl& row, SceneButtonControl& neighbour);
    // The row menu on a scene: its create, delete, duplicate, rename and setting items, then the
    // window items.
    void buildRowMenu(Window::PopupMenu& menu, int32_t sceneId);

    void onContextMenu(int32_t x, int32_t y) override;
    bool onDragOver(int32_t x, int32_t y, Window::DropRecord& drop) override;
    bool onDrop(int32_t x, int32_t y, Window::DropRecord& drop) override;
    void procPaint() override;
    void procMove() override;
    void setShow(bool show) override;
    void recreateClient() override;

    Control::ListItemControl& list() { return list_; }
    // The rows' "Control" text format.
    Resource::TextFormat& rowFormat() { return rowFormat_; }
    const std::vector<std::unique_ptr<SceneButtonControl>>& rows() const { return rows_; }

private:
    // A scene made from the file; a failing reader takes its new scene along and its error is shown.
    bool createSceneFromFile(const std::u16string& path);

    Resource::TextFormat rowFormat_;
    Control::TitleHeaderControl title_;
    Control::ListItemControl list_;
    std::vector<std::unique_ptr<SceneButtonControl>> rows_;
    // The rows of the rebuild before: a row may rebuild the list from its own handler.
    std::vector<std::unique_ptr<SceneButtonControl>> retired_;
};

} // namespace Component
