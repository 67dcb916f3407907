#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Platform::Ui {
class Menu;
}

namespace Window {

// A key code: the virtual key in the low 12 bits and the modifiers held with it. 0 is no key.
namespace KeyCode {
constexpr uint32_t KeyMask = 0x0FFF;
constexpr uint32_t Alt = 0x1000;
constexpr uint32_t Shift = 0x2000;
constexpr uint32_t Ctrl = 0x4000;
constexpr uint32_t Undo = Ctrl | 'Z';
constexpr uint32_t Redo = Ctrl | Shift | 'Z';
} // namespace KeyCode

// One command that a key can run: a menu item (menu and command id set) or a callable of its own.
struct Shortcut {
    std::u16string name; // the key under which keyboard.ini stores the user's assignment
    uint32_t code = 0;
    uint32_t defaultCode = 0;
    std::function<void()> handler;
    Platform::Ui::Menu* menu = nullptr;
    uint32_t commandId = 0;

    // "Ctrl+", "Shift+", "Alt+" as held, then the key's name. A key without a name logs a warning and
    // gives an empty text.
    static std::u16string getCodeName(uint32_t code);
    // Adds or replaces the name of a virtual key (masked to 12 bits); the names live for the process.
    // UI thread, at start-up.
    static void setKeyName(uint32_t virtualKey, std::u16string name);
    // Back to the built-in names alone, before the names of another settings file are read. UI thread.
    static void resetKeyNames();
    // Whether the virtual key (masked to 12 bits) has a name, so that a shortcut may use it.
    static bool hasKeyName(uint32_t virtualKey);
};

// What the menus and the text controls ask of the shortcut service, which the shell provides.
// UI thread only.
class ShortcutRegistry {
public:
    virtual ~ShortcutRegistry() = default;
    // Appends a command; a menu-bound one also gets its key text behind the item's label.
    virtual void registerShortcut(std::u16string name, uint32_t defaultCode, std::function<void()> handler,
                                  Platform::Ui::Menu* menu, uint32_t commandId) = 0;
    // Drops every command bound to a menu item, before the menus are built again.
    virtual void removeMenuShortcuts() = 0;
    // The default code of the command bound to the key with these modifiers, 0 when none: text controls
    // recognise their undo and redo by it, whatever keys the user bound to them.
    virtual uint32_t getKeyCommand(uint32_t virtualKey, uint32_t modifiers) const = 0;
};

} // namespace Window
