/*
 * Fills the display menu with items that call a DisplayCommands, and implements that interface on
 * the running services. The handlers keep the commands by reference and ask for panes, zooms and
 * states at the moment of use, so the commands object must outlive the menu.
 * ServiceDisplayCommands sends four of the switches through edit commands, the level meter through
 * the player and the settings document, and the other two to the timeline. Two free functions
 * parse the list of preview zooms and compute one zoom step.
 */
#include "shell/DisplayMenu.h"

#include "controls/WindowClient.h"
#include "core/Log.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "render/MoviePlayer.h"
#include "render/PlaybackSources.h"
#include "shell/FileMenu.h"
#include "shell/FloatingMenu.h"
#include "shell/WindowService.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Menu {

namespace {

// Virtual-key codes of the default keys.
constexpr uint32_t KeySpace = 0x20, KeyAdd = 0x6B, KeySubtract = 0x6D, KeyOem5 = 0xDC, KeyOem7 = 0xDE;

// Compared as a prefix, so a longer section such as "Window.explorer2" counts as an explorer too.
constexpr std::string_view ExplorerSection = "Window.explorer";

bool isExplorer(const Window::WindowClient& pane) {
    const char* section = pane.section();
    return section && std::string_view(section).substr(0, ExplorerSection.size()) == ExplorerSection;
}

// Strips spaces and tabs from both ends; text made of nothing else becomes empty.
std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A sign at most, then decimal digits only.
bool isInteger(const std::string& text) {
    // front() needs a character, so callers must drop empty text first. A sign with nothing after
    // it is refused by the size check below.
    const size_t digits = text.front() == '-' || text.front() == '+' ? 1 : 0;
    return digits < text.size() &&
           std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 0 stands for fitting the window and gets a name, others their number: 150 becomes "150%".
// Widening char by char works because the text is plain ASCII.
std::u16string zoomTitle(int32_t zoom) {
    if (zoom == 0)
        return u"WindowSize";
    const std::string text = std::to_string(zoom) + "%";
    return std::u16string(text.begin(), text.end());
}

struct SwitchItem {
    const char16_t* text;
    DisplaySwitch which;
};

// The items appear in the menu in the order of this table.
constexpr SwitchItem SwitchItems[] = {
    {u"グリッド(BPM)の表示", DisplaySwitch::TempoGrid},
    {u"グリッド(XY軸)の表示", DisplaySwitch::GridXY},
    {u"グリッド(カメラ制御)の表示", DisplaySwitch::CameraGrid},
    {u"音声波形の表示", DisplaySwitch::DisplayWaveform},
    {u"編集視点(カメラ制御)表示", DisplaySwitch::CameraFreeView},
    {u"クリッピングオブジェクトの視覚化", DisplaySwitch::VisibleClippingObject},
    {u"音量レベルメーターの表示", DisplaySwitch::VisibleLevelMeter},
};

// Empty for the switches that no edit command sets; the callers then go on to the level meter and
// the timeline.
std::optional<Edit::ViewSwitches::Switch> viewSwitchOf(DisplaySwitch which) {
    using Switch = Edit::ViewSwitches::Switch;
    switch (which) {
    case DisplaySwitch::GridXY:
        return Switch::GridXY;
    case DisplaySwitch::CameraGrid:
        return Switch::CameraGrid;
    case DisplaySwitch::CameraFreeView:
        return Switch::CameraFreeView;
    case DisplaySwitch::VisibleClippingObject:
        return Switch::VisibleClippingObject;
    default:
        return std::nullopt;
    }
}

void setViewSwitch(Edit::ViewSwitches::Switch which, bool on) {
    using Switch = Edit::ViewSwitches::Switch;
    switch (which) {
    case Switch::GridXY:
        return Edit::EditCommand::setGridXY(on);
    case Switch::CameraGrid:
        return Edit::EditCommand::setCameraGrid(on);
    case Switch::CameraFreeView:
        return Edit::EditCommand::setCameraFreeView(on);
    case Switch::VisibleClippingObject:
        return Edit::EditCommand::setVisibleClippingObjectView(on);
    }
}

System::IniFile::VALUE* levelMeterValue() {
    const auto document = Setting::getSettingDocument();
    return document ? &document->getValue("Player", "VisibleLevelMeter") : nullptr;
}

// Looks its services up at each call and keeps no pointer to them. A missing one gives a neutral
// answer: no panes, switches off, zoom 0.
class ServiceDisplayCommands final : public DisplayCommands {
public:
    std::vector<Window::WindowClient*> panes() override {
        auto* window = Window::WindowService::instance();
        return window ? window->dock().clients() : std::vector<Window::WindowClient*>();
    }
    void togglePane(Window::WindowClient& pane) override {
        if (auto* window = Window::WindowService::instance())
            Window::PaneMenu::toggleShown(window->dock(), pane);
    }
    std::string previewZoomList() override {
        auto* settings = Setting::SettingService::instance();
        return settings ? settings->system.config.getValue("PreviewZoom").text : std::string();
    }
    int32_t previewZoom() override {
        auto* views = System::findService<PaneViews>();
        return views ? views->previewZoom() : 0;
    }
    int32_t previewFitZoom() override {
        auto* views = System::findService<PaneViews>();
        // Not 0, because a step from the fit zoom multiplies this value: 100 leads to 110, while 0
        // would end at the minimum.
        return views ? views->previewFitZoom() : 100;
    }
    void setPreviewZoom(int32_t zoom) override {
        if (auto* views = System::findService<PaneViews>())
            views->setPreviewZoom(zoom);
    }
    void stepTimelineZoom(int32_t step) override {
        if (auto* views = System::findService<PaneViews>())
            views->stepTimelineZoom(step);
    }
    bool displaySwitch(DisplaySwitch which) override {
        if (const auto view = viewSwitchOf(which)) {
            auto* switches = System::findService<Edit::ViewSwitches>();
            return switches && switches->viewSwitch(*view);
        }
        // The running player knows the live state. Without it the stored value decides, with 1 as
        // the fallback for text that gives no number; without a document the meter reads as off.
        if (which == DisplaySwitch::VisibleLevelMeter) {
            if (auto* player = System::findService<Render::PlayerPieces>())
                return player->visibleLevelMeter();
            const System::IniFile::VALUE* value = levelMeterValue();
            return value && value->toIntOr(1) != 0;
        }
        auto* views = System::findService<PaneViews>();
        return views && views->timelineSwitch(which);
    }
    void setDisplaySwitch(DisplaySwitch which, bool on) override {
        if (const auto view = viewSwitchOf(which))
            return setViewSwitch(*view, on);
        if (which == DisplaySwitch::VisibleLevelMeter)
            return setLevelMeter(on);
        // The two kinds handled above have returned, so what is left here is the tempo grid or the
        // waveform.
        if (which == DisplaySwitch::TempoGrid)
            System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", int(on));
        else
            System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d", int(on));
        if (auto* views = System::findService<PaneViews>())
            views->setTimelineSwitch(which, on);
    }
    bool playing() override {
        // False as well while there is no edit service or no current scene.
        auto* edit = Edit::EditService::instance();
        return edit && edit->currentScene() && edit->currentScene()->playing;
    }
    void play(bool afterFill) override {
        if (auto* player = System::findService<Render::MoviePlayer>())
            player->play(afterFill);
    }
    void stop(bool returnToStart) override {
        if (auto* player = System::findService<Render::MoviePlayer>())
            player->stop(returnToStart);
    }

private:
    static void setLevelMeter(bool on) {
        System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d",
                          int(on));
        // The player measures for the meter and stores the switch; the preview reads it from the document.
        if (auto* player = System::findService<Render::PlayerPieces>())
            player->setVisibleLevelMeter(on);
        if (System::IniFile::VALUE* value = levelMeterValue())
            value->text = on ? "1" : "0";
        // Comes last, since the new layout depends on the value written just above.
        if (auto* views = System::findService<PaneViews>())
            views->relayoutPreview();
    }
};

} // namespace

