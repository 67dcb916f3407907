/*
 * Replaces the input devices and the main window, so that a test can drive the mouse router by
 * plain calls. HostWindow::send builds a message, adds the modifiers for the keys in Devices::held
 * and hands it to the router. Releasing the capture sends a further message the same way, so a
 * release made while a message is handled enters the router again. The window keeps a reference to
 * the router, which must outlive it.
 */
#pragma once

#include "controls/WindowMouseService.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/Message.h"

#include <cstdint>
#include <set>

namespace ShellTest {

// The keys held and the cursor shown, as the test sets them.
class Devices : public Platform::Ui::InputDevices {
public:
    // The clock stands still, so no time passes between two messages.
    uint64_t tickCount() const override { return 100000; }
    Platform::Ui::Point cursorPos() const override { return {}; }
    void setCursorPos(Platform::Ui::Point) override {}
    bool isKeyDown(uint32_t key) const override { return held.count(key) != 0; }
    std::optional<Platform::Ui::Rgb> screenPixel(Platform::Ui::Point) const override { return std::nullopt; }
    bool setCursor(int) override { return true; }

    std::set<uint32_t> held;
};

// A window that hands its capture loss back to the router, as the system does.
class HostWindow : public Platform::Ui::HostWindow {
public:
    explicit HostWindow(Window::WindowMouseService& router) : router(router) {}
    void setCapture() override { captured = true; }
    void releaseCapture() override {
        if (!captured)
            return;
        // Cleared before sending, so a second release during the handling of CaptureChanged
        // returns early instead of recursing.
        captured = false;
        send(Platform::Ui::MessageKind::CaptureChanged);
    }
    bool hasFocus() const override { return true; }
    void setFocus() override {}
    void trackMouse(bool) override {}
    bool isForeground() const override { return true; }
    void setForeground() override {}
    Platform::Ui::Point clientToScreen(Platform::Ui::Point point) const override { return point; }
    void setImeEnabled(bool) override {}

    // A key message carries the modifiers held, as a window's does.
    bool send(Platform::Ui::MessageKind kind, int32_t x = 0, int32_t y = 0, uint32_t key = 0) {
        Platform::Ui::Message message;
        message.kind = kind;
        message.point = {x, y};
        message.key = key;
        const std::pair<uint32_t, uint8_t> modifiers[] = {
            {0x10, Platform::Ui::ModShift}, {0x11, Platform::Ui::ModCtrl}, {0x12, Platform::Ui::ModAlt}};
        // Modifiers are read at the time of sending: with 0x10 in the held set, mouse messages
        // carry ModShift too.
        for (const auto& [held, bit] : modifiers) {
            if (router.devices().isKeyDown(held))
                message.modifiers |= bit;
        }
        return router.handleMessage(this, message);
    }

    Window::WindowMouseService& router;
    bool captured = false;
};

} // namespace ShellTest
