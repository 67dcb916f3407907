#include "controls/WindowTitleControl.h"

#include "controls/PaneFrameService.h"
#include "controls/WindowClient.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/TranslateService.h"

namespace Component {

WindowTitleControl::WindowTitleControl(Window::ControlHost& parent, int32_t height, std::u16string title,
                                       Window::BitmapSlot icon)
    : WindowControlRenderTarget(parent, 0, 0, 0, height), title(std::move(title)), icon(icon),
      children(*parent.owner, depth(), &visibleRect(), &fullRect()),
      label(children, height + 2, 0, 0, 0, {}, Control::TextControl::Left), strip(children, -1, 2, 0, -2),
      height_(height) {
    strip.hitTestable = false;
    updateTitle();
}

void WindowTitleControl::updateTitle() {
    label.text = Translate::translateText(title);
    label.textBrush = Window::BrushSlot::TextDisable;
}

bool WindowTitleControl::onIcon(int32_t x, int32_t y) const {
    return x >= 2 && x < height_ - 2 && y >= 2 && y < height_ - 2;
}

void WindowTitleControl::onLButtonDown(int32_t x, int32_t y) {
    if (onIcon(x, y)) {
        showIconMenu();
        return;
    }
    auto* frames = System::findService<Window::PaneFrameService>();
    if (!pane().layout.floating || !frames) {
        if (onClick)
            onClick(*this);
        return;
    }
    // Held as the press target, so that the end of the press comes back here.
    mouseService().startDrag(x, y, Window::Cursor::Arrow);
    frameAtPress_ = frames->frameRect(pane());
    frames->startSystemMove(pane());
}

void WindowTitleControl::onLButtonUp(int32_t x, int32_t y) {
    endPress();
}

// The system's move may keep the release from us; the loss of the capture then ends the press.
void WindowTitleControl::onCaptureLost() {
    endPress();
}

void WindowTitleControl::endPress() {
    if (!frameAtPress_)
        return;
    const Window::Rect before = *frameAtPress_;
    frameAtPress_.reset();
    auto* frames = System::findService<Window::PaneFrameService>();
    if (!frames || frames->frameRect(pane()) != before || !onClick)
        return;
    onClick(*this);
}

void WindowTitleControl::showIconMenu() {
    auto* frames = System::findService<Window::PaneFrameService>();
    if (!frames)
        return;
    Window::WindowClient& client = pane();
    if (client.layout.floating) {
        const Window::Rect& full = fullRect();
        frames->showFrameMenu(client, window()->clientToScreen({full.x, full.y + full.height}));
        return;
    }
    Window::PopupMenu menu;
    menu.insertItem(u"個別ウィンドウ", [frames, &client] { frames->setFloating(client, true); });
    menu.show();
}

void WindowTitleControl::onMouseEnter() {
    if (onClick)
        procPaint();
}

void WindowTitleControl::onMouseLeave() {
    if (onClick)
        procPaint();
}

void WindowTitleControl::onPickColor(const Window::Rgb* color) {
    if (onPick)
        onPick(color);
}

void WindowTitleControl::procMove() {
    Window::WindowClient::layoutControls(children);
}

void WindowTitleControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& set = resources();
    const bool lit = hovered && onClick;
    fillRectangle(set.brush(lit ? Window::BrushSlot::GroupingSelect : Window::BrushSlot::Grouping));
    drawBitmap(set.bitmap(icon), 2, 2, height_ - 2, height_ - 2, 1.0f);
    for (Window::WindowControl* child : children.controls)
        child->procPaint();
}

} // namespace Component
