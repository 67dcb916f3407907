// Commands of the driven editor that act as a user on the panes: the pointer moved and pressed over a
// pane, keys, menu commands by name, popup choices and dialog answers; and what the tests read back.
#include "DrivenCommands.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "panes/AnchorControl.h"
#include "panes/EditComponent.h"
#include "panes/EditLayerObjectControl.h"
#include "panes/EffectBlock.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewPane.h"
#include "panes/SettingComponent.h"
#include "panes/TimeGaugeControl.h"
#include "panes/ValueRows.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TopWindow.h"
#include "platform/ui/TrustDialog.h"
#include "plugin/ModuleService.h"
#include "render/RenderVideoWorker.h"
#include "shell/ShortcutService.h"
#include "shell/WindowService.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

int number(const std::vector<std::string>& list, size_t index) {
    return index < list.size() ? std::atoi(list[index].c_str()) : 0;
}

std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : type.name();
}

Edit::EditService& edit() {
    return *Edit::EditService::instance();
}

Component::PreviewEditComponent& preview() {
    for (Window::WindowClient* client : Window::WindowService::instance()->dock().clients()) {
        if (auto* pane = dynamic_cast<Component::PreviewEditComponent*>(client))
            return *pane;
    }
    throw std::runtime_error("no preview pane");
}

// The text field of the first text row of the object setting pane's n-th block.
Window::WindowMouse& settingText(size_t block) {
    for (const auto& row : Component::SettingComponent::instance()->effectSettings().at(block)->rows()) {
        if (auto* text = dynamic_cast<Component::EffectItemTextControl*>(row.get()))
            return text->editor();
    }
    throw std::runtime_error("no text row in block " + std::to_string(block));
}

// A pane's part by name: timeline-area, time-gauge, preview-surface, zoom-button, setting-block-<n> (the
// object setting pane's n-th block), setting-text-<n> (the text field of that block's first text row).
Window::WindowMouse& target(const std::string& name) {
    if (name == "timeline-area")
        return Component::EditComponent::instance()->objectArea();
    if (name == "time-gauge")
        return Component::EditComponent::instance()->timeGauge();
    if (name.starts_with("setting-text-"))
        return settingText(std::stoul(name.substr(13)));
    if (name == "preview-surface")
        return preview().view().surface();
    if (name == "zoom-button")
        return preview().playerBar().zoomButton();
    if (name.starts_with("setting-block-"))
        return *Component::SettingComponent::instance()->effectSettings().at(std::stoul(name.substr(14)));
    throw std::runtime_error("no target " + name);
}

Effect::EffectItemNumber* numberItem(Effect::EffectBase& effect, const std::u16string& name) {
    for (Effect::EffectItem* item : std::as_const(effect).items()) {
        if (item->name() == name)
            return dynamic_cast<Effect::EffectItemNumber*>(item);
    }
    return nullptr;
}

// "pane-object <input> <layer> <start> <end> [section <offset>] [clipping]": the object, focused as a click
// on its bar focuses it; with a section point its output's X moves from 0 to 200 through 100, so that its
// section anchors show.
void paneObject(const std::string& arguments) {
    const std::vector<std::string> list = words(arguments);
    Edit::ObjectHandle object;
    {
        Edit::UpdateSection scope = edit().beginUpdate();
        scope.layoutObjects = scope.notifyObject = true;
        Edit::Scene& scene = *edit().currentScene();
        object = Edit::LayerObjectManager::createObject(scene, System::toWideString(list.at(0)),
                                                        number(list, 1), number(list, 2), number(list, 3));
        for (size_t index = 4; index < list.size(); ++index) {
            if (list[index] == "clipping")
                object->clipping = true;
            if (list[index] != "section" || index + 1 >= list.size())
                continue;
            object->sections = {number(list, ++index)};
            Effect::EffectItemNumber* x = nullptr;
            for (const auto& effect : object->effects) {
                if (!x)
                    x = numberItem(*effect, u"X");
            }
            x->setMovement(Effect::EffectService::instance()->findMovement(u"直線移動"));
            x->values.resize(3);
            for (int32_t point = 0; point < 3; ++point)
                x->storeValue(100.0 * point, point);
        }
    }
    edit().setFocusObject(object);
}

void listObjects(const std::string&) {
    for (const auto& [index, slot] : edit().currentScene()->layerSlots()) {
        for (const Edit::ObjectHandle& object : slot->objects)
            writeDrivenLine("object layer=" + std::to_string(object->layer) + " start=" +
                            std::to_string(object->start) + " end=" + std::to_string(object->end));
    }
}

