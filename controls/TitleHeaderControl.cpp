/*
 * Draws a pane's title strip: a coloured band, the translated title and, when there is one, a note
 * to its right. The constructor fixes the height and, for a floating pane, collapses the control,
 * after which procPaint returns before drawing. Title and note share one format and are laid out
 * at each paint, so changed strings need only a repaint.
 */
#include "controls/TitleHeaderControl.h"

#include "controls/WindowClient.h"
#include "core/SettingValue.h"
#include "core/TranslateService.h"

#include <memory>

namespace Control {

namespace {

// The "Control" format is made here just to read its name and size; at size 15 the result gets 12.
void makeFormat(std::shared_ptr<Media::WriteTextFormat>& result) {
    Resource::TextFormat control([](std::shared_ptr<Media::WriteTextFormat>& made) {
        Resource::TextFormat::createFromSetting("Control", made);
    });
    result = Resource::TextFormat::create(control.getName(), control.get()->font.size * 0.8f);
}

} // namespace

TitleHeaderControl::TitleHeaderControl(Window::ControlHost& host, std::u16string title)
    : WindowControlRenderTarget(host, 0, 0, 0, Setting::TitleHeaderHeight + 2), title(std::move(title)),
      format_(makeFormat) {
    hitTestable = false;
    // A floating window shows the title in its own caption.
    if (host.owner->layout.floating) {
        setLayout(-1, -1, -1, -1);
        // Applies the new layout at once, since height() reads the rectangle and not the layout.
        updateRect();
    }
}

void TitleHeaderControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& set = resources();
    const int32_t strip = Setting::TitleHeaderHeight;
    fillRect(0, 0, full.width, strip, set.brush(Window::BrushSlot::TitleHeader));
    // Starts where the band ends, so the 2 units added to the height in the constructor show as
    // background below it.
    fillRect(0, strip, full.width, full.height, set.brush(Window::BrushSlot::Background));

    const Media::Brush& text = set.brush(Window::BrushSlot::Text);
    const auto titleLayout = Resource::TextLayout::create(format_, Translate::translateText(title));
    const Canvas::TextMetrics titleSize = Resource::TextLayout::getMetrics(*titleLayout);
    drawTextLayout(*titleLayout, 3.0f, (float(strip) - titleSize.height) / 2 + 1, text);
    if (note.empty())
        return;
    const auto noteLayout = Resource::TextLayout::create(format_, note);
    const Canvas::TextMetrics noteSize = Resource::TextLayout::getMetrics(*noteLayout);
    // The title starts at 3, so this leaves a gap of 6: a title 50 wide ends at 53 and the note
    // starts at 59.
    drawTextLayout(*noteLayout, titleSize.width + 9, (float(strip) - noteSize.height) / 2 + 1, text);
}

} // namespace Control
