/*
 * Runs a pane's title bar: layout of its icon, label and button strip, painting, and telling a
 * click from a window move. The child controls live in a host of their own that is tied to this
 * control's rectangles, so a move lays them out again and a paint draws them over the background.
 * A press on a docked pane clicks at once; on a floating one it is remembered until endPress()
 * compares the frame's place. Brushes and icons come from the hosting window's resource set.
 */
#include "controls/WindowTitleControl.h"

#include "controls/ButtonIcons.h"
#include "controls/PaneFrameService.h"
#include "controls/WindowClient.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/EventTargets.h"
#include "core/Provider.h"
#include "core/TranslateService.h"

namespace Component {

WindowTitleControl::WindowTitleControl(Window::ControlHost& parent, int32_t height, std::u16string title,
                                       Window::BitmapSlot icon)
    : WindowControlRenderTarget(parent, 0, 0, 0, height), title(std::move(title)), icon(icon),
      children(*parent.owner, depth(), &visibleRect(), &fullRect()),
      iconButton(children, 2, 2, height - 4, height - 4),
      label(children, height + 2, 0, 0, 0, {}, Control::TextControl::Left), strip(children, -1, 2, 0, -2),
      height_(height) {
    iconButton.bitmap = &resources().bitmap(icon);
    iconButton.clickCallback = [this](Control::ButtonControl&) { showIconMenu(); };
    strip.hitTestable = false;
    updateTitle();
}

// With a height of 24 the first call puts the strip at -24 and answers 0, the second puts it at
// -48 and answers 24. The newest button thus sits nearest the right edge, so buttons appear from
// left to right in the order they were added.
int32_t WindowTitleControl::growStrip() {
    ++buttonCount;
    strip.setLayout(-buttonCount * height_, strip.layout.y, strip.layout.width, strip.layout.height);
    // The buttons already there move left with the strip.
    Window::WindowClient::layoutControls(children);
    return (buttonCount - 1) * height_;
}

Control::BitmapButtonControl& WindowTitleControl::addBitmapButton(const Media::Bitmap* bitmap) {
    const int32_t x = growStrip();
    // Held through a unique_ptr, so the returned reference stays good when the vector grows.
    auto& button = *bitmapButtons.emplace_back(
        std::make_unique<Control::BitmapButtonControl>(strip, x, 0, height_ - 4, 0));
    button.bitmap = bitmap;
    return button;
}

Control::IconButtonControl& WindowTitleControl::addIconButton(const Media::IconShape* shape) {
    const int32_t x = growStrip();
    auto& button = *iconButtons.emplace_back(
        std::make_unique<Control::IconButtonControl>(strip, x, 0, height_ - 4, 0, shape));
    button.iconBrush = &resources().brush(Window::BrushSlot::Text);
    return button;
}

Control::IconButtonControl& WindowTitleControl::addCloseButton(Window::WindowClient& pane) {
    Control::IconButtonControl& button = addIconButton(&Control::IconCross);
    // Holds the pane by reference, so the pane must outlive the button.
    button.clickCallback = [&pane](Control::ButtonControl&) {
        // A pane already hidden causes no new layout.
        if (pane.hidden())
            return;
        pane.setShow(false);
        if (auto* layout = System::findService<Event::LayoutUpdater>())
            layout->updateLayout();
    };
    return button;
}

void WindowTitleControl::updateTitle() {
    // The member keeps the untranslated text, so calling this again after a change of title
    // translates from the source.
    label.text = Translate::translateText(title);
    label.textBrush = Window::BrushSlot::TextDisable;
}

void WindowTitleControl::onLButtonDown(int32_t x, int32_t y) {
    auto* frames = System::findService<Window::PaneFrameService>();
    if (!pane().layout.floating || !frames) {
        if (onClick)
            onClick(*this);
        return;
    }
    // Held as the press target, so that the end of the press comes back here.
    mouseService().startDrag(x, y, Window::Cursor::Arrow);
    // Taken before the move starts, as endPress() needs the frame's place from before it.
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

// Reached from both the release and the loss of capture. The first call empties frameAtPress_, so
// a second one does nothing and a press clicks at most once. A docked press never sets it, so its
// release does not click again.
void WindowTitleControl::endPress() {
    if (!frameAtPress_)
        return;
    const Window::Rect before = *frameAtPress_;
    frameAtPress_.reset();
    auto* frames = System::findService<Window::PaneFrameService>();
    // The whole rectangle is compared: a frame pressed at 100, 100 and left there clicks, one
    // dragged to 140, 100 does not.
    if (!frames || frames->frameRect(pane()) != before || !onClick)
        return;
    onClick(*this);
}

void WindowTitleControl::showIconMenu() {
    auto* frames = System::findService<Window::PaneFrameService>();
    if (!frames)
        return;
    Window::WindowClient& client = pane();
    // A floating pane gets the frame's own menu, opened at the title's lower left corner; a docked
    // one gets a single item that makes it float.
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
    // The highlight needs both the pointer and a click callback, so without a callback the picture
    // would not change.
    if (onClick)
        procPaint();
}

void WindowTitleControl::onMouseLeave() {
    if (onClick)
        procPaint();
}

void WindowTitleControl::onPickColor(const Window::Rgb* color) {
    // The pointer is passed on as it came, null included.
    if (onPick)
        onPick(color);
}

void WindowTitleControl::procMove() {
    // The children are placed relative to this control's rectangles, so they must follow each
    // change of those.
    Window::WindowClient::layoutControls(children);
}

void WindowTitleControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    // Opened inside the clip to the visible part, so coordinates refer to the whole title while
    // drawing stays within what shows. Both scopes must last until the children are painted.
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& set = resources();
    const bool lit = hovered && onClick;
    const Media::Brush& background =
        set.brush(lit ? Window::BrushSlot::GroupingSelect : Window::BrushSlot::Grouping);
    fillRectangle(background);
    // The buttons get the same brush before they paint; otherwise they would stand out as patches
    // when the title lights up.
    iconButton.backgroundBrush = &background;
    for (auto& button : bitmapButtons)
        button->backgroundBrush = &background;
    for (auto& button : iconButtons)
        button->backgroundBrush = &background;
    for (Window::WindowControl* child : children.controls)
        child->procPaint();
}

} // namespace Component