// "timeline-point <layer> <frame>": "point <x> <y> frame <f>", the point in the object area over that
// layer's row just right of the frame's left edge, and the frame under it.
void timelinePoint(const std::string& arguments) {
    const std::vector<std::string> list = words(arguments);
    const Component::EditComponent& pane = *Component::EditComponent::instance();
    const Edit::Scene& scene = pane.scene();
    const int32_t height = pane.sizes.layerHeight;
    const int64_t x = pane.xOf(number(list, 1)) + 1;
    const int64_t y = int64_t(number(list, 0) - scene.displayLayer) * height + height / 2;
    writeDrivenLine("point " + std::to_string(x) + " " + std::to_string(y) + " frame " +
                    std::to_string(pane.frameAt(x)));
}

void send(Window::WindowMouse& mouse, Platform::Ui::MessageKind kind, int32_t x, int32_t y) {
    Platform::Ui::Message message;
    message.kind = kind;
    message.point = {mouse.rect().x + x, mouse.rect().y + y};
    if (kind == Platform::Ui::MessageKind::LButtonDown || kind == Platform::Ui::MessageKind::LButtonUp)
        message.button = Platform::Ui::MouseButton::Left;
    if (kind == Platform::Ui::MessageKind::RButtonDown || kind == Platform::Ui::MessageKind::RButtonUp)
        message.button = Platform::Ui::MouseButton::Right;
    Window::WindowMouseService::instance()->handleMessage(mouse.window(), message);
}

// "pane-mouse <target> <action> <x> <y>": the pointer over the target, at (x, y) from its top left, through
// the mouse router as the window's input reaches it. Actions: move, down, up, rdown, rup, click (a move
// there, down and up), double (a move there and two clicks), menu (the context menu key or click), leave
// (the pointer left the window).
void paneMouse(const std::string& arguments) {
    using Kind = Platform::Ui::MessageKind;
    const std::vector<std::string> list = words(arguments);
    Window::WindowMouse& mouse = target(list.at(0));
    const std::string& action = list.at(1);
    const int32_t x = number(list, 2), y = number(list, 3);
    if (action == "move")
        return send(mouse, Kind::MouseMove, x, y);
    if (action == "down")
        return send(mouse, Kind::LButtonDown, x, y);
    if (action == "up")
        return send(mouse, Kind::LButtonUp, x, y);
    if (action == "rdown")
        return send(mouse, Kind::RButtonDown, x, y);
    if (action == "rup")
        return send(mouse, Kind::RButtonUp, x, y);
    if (action == "leave")
        return send(mouse, Kind::MouseLeave, x, y);
    if (action == "menu")
        return send(mouse, Kind::ContextMenu, x, y);

    const int clicks = action == "double" ? 2 : action == "click" ? 1 : 0;
    if (clicks > 0)
        send(mouse, Kind::MouseMove, x, y);
    for (int click = 0; click < clicks; ++click) {
        send(mouse, Kind::LButtonDown, x, y);
        send(mouse, Kind::LButtonUp, x, y);
    }
}

// "pane-rect <target>": "rect <x> <y> <width> <height> hovered <0|1>", in its window's client pixels.
void paneRect(const std::string& arguments) {
    const Window::WindowMouse& mouse = target(arguments);
    const Window::Rect& r = mouse.rect();
    writeDrivenLine("rect " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                    std::to_string(r.width) + " " + std::to_string(r.height) + " hovered " +
                    (mouse.hovered ? "1" : "0"));
}

// "timeline-pointer": "pointer <x> <y>" as the timeline tells a paste, or "pointer none".
void writeTimelinePointer(const std::string&) {
    auto* timeline = System::findService<Edit::TimelinePointer>();
    const auto pointer = timeline ? timeline->objectAreaPointer() : std::nullopt;
    writeDrivenLine(pointer ? "pointer " + std::to_string(pointer->x) + " " + std::to_string(pointer->y)
                            : std::string("pointer none"));
}