std::unique_ptr<DisplayCommands> serviceDisplayCommands() {
    return std::make_unique<ServiceDisplayCommands>();
}

// "0, 50,,abc,-5,9000" gives 0, 50 and 4000: the empty piece and -5 drop out silently, abc drops
// out with a warning, and 9000 is held to the maximum.
std::vector<int32_t> previewZoomEntries(const std::string& text) {
    std::vector<int32_t> zooms;
    size_t start = 0;
    // With <= a start equal to the size still makes a pass, on an empty piece, which covers empty
    // text and a trailing comma. The last piece sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string piece = trimmed(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
        if (piece.empty())
            continue;
        // The strict check goes first, so a piece such as "50%" is refused however parseInt would
        // treat it.
        const std::optional<int32_t> zoom = isInteger(piece) ? System::Number::parseInt(piece) : std::nullopt;
        if (!zoom) {
            System::Log::warn("Menu::DisplayMenu::build", "PreviewZoom entry is no integer: %s",
                              piece.c_str());
            continue;
        }
        if (*zoom < 0)
            continue;
        // 0 bypasses the clamp, which would otherwise turn the fit entry into 10.
        zooms.push_back(*zoom == 0 ? 0 : std::clamp(*zoom, DisplayMenu::MinZoom, DisplayMenu::MaxZoom));
    }
    return zooms;
}

