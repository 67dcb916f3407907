#pragma once

#include "core/Error.h"
#include "platform/ui/UiLoop.h"

#include <cassert>
#include <memory>

namespace Component {

// Makes a pane kept in its own slot (`Pane::instance()`) anew from the UI loop: the request comes from one
// of the pane's own handlers (its window menu), so the pane goes once that has returned. Without a pane in
// the slot it fails at `place`, as the singletons do.
template <typename Pane> void remakeInSlot(const char* place) {
    if (!Pane::instance())
        throw System::Error::withNote(place, "singleton instance not created.");
    Platform::Ui::UiLoop* loop = Platform::Ui::UiLoop::instance();
    assert(loop && "the pane is rebuilt from the UI loop");
    loop->post([] {
        std::unique_ptr<Pane>& slot = Pane::instance();
        if (!slot)
            return;
        slot.reset();
        slot = std::make_unique<Pane>();
        slot->setShow(true);
    });
}

} // namespace Component