// "shortcut-key <virtual key> [ctrl] [shift] [alt]": the key as the main window's shortcuts take it.
void shortcutKey(const std::string& arguments) {
    const std::vector<std::string> list = words(arguments);
    uint32_t modifiers = 0;
    for (const std::string& word : list) {
        if (word == "ctrl")
            modifiers |= Window::KeyCode::Ctrl;
        if (word == "shift")
            modifiers |= Window::KeyCode::Shift;
        if (word == "alt")
            modifiers |= Window::KeyCode::Alt;
    }
    if (!Window::ShortcutService::instance()->dispatch(uint32_t(number(list, 0)), modifiers))
        writeDrivenLine("key unused");
}

// "menu-command <menu>:<item>": the main menu's item, as its shortcut name names it.
void menuCommand(const std::string& arguments) {
    Window::ShortcutService& shortcuts = *Window::ShortcutService::instance();
    const std::u16string name = System::toWideString(arguments);
    for (const Window::Shortcut& entry : shortcuts.shortcutEntries()) {
        if (entry.name != name || !entry.menu)
            continue;
        const std::function<void()>* command = shortcuts.findCommand(entry.commandId);
        if (command && *command)
            (*command)();
        return;
    }
    writeDrivenLine("no menu item");
}

// The action under the menu whose text is `text`, submenus searched through.
const QAction* findAction(const QMenu& menu, const QString& text) {
    for (const QAction* action : menu.actions()) {
        if (action->menu()) {
            if (const QAction* inner = findAction(*action->menu(), text))
                return inner;
        } else if (action->text().section(u'\t', 0, 0) == text) {
            return action;
        }
    }
    return nullptr;
}

// "popup-choose <item>": the next popup menu chooses that item, or nothing when it lacks one.
void popupChoose(const std::string& arguments) {
    const QString wanted = QString::fromStdString(arguments);
    Platform::Ui::Menu::setRunner([wanted](Platform::Ui::Menu& menu, int, int) -> uint32_t {
        const QAction* action = findAction(menu.native(), wanted);
        // Last: it ends this runner and what it holds.
        Platform::Ui::Menu::setRunner({});
        if (!action) {
            std::string texts;
            for (const QAction* each : menu.native().actions())
                texts += " [" + each->text().toStdString() + "]";
            writeDrivenLine("popup lacks, it has" + texts);
        } else {
            writeDrivenLine("popup chose");
        }
        return action ? action->data().toUInt() : 0;
    });
}

// "dialog-answer <name> [label]": the next dialog is decided with its first text field (and the second,
// when given) filled in; it writes "dialog <title>".
void dialogAnswer(const std::string& arguments) {
    const std::vector<std::string> list = words(arguments);
    Dialog::setDialogRunner([list](Dialog::DialogTemplate& dialog) {
        writeDrivenLine("dialog " + System::toUtf8String(dialog.title));
        size_t next = 0;
        for (const auto& item : dialog.items) {
            if (next >= list.size())
                break;
            if (auto* name = dynamic_cast<Dialog::DialogItemNameText*>(item.get()))
                name->value = System::toWideString(list[next++]);
            else if (auto* label = dynamic_cast<Dialog::DialogItemNameComboBox*>(item.get()))
                label->value = System::toWideString(list[next++]);
        }
        // Last: it ends this runner and what it holds.
        Dialog::setDialogRunner([](Dialog::DialogTemplate&) { return false; });
        return true;
    });
}

// Lets the render workers finish what they were asked for and the loop deliver it.
void settlePreview(const std::string&) {
    for (int round = 0; round < 3; ++round) {
        Render::RenderVideoWorker::instance()->waitRequests();
        QApplication::processEvents();
    }
}

void listAnchors(const std::string&) {
    auto* painter = System::findService<Component::AnchorPainter>();
    if (!painter)
        return;
    for (const Anchor::AnchorItem* anchor : painter->anchorControl().hitCandidates()) {
        char line[160];
        std::snprintf(line, sizeof line, "anchor id=%d flags=%#x kind=%d image=%d x=%d y=%d", anchor->id,
                      anchor->flags, anchor->kind, anchor->image, int(anchor->centre[0]),
                      int(anchor->centre[1]));
        writeDrivenLine(line);
    }
    if (const Anchor::AnchorItem* hovered = painter->anchorControl().hoveredAnchor())
        writeDrivenLine("hovered id=" + std::to_string(hovered->id));
}

void writeCursor(const std::string&) {
    writeDrivenLine("cursor " + std::to_string(edit().currentScene()->cursorFrame));
}