// With current 0 and a fit zoom of 37, a step in gives 40.7 and so 41. Steps don't undo each
// other: 100 goes in to 110, and from there out to 99. At 4000 a step in stays at 4000.
int32_t steppedPreviewZoom(int32_t current, int32_t fitZoom, bool zoomIn) {
    const int32_t from = current == 0 ? fitZoom : current;
    const float scaled = static_cast<float>(from) * (zoomIn ? 1.1f : 0.9f);
    const long rounded = std::lround(scaled);
    return static_cast<int32_t>(std::clamp<long>(rounded, DisplayMenu::MinZoom, DisplayMenu::MaxZoom));
}

// The item goes into the given parent, but its shortcut is set on the window's menu, for submenu
// items too. Callers without a default key pass 0.
Window::MenuItem DisplayMenu::add(Window::BaseMenu& parent, const std::u16string& text, uint32_t key,
                                  std::function<void()> action) {
    const Window::MenuItem item = parent.insertItem(text, std::move(action));
    menu.setShortcut(item, key);
    return item;
}

// The calls run in the order in which the groups appear in the menu.
void DisplayMenu::build() {
    addPanes();
    menu.insertSeparator();
    addZooms();
    menu.insertSeparator();
    addSwitches();
    menu.insertSeparator();
    addPlayback();
}

void DisplayMenu::addPanes() {
    // One list serves both passes, so plain panes come first and explorers are gathered in their
    // submenu, each in the service's order. These pointers are used during the build and not kept
    // by the handlers.
    const std::vector<Window::WindowClient*> panes = commands.panes();
    for (Window::WindowClient* pane : panes) {
        if (!isExplorer(*pane))
            addPane(menu, *pane, false);
    }
    Window::BaseMenu explorers(menu, u"メディアエクスプローラー");
    for (Window::WindowClient* pane : panes) {
        if (isExplorer(*pane))
            addPane(explorers, *pane, true);
    }
}

