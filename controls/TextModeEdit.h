#pragma once

#include "controls/EditControl.h"
#include "controls/WindowMouseService.h"
#include "platform/ui/Message.h"

#include <cstdint>

namespace Control {

// The field of an input control that shows a button until it is typed into. Enter and Escape drop the
// focus; taking the focus starts the owner's text mode and losing it ends it. Hidden, it keeps no area,
// so that it neither paints nor takes the pointer. The owner makes it a friend for its text mode calls.
template <class Owner> class TextModeEdit : public EditControl {
public:
    explicit TextModeEdit(Owner& owner) : EditControl(owner.parts), owner_(owner) {}

    bool onKeyDown(uint32_t key) override {
        if (key == Platform::Ui::Key::Return || key == Platform::Ui::Key::Escape) {
            mouseService().setFocusTarget(nullptr);
            return true;
        }
        return EditControl::onKeyDown(key);
    }

    void onKillFocus(Window::WindowMouse* next) override {
        EditControl::onKillFocus(next);
        owner_.leaveTextMode();
    }

    void setFocus(bool focus) override {
        if (!focus) {
            EditControl::setFocus(false);
            return;
        }
        owner_.enterTextMode();
    }

    bool canTakeFocus() override {
        return owner_.enabled && owner_.visibleRect().width > 0 && owner_.visibleRect().height > 0;
    }

    void updateRect() override {
        if (shown) {
            EditControl::updateRect();
            return;
        }
        const Window::Rect& corner = owner_.fullRect();
        setRect(corner.x, corner.y, corner.x, corner.y);
    }

    bool shown = false;

protected:
    Owner& owner_;
};

} // namespace Control
