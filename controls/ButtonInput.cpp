/*
 * Lets one area switch between a painted button and a text field, both working on the same text_.
 * A press on the button calls enterTextMode, which swaps the parts, loads text_ into the field and
 * selects it. Typed changes then pass through applyTypedText, the filter and setText to
 * changeCallback, until leaveTextMode brings the button back. beginEdit and endEdit share the
 * editing_ flag, so each typing run is reported once at its start and once at its end.
 */
#include "controls/ButtonInput.h"

#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"

namespace Control {

using Window::BrushSlot;

ButtonInputControl::Button::Button(ButtonInputControl& owner)
    : ButtonControl(owner.parts, 0, 0, 0, 0), owner_(owner) {
}

void ButtonInputControl::Button::onLButtonDown(int32_t, int32_t) {
    claimPress();
    owner_.enterTextMode();
}

void ButtonInputControl::Button::procPaint() {
    // hitTestable is false while the field is shown; a repaint of the button at that time would
    // cover the field.
    if (!paintable() || !hitTestable)
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    if (!enabled) {
        fillRect(0, 0, w, h, brush(BrushSlot::Grouping));
        return;
    }
    const BrushSlot body = pressed   ? BrushSlot::BorderFocus
                           : hovered ? BrushSlot::ButtonBodyHover
                                     : BrushSlot::ButtonBody;
    fillRect(0, 0, w, h, brush(body));
    const std::u16string& shown = owner_.text_.empty() ? owner_.placeholderText : owner_.text_;
    if (shown.empty())
        return;
    auto layout = Resource::TextLayout::create(*owner_.textFormat_, shown);
    const Canvas::TextMetrics size = Resource::TextLayout::getMetrics(*layout);
    drawTextLayout(*layout, (float(w) - size.width) / 2, (float(h) - size.height) / 2,
                   brush(BrushSlot::Text));
}

// Members are built in the order of their declaration, so parts must stand before button, which
// takes it as its host. The button starts without a size, and procMove at the end lays the parts
// out for the first time.
ButtonInputControl::ButtonInputControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                       Resource::TextFormatList& formats)
    : WindowControlRenderTarget(host, x, y, w, h), parts(*host.owner, depth(), &visibleRect(), &fullRect()),
      button(*this), edit(*this), textFormat_(&formats[Resource::TextFormatList::EditControl]) {
    edit.setTextFormat(*textFormat_);
    edit.onTextChanged = [this](EditControl&) { applyTypedText(); };
    procMove();
}

void ButtonInputControl::setText(const std::u16string& value, bool updateEdit, bool notify) {
    // A refused value becomes defaultText, which is not put to the filter itself. text_ is set
    // before the callback runs, so the callback reads the new text.
    text_ = !filter || filter(value) ? value : defaultText;
    if (updateEdit)
        edit.setText(text_);
    if (notify && changeCallback)
        changeCallback(*this);
}

void ButtonInputControl::applyTypedText() {
    beginEdit();
    const std::u16string typed = edit.text();
    if (typed.empty() && !defaultText.empty())
        setText(defaultText, false, true);
    // Returning here keeps text_ as it is while the field holds a refused text; setText would
    // replace it with defaultText in the middle of typing.
    if (filter && !filter(typed))
        return;
    setText(typed, false, true);
}

void ButtonInputControl::beginEdit() {
    if (editing_)
        return;
    editing_ = true;
    if (beginEditCallback)
        beginEditCallback(*this);
}

void ButtonInputControl::endEdit() {
    if (!editing_)
        return;
    editing_ = false;
    if (endEditCallback)
        endEditCallback(*this);
}

void ButtonInputControl::enterTextMode() {
    // Closes a run that is still open, so that the next typed change reports a new beginning.
    endEdit();
    edit.shown = true;
    button.hitTestable = false;
    Window::WindowClient::layoutControls(parts);
    edit.setText(text_);
    edit.select(0, int32_t(text_.size()));
    edit.EditControl::setFocus(true);
    procPaint();
}

void ButtonInputControl::leaveTextMode() {
    if (!edit.shown)
        return;
    // The end of the run is reported before the swap, so endEditCallback still finds textMode()
    // true.
    endEdit();
    edit.shown = false;
    button.hitTestable = true;
    Window::WindowClient::layoutControls(parts);
    procPaint();
}

void ButtonInputControl::setEnabled(bool value) {
    // Nothing is painted here; the new state shows at the next procPaint.
    enabled = value;
    button.enabled = value;
    edit.enabled = value;
}

void ButtonInputControl::procMove() {
    Window::WindowClient::layoutControls(parts);
}

void ButtonInputControl::procPaint() {
    if (visibleRect().width < 1 || visibleRect().height < 1)
        return;
    const Window::Rect& area = visibleRect();
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    if (edit.shown)
        edit.procPaint();
    else
        button.procPaint();
}

} // namespace Control
