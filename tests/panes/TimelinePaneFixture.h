/*
 * Sets up what a test of the timeline pane needs: a style file with known colours and sizes,
 * settings read from it, and a pane laid out in a 400 x 120 window. SetUp prepares the project and
 * the style, then a test calls makePane and drives the result with key or the inherited input
 * helpers. Results are read as an undo count, as the saved project's text, or as pixels compared
 * with rgb. The pane must go before the fixture beneath it, which TearDown sees to.
 */
#pragma once

#include "../controls/PaneFixture.h"
#include "../timeline/TimelineFixture.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "media/TextFormat.h"
#include "panes/EditComponent.h"
#include "panes/EditLayerObjectControl.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace TestSupport {

// With the range controls' colours, colours that tell the timeline's own brushes apart.
inline const char* const kTimelineColours = "Border=c0c0c0\n"
                                            "LayerHeader=404040\n"
                                            "LayerHover=506070\n"
                                            "FrameRangeOutside=000080\n"
                                            "FrameCursor=800000\n"
                                            "FrameCursorWide=008000\n"
                                            "Layer=102030\n"
                                            "LayerDisable=302010\n"
                                            "GuideLine=e0e000\n"
                                            "BorderSelect=ff80ff\n"
                                            "ObjectVideo=2080c0\n"
                                            "ObjectVideoSelect=c08020\n"
                                            "ObjectAudio=20c080\n"
                                            "ObjectAudioSelect=80c020\n"
                                            "ObjectVideoFilter=6040a0\n"
                                            "ObjectVideoFilterSelect=a06040\n"
                                            "ObjectAudioFilter=40a060\n"
                                            "ObjectAudioFilterSelect=a04060\n"
                                            "ObjectControl=808000\n"
                                            "ObjectControlSelect=008080\n"
                                            "ObjectHover=f0f0f0\n"
                                            "ObjectSection=ff4000\n"
                                            "PlayerCursor=00ff40\n"
                                            "LayerRange=406040\n"
                                            "LayerRangeFrame=60a060\n"
                                            "ClippingObject=a0a0ff\n"
                                            "ObjectWaveform=ff0000,0000ff\n";

// The object area follows from these: 400 − 60 − 10 is 330 wide and 120 − 20 − 10 is 90 high. At
// 20 a layer that is 4.5 layers, so the fifth is partly shown.
inline const char* const kTimelineLayout = "TimeGaugeHeight=20\n"
                                           "LayerHeaderWidth=60\n"
                                           "LayerHeight=20\n"
                                           "ScrollBarSize=10\n";

// The timeline pane of 400 x 120 at the window's corner, on the edit service of a new project, with the
// router, the window picture and its brushes. Laid out, the object area is 330 x 90 from (60, 20): 331
// frames at the zoom 10000 and 5 layers.
class TimelinePaneTest : public TimelineFixture, protected PictureWindow {
protected:
    TimelinePaneTest() : PictureWindow(400, 120) {}
    void SetUp() override {
        // The base goes first because writeStyle below uses the folder and settings that the
        // fixture provides.
        TimelineFixture::SetUp();
        ensureUiApplication();
        writeStyle(kTimelineLayout);
        // Has to match the window size given to PictureWindow in the constructor.
        service.laidOut = {0, 0, 400, 120};
    }
    void TearDown() override {
        // The pane is destroyed while the project and services it was built on still exist.
        pane.reset();
        TimelineFixture::TearDown();
    }

    // Writes the style file with the timeline's colours and this [Layout], and reads it again.
    void writeStyle(const std::string& layout) {
        // The sections are joined as plain text, so the colour lists must end in a line break, or
        // "[Layout]" would run on from the last colour.
        folder.writeFile("install/style.conf",
                         std::string("[Font]\nControl=12\nTimeGauge=10\nLayerObject=10\n[Color]\n") +
                             kRangeColours + kTimelineColours + "[Layout]\n" + layout);
        // Without this reset the assignment would build the new service while the old one is still
        // alive.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
    }

    // The fixture owns the pane; the reference holds until the next makePane or TearDown. A test
    // that changes the style should do so before this call, as the layout is worked out here.
    Component::EditComponent& makePane() {
        pane = std::make_unique<Component::EditComponent>(formats);
        pane->updateRect(false);
        pane->procMove();
        return *pane;
    }

    // Undone steps stay in the list, so they are taken off: 3 steps with 1 undone leave 2.
    size_t undoable() const { return undo->history->steps.size() - undo->history->undone; }

    // Two calls give equal strings when the saved projects are equal, which lets a test compare
    // the state before an edit with that after an undo.
    std::string text() {
        edit->project.saveProjectFile(folder.wide("state.zep2"));
        return folder.readFile("state.zep2");
    }

    // The held state changes before the message is built, so modifiers() is read with this key
    // already down or up. A kind other than KeyDown counts as a release.
    void key(MessageKind kind, uint32_t code) {
        if (kind == MessageKind::KeyDown)
            devices.held[code] = true;
        else
            devices.held.erase(code);
        Message message;
        message.kind = kind;
        message.key = code;
        message.modifiers = devices.modifiers();
        router.handleMessage(&window, message);
    }

    // Declared before the pane, which is built on it, so it is also destroyed after the pane.
    Resource::TextFormatList formats;
    std::unique_ptr<Component::EditComponent> pane;
};

// Takes the same RRGGBB order as the style file: 0xff8000 gives 1, 0.502 and 0, with full opacity.
inline Canvas::Color rgb(uint32_t value) {
    return {float((value >> 16) & 0xff) / 255.0f, float((value >> 8) & 0xff) / 255.0f,
            float(value & 0xff) / 255.0f, 1.0f};
}

} // namespace TestSupport
