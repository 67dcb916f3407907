#pragma once

#include "controls/WindowMenu.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Window {
class WindowClient;
}

namespace Menu {

// The settings that the display menu's check items switch.
enum class DisplaySwitch {
    TempoGrid,             // "Edit" (the timeline's options), "TempoGrid"
    GridXY,                // "Render.video", "GridXY"
    CameraGrid,            // "Render.video", "CameraGrid"
    DisplayWaveform,       // "Edit", "DisplayWaveform"
    CameraFreeView,        // "Render.video", "CameraFreeView"
    VisibleClippingObject, // "Render.video", "VisibleClippingObject"
    VisibleLevelMeter,     // "Player", "VisibleLevelMeter"
};

// The timeline and preview panes as the display menu reaches them; start-up wiring provides it
// (System::Provider) once the panes exist. Without it the zooms stay and the timeline's switches read off.
// UI thread only.
class PaneViews {
public:
    virtual ~PaneViews() = default;

    // TempoGrid or DisplayWaveform, from the timeline's live options.
    virtual bool timelineSwitch(DisplaySwitch which) = 0;
    // Stores the option and repaints the timeline.
    virtual void setTimelineSwitch(DisplaySwitch which, bool on) = 0;
    // One step along the timeline zoom table, keeping the cursor frame where it is on screen.
    virtual void stepTimelineZoom(int32_t step) = 0;
    // "DisplayZoom" of "Window.preview": percent, 0 fitting the window.
    virtual int32_t previewZoom() = 0;
    // The zoom at which the frame fits the preview.
    virtual int32_t previewFitZoom() = 0;
    // Stores "DisplayZoom" and repaints the video surface at once.
    virtual void setPreviewZoom(int32_t zoom) = 0;
    // The preview lays itself out again and repaints, after the level meter was switched.
    virtual void relayoutPreview() = 0;
};

// What the display menu's items reach: the panes of the window service, the zooms, the switches and the
// player. UI thread only.
class DisplayCommands {
public:
    virtual ~DisplayCommands() = default;

    // The registered panes in the window service's order.
    virtual std::vector<Window::WindowClient*> panes() = 0;
    // Hides a shown pane; docks a hidden one back into its place (its group, else its area) and shows it.
    virtual void togglePane(Window::WindowClient& pane) = 0;
    // "PreviewZoom" of system.conf's [Config]; empty when missing.
    virtual std::string previewZoomList() = 0;
    virtual int32_t previewZoom() = 0;
    virtual int32_t previewFitZoom() = 0;
    virtual void setPreviewZoom(int32_t zoom) = 0;
    virtual void stepTimelineZoom(int32_t step) = 0;
    virtual bool displaySwitch(DisplaySwitch which) = 0;
    // Logs, stores and repaints what shows the setting.
    virtual void setDisplaySwitch(DisplaySwitch which, bool on) = 0;
    // The current scene's playing flag.
    virtual bool playing() = 0;
    // From the cursor; with afterFill once the playback buffer is full.
    virtual void play(bool afterFill) = 0;
    virtual void stop(bool returnToStart) = 0;
};

// The commands through the living services; one that is missing does nothing.
std::unique_ptr<DisplayCommands> serviceDisplayCommands();

// The zooms a "PreviewZoom" text lists, in its order: an empty or negative piece adds nothing, a piece
// that is no integer adds nothing and warns once, others are held to 10..4000 (0 stays: fit).
std::vector<int32_t> previewZoomEntries(const std::string& text);
// The preview zoom one step in (factor 1.1) or out (0.9) from `current`, 0 meaning the fit zoom; in single
// precision, rounded half away from zero and held to 10..4000.
int32_t steppedPreviewZoom(int32_t current, int32_t fitZoom, bool zoomIn);

// Fills "表示": the panes, the explorer panes' submenu, the preview and timeline zooms, the display
// switches and the preview playback. Every item is a shortcut "表示:<text>". UI thread only.
class DisplayMenu final : public Window::MenuBase {
public:
    static constexpr int32_t MinZoom = 10;
    static constexpr int32_t MaxZoom = 4000;

    DisplayMenu(Window::WindowMenu& menu, DisplayCommands& commands) : MenuBase(menu), commands(commands) {}

    void build() override;

private:
    Window::MenuItem add(Window::BaseMenu& parent, const std::u16string& text, uint32_t key,
                         std::function<void()> action);
    void addPanes();
    void addPane(Window::BaseMenu& parent, Window::WindowClient& pane, bool renamed);
    void addZooms();
    void addSwitches();
    void addPlayback();

    DisplayCommands& commands;
};

} // namespace Menu
