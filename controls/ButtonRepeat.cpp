#include "controls/ButtonRepeat.h"

#include "core/SettingService.h"

namespace Control {

namespace {

struct RepeatTimes {
    int32_t delay = 500; // ms, while no settings service exists
    int32_t interval = 100;
};

RepeatTimes repeatTimes() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return {};
    return {settings->system.keyRepeatDelay, settings->system.keyRepeatInterval};
}

} // namespace

void RepeatClickButtonControl::click() {
    if (clickCallback)
        clickCallback(*this);
}

void RepeatClickButtonControl::onLButtonDown(int32_t, int32_t) {
    if (pressCallback)
        pressCallback(*this);
    claimPress();
    procPaint();
    click();
    timer_.set(repeatTimes().delay, [this] { repeat(); });
}

// The first tick after the delay switches the timer to the interval.
void RepeatClickButtonControl::repeat() {
    click();
    timer_.set(repeatTimes().interval, [this] { click(); });
}

void RepeatClickButtonControl::onCaptureLost() {
    timer_.clear();
    procPaint();
    if (releaseCallback)
        releaseCallback(*this);
}

} // namespace Control
