#pragma once

#include "controls/ButtonText.h"
#include "controls/WindowRenderTarget.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Control {
class RectControl;
class ScrollBarControl;
class ZoomGaugeControl;
} // namespace Control

namespace Edit {
class EditService;
}

namespace Window {
class BaseMenu;
}

namespace Component {

class EditLayerHeaderControl;
class EditLayerObjectControl;
class TimeGaugeControl;

// The timeline's display switches: the settings file's "Edit" group, beside the edit service's own keys.
// UI thread only.
class EditDisplayOptions {
public:
    // Loaded from the settings document now, stored when this goes.
    EditDisplayOptions();
    EditDisplayOptions(const EditDisplayOptions&) = delete;
    EditDisplayOptions& operator=(const EditDisplayOptions&) = delete;

    int32_t displayLayerRange = 1;
    int32_t tempoGrid = 0;
    int32_t showMoveObjectTime = 1;
    int32_t layerWheelMode = 0;
    int32_t displayObjectNameFromHead = 0;
    int32_t displayWaveform = 1;
    int32_t hideObjectNameWaveform = 0;
    int32_t displayAbsoluteWaveform = 0;
    int32_t displayScrollBarUp = 0;
    int32_t separateVideoAudio = 0;

private:
    using Int = System::Config::Int;

    System::Config group{"Edit"};
    Int displayLayerRangeParameter{group, "DisplayLayerRange", &displayLayerRange, 1};
    Int tempoGridParameter{group, "TempoGrid", &tempoGrid, 0};
    Int showMoveObjectTimeParameter{group, "ShowMoveObjectTime", &showMoveObjectTime, 1};
    Int layerWheelModeParameter{group, "LayerWheelMode", &layerWheelMode, 0};
    Int displayObjectNameFromHeadParameter{group, "DisplayObjectNameFromHead", &displayObjectNameFromHead, 0};
    Int displayWaveformParameter{group, "DisplayWaveform", &displayWaveform, 1};
    Int hideObjectNameWaveformParameter{group, "HideObjectNameWaveform", &hideObjectNameWaveform, 0};
    Int displayAbsoluteWaveformParameter{group, "DisplayAbsoluteWaveform", &displayAbsoluteWaveform, 0};
    Int displayScrollBarUpParameter{group, "displayScrollBarUp", &displayScrollBarUp, 0};
    Int separateVideoAudioParameter{group, "SeparateVideoAudio", &separateVideoAudio, 0};
    std::shared_ptr<System::IniFile> document;
    std::optional<System::Config::Binding> binding;
};

// The tempo grid of a scene as its dialog edits it.
struct TempoGridValues {
    float beatsPerMinute = 120.0f; // 1 to 1000
    int32_t beatsPerBar = 4;       // 0 to 100
    float offsetSeconds = 0.0f;    // of beat 0, -3600 to 3600
};

// The tempo grid dialog; the dialog framework provides it (System::Provider). UI thread only.
class TempoGridDialog {
public:
    virtual ~TempoGridDialog() = default;
    // Shows the values for editing; true when the user confirmed them.
    virtual bool editTempoGrid(TempoGridValues& values) = 0;
};

// The dockable pane that shows the layers of the current scene along a time axis: it owns the scene
// button, the time gauge, the layer headers, the object area, the zoom gauge and the two scroll bars,
// maps frames to pixels for them, scrolls, zooms and keeps the cursor frame in view. There is one, made
// by start-up and held by instance(). UI thread only.
class EditComponent : public Event::EventInstance, public Window::WindowClientRenderTarget {
public:
    // The button over the current scene's name: a click lists the scenes to switch to, the right button
    // the scene commands, and its tooltip describes the scene.
    class SceneButtonControl : public Control::TextButtonControl {
    public:
        SceneButtonControl(EditComponent& pane, Window::ControlHost& host, Resource::TextFormatList& formats);

        void onRButtonDown(int32_t x, int32_t y) override;
        void onMouseHover() override;

    private:
        void showSceneMenu();

        EditComponent& pane_;
    };

