#pragma once

#include "controls/WindowRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {
struct Palette;
class PaletteManager;
} // namespace Effect

namespace Component {

class EffectColorSettingComponent;

// The colour pane's 8 x 8 grid of one palette's colours: a click takes a colour, the cell menu stores,
// copies, pastes and names colours, and the pane's palette button switches or makes palettes. Changes
// are saved at once and are not undoable. UI thread only.
class EffectColorPaletteControl : public Window::WindowControlRenderTarget {
public:
    static constexpr int32_t kColumns = 8;

    EffectColorPaletteControl(Window::ControlHost& host, EffectColorSettingComponent& pane);

    void onMouseMove(int32_t x, int32_t y) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onContextMenu(int32_t x, int32_t y) override;
    void onMouseHover() override;
    void procPaint() override;

    // The menu of every palette and "新しいパレットを作成".
    void selectPalette();
    // Shows the palette of that name, or the first palette when there is none of that name.
    void setPalette(const std::u16string& name);
    // A palette with the shown colours and no names, under a name asked for.
    void createPalette();
    // Asks the preset name of cell i; a name another entry carries moves here after a confirmation.
    void setPresetName(int32_t index);

    // The tooltip text of the hovered cell; empty without one.
    std::u16string cellTip() const;
    const std::shared_ptr<Effect::Palette>& palette() const { return palette_; }
    int32_t hoverCell() const { return hoverCell_; }

private:
    // The cell's colour and name were changed: saved, and the preset colours rebuilt.
    void storeEntry();
    static Effect::PaletteManager& manager();

    EffectColorSettingComponent& pane_;
    std::shared_ptr<Effect::Palette> palette_;
    int32_t hoverCell_ = -1;
    bool menuOpen_ = false;
};

// Whether a new palette may have the name: a file name in the palettes' folder, not a path.
bool isPaletteName(const std::u16string& name);

} // namespace Component
