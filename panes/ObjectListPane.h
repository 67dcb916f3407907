#pragma once

#include "controls/ButtonCheck.h"
#include "controls/LayoutControl.h"
#include "controls/ListItemControl.h"
#include "controls/TitleHeaderControl.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "media/TextFormat.h"
#include "platform/canvas/Text.h"
#include "timeline/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Window {
class BaseMenu;
class PopupMenu;
} // namespace Window

namespace Effect {
class EffectBase;
class EffectService;
} // namespace Effect

namespace Component {

// Which kinds of object the list shows; a value of 0 hides that kind.
struct ObjectListOptions {
    int32_t video = 1;   // first effect of video media (or video and audio)
    int32_t audio = 1;   // any other media
    int32_t control = 1; // control objects
    int32_t filter = 1;  // filter objects
    int32_t media = 1;   // input (media) objects
};

// Whether an object whose first effect is this one is listed under the options.
bool listedByOptions(const ObjectListOptions& options, const Effect::EffectBase& first);

// The name objects of the built-in effects whose rows get an icon of their own: the registry's, so that an
// effect of another source that bears the same text is not taken for them. Null when not registered.
struct BuiltinEffectNames {
    static BuiltinEffectNames fromRegistry();
    bool operator==(const BuiltinEffectNames&) const = default;

    const char16_t* movie = nullptr;
    const char16_t* scene = nullptr;
    const char16_t* text = nullptr;
    const char16_t* camera = nullptr;
    const char16_t* group = nullptr;
    const char16_t* groupAudio = nullptr;
};

// The icon of an object's row, from its first effect.
Window::BitmapSlot objectRowIcon(const Edit::Object& object, const BuiltinEffectNames& names);

// A display name laid out in the rows' format: trimmed to its room and shaped once, since the same few
// names come back on every refresh.
struct ObjectRowName {
    std::u16string shown; // trimmed with the sign when the name does not fit
    int32_t height = 0;   // the line's height, rounded up
    Canvas::ShapedText shaped;
};

class ObjectListComponent;

// One row of the object list: icon, name, a lock button and a visibility (or filter enable) button.
// UI thread only.
class ObjectButtonControl : public Control::ButtonControl, public Control::ListItemBase {
public:
    ObjectButtonControl(ObjectListComponent& pane, Control::ListItemControl& list, Edit::ObjectHandle object);
    ~ObjectButtonControl() override;

    // A new object takes its icon, tooltip and lock button from its first effect; the button states follow
    // the effect every time. With rechoose the icon is chosen again for the same object too.
    void setObject(const Edit::ObjectHandle& object, bool rechoose = false);
    const Edit::ObjectHandle& object() const { return object_; }
    Window::BitmapSlot icon() const { return icon_; }
    Window::BrushSlot bodyBrush() const;
    // The name as the last paint showed it, trimmed with the sign when it did not fit.
    std::u16string shownName() const;

    Control::CheckBitmapButtonControl& lockButton() { return *lock_; }
    Control::CheckButtonControl& visibleButton() { return *visible_; }

    void onKeyRelease() override;
    void onCaptureLost() override;
    void onContextMenu(int32_t x, int32_t y) override;
    void onMouseHover() override;
    void procPaint() override;
    void procMove() override;

private:
    void press();
    void drawName(int32_t width, int32_t height);

    ObjectListComponent& pane_;
    Edit::ObjectHandle object_;
    Window::BitmapSlot icon_ = Window::BitmapSlot::Gear;
    Window::ControlHost host_;
    std::unique_ptr<Control::LayoutControl> strip_;
    std::unique_ptr<Control::CheckBitmapButtonControl> lock_;
    std::unique_ptr<Control::CheckButtonControl> visible_;
    // The shaped name, kept while the name and width stay.
    std::shared_ptr<const ObjectRowName> name_;
    std::u16string layoutName_;
    int32_t layoutWidth_ = -1;
};

// The dockable pane "オブジェクトリスト": for the current scene, one row per layer holding an object under
// the cursor frame, filtered by kind. One instance, made by start-up and held by instance(). UI thread only.
class ObjectListComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    ObjectListComponent();
    ~ObjectListComponent() override;

    static std::unique_ptr<ObjectListComponent>& instance();

    // The objects under the cursor that the options let through, in layer order.
    void collectObjects();
    // Collects again and gives the rows their objects, reusing them while their number stays.
    void rebuild();

    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void setShow(bool show) override;
    void recreateClient() override;
    // The pane's menu: clipboard and group commands for the selection, then the window items.
    void showContextMenu();
    // The "オプション" submenu.
    void appendOptionsMenu(Window::BaseMenu& menu);

    const std::vector<Edit::ObjectHandle>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<ObjectButtonControl>>& rows() const { return rows_; }
    Control::ListItemControl& list() { return *list_; }
    const BuiltinEffectNames& builtinNames() const { return names_; }
    // The rows' "Control" format, shared so that a row costs no format of its own.
    Resource::TextFormat& nameFormat() { return nameFormat_; }
    // The name trimmed to maxWidth and shaped, from the rows' shared store.
    std::shared_ptr<const ObjectRowName> rowName(const std::u16string& name, int32_t maxWidth);

    ObjectListOptions options;

private:
    void registerListeners();
    // Whether the built-in names differ from those the rows were given.
    bool refreshBuiltinNames();
    void makeRows();
    void fillMenu(Window::PopupMenu& menu);

    System::Config group_{"Window.object.list"};
    System::Config::Int videoParameter_{group_, "DisplayVideoObject", &options.video, 1};
    System::Config::Int audioParameter_{group_, "DisplayAudioObject", &options.audio, 1};
    System::Config::Int controlParameter_{group_, "DisplayControlObject", &options.control, 1};
    System::Config::Int filterParameter_{group_, "DisplayFilterObject", &options.filter, 1};
    System::Config::Int mediaParameter_{group_, "DisplayMediaObject", &options.media, 1};
    std::shared_ptr<System::IniFile> document_;
    std::optional<System::Config::Binding> binding_;
    std::vector<Edit::ObjectHandle> objects_;
    // Per layer, where the last collection found its object: only a guess, checked before use.
    std::vector<uint32_t> layerHints_;
    BuiltinEffectNames names_;
    // The registry the names came from: one registry keeps its names for its life.
    const Effect::EffectService* namesRegistry_ = nullptr;
    bool namesStale_ = true;
    Resource::TextFormat nameFormat_;
    std::map<std::pair<int32_t, std::u16string>, std::shared_ptr<const ObjectRowName>> rowNames_;
    Window::ControlHost host_;
    std::unique_ptr<Control::TitleHeaderControl> title_;
    std::unique_ptr<Control::ListItemControl> list_;
    std::vector<std::unique_ptr<ObjectButtonControl>> rows_;
};

} // namespace Component