    // The style file's [Layout] sizes, each above 0.
    struct LayoutSizes {
        int32_t timeGaugeHeight;
        int32_t layerHeaderWidth;
        int32_t layerHeight;
    };

    // Fails with the settings file's error when a layout size is missing, not a number or not above 0.
    explicit EditComponent(Resource::TextFormatList& formats = Control::paneFormats());
    ~EditComponent() override;

    // The pane while start-up's instance lives.
    static std::unique_ptr<EditComponent>& instance();

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    // Replaces the instance with a new one, shown, from the UI loop; fails when there is no instance.
    void recreateClient() override;

    // The display switches and the "オプション" submenu.
    void appendOptionsMenu(Window::BaseMenu& menu);
    // Opens the tempo dialog on the current scene's values and applies what it confirms.
    void editTempoGrid();

    bool updateVerticalScroll(int32_t topLayer, bool force);
    bool updateHorizontalScroll(int32_t firstFrame, bool force);
    void applySceneZoom(const Edit::FrameZoom& zoom);
    // A new zoom that keeps `frame` at the same x.
    void setZoomAt(const Edit::FrameZoom& zoom, int32_t frame);
    void scrollTo(int32_t layer, int32_t frame, int32_t cursorFrame);
    // Moves the cursor to the frame at x from the object area's left edge, turning the page when x lies
    // outside the area.
    void setCursorFrameAt(int32_t x);
    void setFrameSelection(int32_t frame);
    // After an edit; `layer` names the only row to repaint, -1 all.
    void refreshView(int32_t layer);
    // A layer's header and its row of bars in one draw; what other panes and the headers ask for when
    // only that layer's look changed.
    void repaintLayer(int32_t layer);
    // Clears the frame-range selection when there is one.
    void clearFrameSelection();

    // Frame and pixel of the object area, in 64 bits.
    int64_t frameAt(int64_t x) const;
    int64_t xOf(int64_t frame) const;

    Edit::Scene& scene() const;
    Edit::EditService& editService() const { return *edit_; }

    EditDisplayOptions options;
    const LayoutSizes sizes;

    // Where the row texts start below a row's top: in the layer headers, and in the object bars under
    // their 6-pixel band; from the line height of the "LayerObject" text format.
    const int32_t headerTextOffset;
    const int32_t objectTextOffset;

    // Scroll state.
    int32_t visibleLayerCount = 0;
    int32_t visibleFrameCount = 0;
    int32_t layerMaximum = 0;
    int32_t frameMaximum = 0;
    int32_t paintedCursorFrame = -1;

    SceneButtonControl& sceneButton() const { return *sceneButton_; }
    TimeGaugeControl& timeGauge() const { return *timeGauge_; }
    EditLayerHeaderControl& layerHeaders() const;
    EditLayerObjectControl& objectArea() const;
    Control::ZoomGaugeControl& zoomGauge() const { return *zoomGauge_; }
    Control::ScrollBarControl& verticalScrollBar() const { return *verticalBar_; }
    Control::ScrollBarControl& horizontalScrollBar() const { return *horizontalBar_; }

private:
    void createControls(Resource::TextFormatList& formats);
    void placeControls();
    void registerListeners();
    void onCursorFrameChanged(int32_t frame);
    void onSceneChanged();
    void onPlaybackFrame(int32_t frame);
    // In one draw: the vertical bar and the layer headers, the horizontal bar and the time gauge, as
    // asked, and the object area.
    void repaint(bool vertical, bool horizontal);
    bool shiftDown() const;

    Resource::TextFormatList& formats_;
    Edit::EditService* edit_;
    std::unique_ptr<Control::RectControl> corner_;
    std::unique_ptr<SceneButtonControl> sceneButton_;
    std::unique_ptr<TimeGaugeControl> timeGauge_;
    std::unique_ptr<EditLayerHeaderControl> layerHeaders_;
    std::unique_ptr<EditLayerObjectControl> objectArea_;
    std::unique_ptr<Control::ZoomGaugeControl> zoomGauge_;
    std::unique_ptr<Control::ScrollBarControl> verticalBar_;
    std::unique_ptr<Control::ScrollBarControl> horizontalBar_;
};

} // namespace Component
