#pragma once

#include "controls/WindowControl.h"

#include <cstdint>

namespace Control {

// An invisible node that places its child controls in a fraction of its layout box. UI thread only.
class LayoutControl : public Window::WindowControl {
public:
    using WindowControl::WindowControl;

    void procPaint() override {}
    // The box by the usual rule, then the fractions of it, clipped to the parent.
    void updateRect() override;

    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};

} // namespace Control