// "view-switch <clipping|free-view>": "switch <name> <0|1>", the preview's view switch as the menu shows it.
void writeViewSwitch(const std::string& arguments) {
    using Switch = Edit::ViewSwitches::Switch;
    const Switch which = arguments == "free-view" ? Switch::CameraFreeView : Switch::VisibleClippingObject;
    const auto* switches = System::findService<Edit::ViewSwitches>();
    const bool on = switches && switches->viewSwitch(which);
    writeDrivenLine("switch " + arguments + (on ? " 1" : " 0"));
}

// "zoom <zoom> fit <fit zoom> button <the zoom button's text> checked <the preview menu's checked zoom>".
void writePreviewZoom(const std::string&) {
    Component::PreviewControl& view = preview().view();
    Window::PopupMenu menu;
    view.buildZoomMenu(menu);
    std::string checked = "none";
    for (const QAction* action : menu.menu().native().actions()) {
        if (action->isChecked())
            checked = action->text().toStdString();
    }
    writeDrivenLine("zoom " + std::to_string(view.zoom()) + " fit " + std::to_string(view.getFitZoom()) +
                    " button " + System::toUtf8String(preview().playerBar().zoomButton().zoomText()) +
                    " checked " + checked);
}

void writePreviewLayout(const std::string&) {
    Component::PreviewEditComponent& pane = preview();
    writeDrivenLine("view width " + std::to_string(pane.view().fullRect().width) + " pane width " +
                    std::to_string(pane.clientRect().width));
}

// Every interface that the program looks up, and those that nothing living provides.
void writeServiceLookups(const std::string&) {
    for (const System::LookedUpService& service : System::lookedUpServices()) {
        writeDrivenLine("looked " + demangled(*service.type));
        if (!service.provided())
            writeDrivenLine("unprovided " + demangled(*service.type));
    }
}

// "language <name>": the language the language dialog would choose, applied as it applies it.
void changeLanguage(const std::string& arguments) {
    Translate::TranslateService& translation = *Translate::TranslateService::instance();
    translation.setLanguage(System::toWideString(arguments));
    translation.applyLanguage();
}

// The main window's menu bar: "menu <title>" for each menu, then "item <label>" for each of its items.
void writeMenuBar(const std::string&) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        for (const QMenuBar* bar : window->findChildren<QMenuBar*>()) {
            for (const QAction* action : bar->actions()) {
                writeDrivenLine("menu " + action->text().toStdString());
                for (const QAction* item : action->menu() ? action->menu()->actions() : QList<QAction*>())
                    if (!item->isSeparator())
                        writeDrivenLine("item " + item->text().section(u'\t', 0, 0).toStdString());
            }
        }
    }
}

// An edit whose end fails after the edit itself went through: a listener of the edited object throws.
void failAtEditEnd(const std::string&) {
    static const int owner = 0;
    Event::EventService::instance()->objectUpdatedListeners.add(
        &owner, [](const Edit::ObjectHandle&) { throw std::runtime_error("a listener failed"); });
    Edit::UpdateSection scope = edit().beginUpdate();
    scope.notifyObject = true;
}

// "install-module <path>": a file dropped on the preview to install, trusted when asked.
void installModule(const std::string& arguments) {
    Platform::Ui::setTrustDialogRunner([](const Platform::Ui::TrustDialogRequest&) { return true; });
    Plugin::ModuleService::instance()->restartAfterInstall({System::toWideString(arguments)});
}

// The main window as the window system hands it input.
Platform::Ui::TopWindow& mainWindow() {
    return Window::WindowService::instance()->mainWindow();
}

QWindow& mainWindowHandle() {
    return *mainWindow().widget()->windowHandle();
}

// A point of the main window's client area (device pixels) in the window's own coordinates.
QPointF windowPoint(Platform::Ui::Point point) {
    QWidget* client = mainWindow().clientWidget();
    const qreal ratio = client->devicePixelRatioF();
    return client->mapTo(mainWindow().widget(), QPointF(point.x / ratio, point.y / ratio));
}

// The pointer moved to the point, or pressed and released there, as the window system tells it.
void windowMouse(QPointF at, bool click) {
    QWindow& window = mainWindowHandle();
    const QPointF global = window.mapToGlobal(at);
    qt_handleMouseEvent(&window, at, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                        0);
    if (!click)
        return;
    qt_handleMouseEvent(&window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, 0);
    qt_handleMouseEvent(&window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, 0);
}

