#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Control {

// A filled rectangle whose owner may draw more on it. UI thread only.
class RectControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;

    void procPaint() override;

    std::optional<Window::BrushSlot> fillBrush;
    // Runs after the fill, inside the control's draw scope.
    std::function<void(RectControl& control)> onPaint;
};

} // namespace Control
