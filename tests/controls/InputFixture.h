/*
 * Sets up everything a control needs to be tested without a real window: a style file in a
 * temporary folder, settings, a picture to draw into, and a mouse router with fake devices and a
 * fake window. A test sends input through the helpers, which build messages and pass them to the
 * router, and reads the result back as pixels of the picture. The members depend on one another in
 * the order they are declared.
 */
#pragma once

#include "PaneFixture.h"
#include "RouterDoubles.h"
#include "controls/WindowClient.h"
#include "controls/WindowResourceSet.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "media/TextFormat.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace TestSupport {

// A colour for every brush the input tests look at, and the folders the settings read.
inline bool writeInputStyle(const TempFolder& folder) {
    folder.writeFile("install/style.conf",
                     "[Font]\nControl=12\nEditControl=12\n[Color]\n"
                     "Background=000000\nButtonBody=0000ff\nButtonBodyHover=00ff00\n"
                     "ButtonBodyPress=00ffff\nButtonBodySelect=ff0000\n"
                     "ButtonBodyDisable=404040\nBorder=ffff00\nSliderCursor=ff00ff\n"
                     "Grouping=808080\nText=ffffff\nTextDisable=202020\nBorderFocus=ffffff\n"
                     "TextSelect=000080\n");
    folder.makeFolder("install/data");
    // Comes after the style file and the data folder exist, because from here on the install and
    // home folders lie inside the temporary folder.
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    // Returns a value only so that the fixture can call it from a member initializer, at the right
    // place between folder and settings.
    return true;
}

class InputPane : public Window::WindowClient {
public:
    InputPane() : WindowClient(u"Inputs", "Window.inputs", {0, 0, 1, 1, 4, true}, 0) {}
    void procPaint() override {}
    void recreateClient() override {}
};

// A pane of 240 by 40 with the router, the window picture, its brushes and the pane text formats; input goes
// in as router messages.
class InputFixture : public testing::Test {
protected:
    // The body runs after all members are built, so the pane already exists when updateRect is
    // called.
    InputFixture() {
        settings.system.screenWidth = 1920;
        settings.system.dragDistanceX = 4;
        settings.system.keyRepeatDelay = 400;
        settings.system.keyRepeatInterval = 30;
        pane.updateRect(false);
    }

    void setOption(const char* key, int32_t value) {
        settings.system.settings->getValue("Setting", key).text = std::to_string(value);
    }

    // Modifiers are read from devices at the moment of sending, so hold() has to come before the
    // message it should affect. The result is the router's; press, release, move and key drop it.
    bool send(MessageKind kind, int32_t x, int32_t y, uint32_t key = 0) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.key = key;
        message.modifiers = devices.modifiers();
        return router.handleMessage(&window, message);
    }
    void press(int32_t x, int32_t y = 20) { send(MessageKind::LButtonDown, x, y); }
    void release(int32_t x, int32_t y = 20) { send(MessageKind::LButtonUp, x, y); }
    void move(int32_t x, int32_t y = 20) { send(MessageKind::MouseMove, x, y); }
    void key(uint32_t code) { send(MessageKind::KeyDown, 0, 0, code); }
    void type(std::u16string_view text) {
        // Sends one message for each UTF-16 unit, so a character outside the basic plane arrives
        // as two messages, one per surrogate.
        for (char16_t unit : text) {
            Message message;
            message.kind = MessageKind::Char;
            message.text = std::u16string(1, unit);
            message.modifiers = devices.modifiers();
            router.handleMessage(&window, message);
        }
    }
    void wheel(int32_t delta, int32_t x = 100) {
        Message message;
        message.kind = MessageKind::MouseWheel;
        message.point = {x, 20};
        message.wheelDelta = delta;
        router.handleMessage(&window, message);
    }
    // A press and release without movement.
    void click(int32_t x = 100) {
        press(x);
        release(x);
    }
    // Changes only the state of the devices and sends no message; key() sends the key press
    // itself.
    void hold(uint32_t code, bool held) {
        if (held)
            devices.held[code] = true;
        else
            devices.held.erase(code);
    }

    Canvas::Color at(uint32_t x, uint32_t y) { return picture.surface().pixel(x, y); }

    // The comma expression makes the application first and then yields true, so this initializer
    // runs ahead of all the others.
    bool uiReady = (ensureUiApplication(), true); // the fonts that controls measure when they are made
    TempFolder folder;
    // Has to stay between folder, which it writes to, and settings, which are made once the
    // folders are known.
    bool styleWritten = writeInputStyle(folder);
    Setting::SettingService settings;
    Media::Direct2DService direct2d;
    Resource::TextFormatList formats;
    Media::WindowPicture picture{240, 40};
    // From here objects take references to earlier ones: root to picture, resources to root,
    // router to devices, window to router, service to several. Moving one up would hand it
    // something not yet built.
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    ManualTimers timers;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    PictureClientService service{window, root, resources, {0, 0, 240, 40}};
    InputPane pane;
};

} // namespace TestSupport
