#pragma once

#include "panes/EffectItemControl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class UpdateSection;
}

namespace Component {

// The style widths that rows read when they are built.
struct RowMetrics {
    int32_t headerWidth = 0; // "SettingItemHeaderWidth", the label column
    int32_t marginWidth = 0; // "SettingItemMarginWidth"
    int32_t itemHeight = 0;  // "SettingItemHeight", the side of square buttons and swatches

    // From the [Layout] section of the style file; zero for a key the file lacks.
    static RowMetrics read();
    // Rows are two pixels higher than their buttons.
    int32_t rowHeight() const { return itemHeight + 2; }
};

// A row whose controls sit in a host of its own over the row's rectangle, so that they move with it. The
// content area starts margin width from the left (at the edge for a later row of a shared line) and ends
// margin width before the right edge and 2 pixels above the bottom. UI thread only.
class PartsRow : public EffectItemControl {
public:
    PartsRow(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
             Effect::EffectItem& item, std::shared_ptr<Edit::Object> object);

    // The children in creation order, clipped to the row.
    void procPaint() override;
    void procMove() override;

    const RowMetrics metrics;
    Window::ControlHost parts;

protected:
    // Layout values of a control in the content area, from its x there and its width (below 1: up to the
    // content's right edge plus that value).
    int32_t contentX(int32_t x) const;
    int32_t contentWidth(int32_t width) const;
    static constexpr int32_t kContentHeight = -2;

    // Opens the undo step of a change of the row's own item: the object and time panes are refreshed, the
    // focused object is the scope's, and the effect's values before the change are kept.
    void recordOwnChange(Edit::UpdateSection& scope);
    // Tells the row's effect that its item changed (event 1), when the item asks for it.
    void tellItemChanged(Edit::UpdateSection& scope);
};

// A text of the Effect map while a language is in force.
std::u16string effectText(const std::u16string& text);
// The part of a path after its last '/' or '\'.
std::u16string fileNameOf(const std::u16string& path);

} // namespace Component
