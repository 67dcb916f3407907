/*
 * Stands in for the devices, windows and mouse targets around a WindowMouseService, so a test can
 * drive the router and read what it did. A test sets FakeDevices and sends messages; the router
 * calls handlers on Probe objects, which append lines to one shared log, and calls FakeWindow,
 * which may send a message straight back. The order of the log lines is therefore the order of the
 * router's calls.
 */
#pragma once

#include "controls/WindowMouse.h"
#include "controls/WindowMouseService.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Platform::Ui {
// Lives in the namespace of Point because GoogleTest finds PrintTo by argument-dependent lookup.
inline void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}
} // namespace Platform::Ui

namespace TestSupport {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using Platform::Ui::Point;

// The clock, pointer, keys, screen and cursor as the test sets them.
class FakeDevices : public Platform::Ui::InputDevices {
public:
    uint64_t tickCount() const override { return now; }
    Point cursorPos() const override { return pointer; }
    // Counts the moves made through this call; a test that assigns pointer directly leaves the
    // count alone.
    void setCursorPos(Point screen) override {
        pointer = screen;
        ++pointerResets;
    }
    // An entry in held means the key is down, whatever its bool says; letting a key up means
    // erasing its entry.
    bool isKeyDown(uint32_t key) const override { return held.count(key) != 0; }
    // The modifier bits a key message carries while the held keys are down.
    uint8_t modifiers() const {
        using namespace Platform::Ui;
        // Combines one bit per held modifier, so Shift and Control together give ModShift |
        // ModCtrl.
        return uint8_t((isKeyDown(Key::Shift) ? ModShift : 0) | (isKeyDown(Key::Control) ? ModCtrl : 0) |
                       (isKeyDown(Key::Menu) ? ModAlt : 0));
    }
    // Gives the same colour for any point. Emptying pixel makes the read yield no colour.
    std::optional<Platform::Ui::Rgb> screenPixel(Point) const override { return pixel; }
    bool setCursor(int cursorId) override {
        // The id is recorded even when the call reports failure, which it does for kMissingCursor.
        cursor = cursorId;
        return cursorId != kMissingCursor;
    }

    static constexpr int kMissingCursor = 999;
    uint64_t now = 100000;
    Point pointer;
    int pointerResets = 0;
    std::map<uint32_t, bool> held;
    std::optional<Platform::Ui::Rgb> pixel = Platform::Ui::Rgb{10, 20, 30};
    int cursor = -1;
};

// A window that gives its capture loss back to the router at once, as the system does.
class FakeWindow : public Platform::Ui::HostWindow {
public:
    explicit FakeWindow(Window::WindowMouseService& router) : router(router) {}

    void setCapture() override { captured = true; }
    void releaseCapture() override {
        if (!captured)
            return;
        // Cleared before the message goes out, so a handler that releases the capture again
        // returns at the check above and does not recurse.
        captured = false;
        Message lost;
        lost.kind = MessageKind::CaptureChanged;
        router.handleMessage(this, lost);
    }
    bool hasFocus() const override { return focus; }
    void setFocus() override { focus = true; }
    void trackMouse(bool track) override { tracking = track; }
    bool isForeground() const override { return foreground; }
    void setForeground() override { foreground = true; }
    // A fixed offset, (8, 25) becoming (1008, 525), makes a mix-up of client and screen
    // coordinates visible.
    Point clientToScreen(Point point) const override { return {point.x + 1000, point.y + 500}; }
    void setImeEnabled(bool enabled) override { ime = enabled; }
    void setImeArea(const Platform::Ui::ImeArea& area) override { imeArea = area; }

    Window::WindowMouseService& router;
    bool captured = false;
    bool focus = false;
    bool tracking = false;
    bool foreground = false;
    bool ime = true;
    std::optional<Platform::Ui::ImeArea> imeArea;
};

// A target that writes every handler call into a shared log as "<name>.<call> <arguments>".
class Probe : public Window::WindowMouse {
public:
    // The base receives the address of area, which is initialised after the base constructor has
    // run. The log belongs to the caller and must outlive the probe.
    Probe(std::string name, Window::Rect rect, uint32_t depth, Platform::Ui::HostWindow* window,
          std::vector<std::string>& log)
        : WindowMouse(window, &area, depth), name(std::move(name)), area(rect), log(log) {}

    void onMouseMove(int32_t x, int32_t y) override { write("move", x, y); }
    void onMouseDrag(int32_t dx, int32_t dy) override { write("drag", dx, dy); }
    bool onDragKeyDown(uint32_t key) override {
        write("dragKey", int32_t(key));
        return false;
    }
    void onKeyRelease() override { write("keyRelease"); }
    void onLButtonDown(int32_t x, int32_t y) override {
        // Logged before onPress runs, so whatever the callback sets off appears after the press.
        write("lDown", x, y);
        if (onPress)
            onPress(*this, x, y);
    }
    void onLButtonUp(int32_t x, int32_t y) override { write("lUp", x, y); }
    void onRButtonDown(int32_t x, int32_t y) override {
        write("rDown", x, y);
        if (onPress)
            onPress(*this, x, y);
    }
    void onRButtonUp(int32_t x, int32_t y) override { write("rUp", x, y); }
    void onMouseEnter() override { write("enter"); }
    void onMouseLeave() override { write("leave"); }
    void onCaptureLost() override { write("lost"); }
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override { write("wheel", x, y, delta); }
    bool onKeyDown(uint32_t key) override {
        write("key", int32_t(key));
        return false;
    }
    bool onChar(char16_t unit) override {
        // Logged as a number: the letter A gives "char 65".
        write("char", int32_t(unit));
        return true;
    }
    void onKillFocus(WindowMouse*) override { write("killFocus"); }
    void onContextMenu(int32_t x, int32_t y) override { write("menu", x, y); }
    bool procFocusIme(Window::ImeState&) override { return keepsIme; }
    bool onDragOver(int32_t x, int32_t y, Platform::Ui::DropRecord&) override {
        write("dragOver", x, y);
        return true;
    }
    bool onDrop(int32_t x, int32_t y, Platform::Ui::DropRecord&) override {
        write("drop", x, y);
        return true;
    }
    void onDragLeave() override { write("dragLeave"); }
    void onPickColor(const Platform::Ui::Rgb* color) override {
        // A null colour is logged as a bare "pick", which keeps it apart from black, "pick 0,0,0".
        if (!color)
            write("pick");
        else
            write("pick", color->red, color->green, color->blue);
    }
    void onMouseHover() override { write("hover"); }

    std::string name;
    Window::Rect area;
    bool keepsIme = false;
    // Runs after a press handler wrote its line: the target may take the press, the focus or a key hold.
    std::function<void(Probe&, int32_t, int32_t)> onPress;

private:
    template <typename... Args> void write(const char* call, Args... args) {
        // The separator is a space before the first argument and a comma afterwards. A probe named
        // a logs "a.wheel 8,60,-120" for three arguments and "a.enter" for none.
        std::string line = name + "." + call;
        [[maybe_unused]] const char* separator = " ";
        ((line += separator + std::to_string(args), separator = ","), ...);
        log.push_back(line);
    }

    std::vector<std::string>& log;
};

} // namespace TestSupport