// The item finds its pane by section at each use: a pane made anew (docked or detached) is another object.
void DisplayMenu::addPane(Window::BaseMenu& parent, Window::WindowClient& pane, bool renamed) {
    // Capturing c by reference binds the handlers to the commands object, not to this local name,
    // so they stay valid after the function returns.
    DisplayCommands& c = commands;
    // A copy, because the pane may be gone when the item is used. A pane without a section is kept
    // as empty text, and find skips panes whose section is null.
    const std::string section = pane.section() ? pane.section() : "";
    auto find = [&c, section]() -> Window::WindowClient* {
        for (Window::WindowClient* each : c.panes()) {
            // Compares the characters, not the pointers. If two panes share a section, the first
            // in the list is taken.
            if (each->section() && section == each->section())
                return each;
        }
        return nullptr;
    };
    const Window::MenuItem item = add(parent, escapeAccessKeys(pane.getTitle()), 0, [&c, find] {
        if (Window::WindowClient* found = find())
            c.togglePane(*found);
    });
    // An item whose pane can't be found reads as unchecked, and clicking it does nothing.
    menu.addCheckHandler(item, [find] {
        const Window::WindowClient* found = find();
        return found && !found->hidden() ? 1 : 0;
    });
    if (!renamed)
        return;
    // An explorer's title can change after the build, so the label is read anew. The title
    // captured here is the fallback while no pane has the section.
    menu.addLabelHandler(item, [find, title = escapeAccessKeys(pane.getTitle())] {
        Window::WindowClient* found = find();
        return found ? escapeAccessKeys(found->getTitle()) : title;
    });
}

void DisplayMenu::addZooms() {
    DisplayCommands& c = commands;
    {
        Window::BaseMenu preview(menu, u"プレビュー編集の拡大表示");
        for (const int32_t zoom : previewZoomEntries(c.previewZoomList()))
            add(preview, zoomTitle(zoom), 0, [&c, zoom] { c.setPreviewZoom(zoom); });
        preview.insertSeparator();
        // Both zooms are read at the click, so repeated use steps on from the zoom then in force.
        add(preview, u"ズームイン", KeyAdd,
            [&c] { c.setPreviewZoom(steppedPreviewZoom(c.previewZoom(), c.previewFitZoom(), true)); });
        add(preview, u"ズームアウト", KeySubtract,
            [&c] { c.setPreviewZoom(steppedPreviewZoom(c.previewZoom(), c.previewFitZoom(), false)); });
    }
    Window::BaseMenu timeline(menu, u"レイヤー編集の拡大表示");
    add(timeline, u"ズームイン(レイヤー)", KeyOem7, [&c] { c.stepTimelineZoom(1); });
    add(timeline, u"ズームアウト(レイヤー)", KeyOem5, [&c] { c.stepTimelineZoom(-1); });
}

void DisplayMenu::addSwitches() {
    DisplayCommands& c = commands;
    for (const SwitchItem& entry : SwitchItems) {
        const DisplaySwitch which = entry.which;
        // The action switches to the opposite of the state read at the click, so a change made
        // elsewhere can't leave item and setting out of step.
        const Window::MenuItem item =
            add(menu, entry.text, 0, [&c, which] { c.setDisplaySwitch(which, !c.displaySwitch(which)); });
        menu.addCheckHandler(item, [&c, which] { return c.displaySwitch(which) ? 1 : 0; });
    }
}

void DisplayMenu::addPlayback() {
    DisplayCommands& c = commands;
    Window::BaseMenu playback(menu, u"プレビュー再生");
    // Each plays from the cursor, or stops a playback that runs.
    auto toggle = [&c](bool afterFill, bool returnToStart) {
        // Returns the handler with both flags copied into it; whether it plays or stops is decided
        // at each use.
        return [&c, afterFill, returnToStart] {
            if (c.playing())
                c.stop(returnToStart);
            else
                c.play(afterFill);
        };
    };
    // The three items differ in their flags: the first returns to the start when it stops, the
    // second, on the space key, stops without that, and the third waits for a full buffer before
    // playing and returns to the start.
    add(playback, u"プレビュー再生・停止", 0, toggle(false, true));
    add(playback, u"プレビュー再生・一時停止", KeySpace, toggle(false, false));
    add(playback, u"再生バッファの最大まで取得して再生", 0, toggle(true, true));
}

} // namespace Menu
