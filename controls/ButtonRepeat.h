#pragma once

#include "controls/ButtonControl.h"
#include "core/Timer.h"

namespace Control {

// An icon button that clicks on the press, again after the key-repeat delay and then every key-repeat
// interval until the press ends. The timer runs only while pressed. UI thread only.
class RepeatClickButtonControl : public IconButtonControl {
public:
    using IconButtonControl::IconButtonControl;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onCaptureLost() override;

    Callback pressCallback;
    Callback releaseCallback;

private:
    void click();
    void repeat();

    System::Timer timer_;
};

} // namespace Control