// One key pressed and released as the window system tells it: the modifier keys go down first and up last,
// each its own key.
void windowKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWindow& window = mainWindowHandle();
    const std::pair<Qt::KeyboardModifier, int> modifierKeys[] = {{Qt::ControlModifier, Qt::Key_Control},
                                                                 {Qt::ShiftModifier, Qt::Key_Shift},
                                                                 {Qt::AltModifier, Qt::Key_Alt}};
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifierKey] : modifierKeys) {
        if (!(modifiers & modifier) || modifierKey == key)
            continue;
        held |= modifier;
        qt_handleKeyEvent(&window, QEvent::KeyPress, modifierKey, held);
    }
    // A modifier key's own press holds its modifier already; its release no longer does.
    qt_handleKeyEvent(&window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, key, held, text);
    for (const auto& [modifier, modifierKey] : modifierKeys) {
        if (!(held & modifier))
            continue;
        held &= ~modifier;
        qt_handleKeyEvent(&window, QEvent::KeyRelease, modifierKey, held);
    }
}

// "window-input <step>; <step>; ...": input through the main window as the window system hands it over, all
// of it before the loop runs again (as events that came in one go). Steps:
//   type <text>              each character (ASCII) a key pressed and released
//   key <ctrl|shift|alt>... <letter|alt>  one key with the modifiers held, each pressed before it and let go
//                            after it: "key ctrl z", "key alt"
//   move|click <target> <x> <y>       the pointer to the point of a pane's part (as pane-mouse names it)
//   move menu-bar            the pointer onto the menu bar's first title
void windowInput(const std::string& arguments) {
    std::istringstream steps(arguments);
    for (std::string step; std::getline(steps, step, ';');) {
        const std::vector<std::string> list = words(step);
        if (list.empty())
            continue;
        const std::string& action = list[0];
        if (action == "type") {
            for (const char c : step.substr(step.find("type") + 5))
                windowKey(Qt::Key_A + (std::toupper(c) - 'A'), Qt::NoModifier, QString(QChar(c)));
        } else if (action == "key") {
            Qt::KeyboardModifiers modifiers;
            int key = 0;
            for (size_t index = 1; index < list.size(); ++index) {
                const std::string& word = list[index];
                if (word == "ctrl")
                    modifiers |= Qt::ControlModifier;
                else if (word == "shift")
                    modifiers |= Qt::ShiftModifier;
                else if (word == "alt")
                    modifiers |= Qt::AltModifier;
                if (index + 1 == list.size())
                    key = word == "alt" ? Qt::Key_Alt : Qt::Key_A + (std::toupper(word[0]) - 'A');
            }
            windowKey(key, modifiers, QString());
        } else if (list.size() >= 2 && list[1] == "menu-bar") {
            QMenuBar& bar = *mainWindow().menuBar();
            const QRect title = bar.actionGeometry(bar.actions().front());
            windowMouse(bar.mapTo(mainWindow().widget(), QPointF(title.center())), false);
        } else {
            const Window::WindowMouse& part = target(list.at(1));
            const Platform::Ui::Point at{part.rect().x + number(list, 2), part.rect().y + number(list, 3)};
            windowMouse(windowPoint(at), action == "click");
        }
    }
}

// "setting-text <n>": "text <the text>" of the text field of block n's first text row.
void writeSettingText(const std::string& arguments) {
    auto& field = dynamic_cast<Control::EditControl&>(settingText(std::stoul(arguments)));
    writeDrivenLine("text " + System::toUtf8String(field.text()));
}

const DrivenCommands::Add commands[] = {
    {"pane-object", paneObject},
    {"list-objects", listObjects},
    {"timeline-point", timelinePoint},
    {"pane-mouse", paneMouse},
    {"pane-rect", paneRect},
    {"timeline-pointer", writeTimelinePointer},
    {"shortcut-key", shortcutKey},
    {"menu-command", menuCommand},
    {"popup-choose", popupChoose},
    {"dialog-answer", dialogAnswer},
    {"preview-settle", settlePreview},
    {"preview-anchors", listAnchors},
    {"cursor-frame", writeCursor},
    {"view-switch", writeViewSwitch},
    {"preview-zoom", writePreviewZoom},
    {"preview-layout", writePreviewLayout},
    {"service-lookups", writeServiceLookups},
    {"language", changeLanguage},
    {"menu-bar", writeMenuBar},
    {"fail-at-edit-end", failAtEditEnd},
    {"install-module", installModule},
    {"window-input", windowInput},
    {"setting-text", writeSettingText},
};

} // namespace

} // namespace TestSupport
