#pragma once

#include "controls/ButtonText.h"

#include <functional>
#include <string>

namespace Control {

// A one-line text with a clear part at its right end that shows while the pointer is over the control,
// when a clear callback is set and the clear predicate (when set) agrees. UI thread only.
class TextClearButtonControl : public Window::WindowControlRenderTarget {
public:
    TextClearButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                           Resource::TextFormatList& formats = paneFormats());

    void onMouseMove(int32_t x, int32_t y) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onMouseHover() override;
    void procPaint() override;

    Resource::TextFormat* textFormat;
    std::u16string text;
    bool clearShown = false;
    bool clearHovered = false;
    std::function<void()> hoverCallback; // the owner shows its tooltip
    std::function<void()> clearCallback;
    std::function<bool()> clearPredicate;
    std::function<const Media::Brush&()> backgroundBrushProvider;

private:
    Media::Brush& brush(BrushSlot slot) const;
    void drawClearPart();
};

} // namespace Control
