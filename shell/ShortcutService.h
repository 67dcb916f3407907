#pragma once

#include "controls/Shortcut.h"
#include "controls/ShortcutKeyDialog.h"
#include "core/Provider.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Ui {
class InputDevices;
}

namespace Window {

class WindowMouseService;

// Binds keys to commands: every menu item registers itself with a default key, the user's keys from
// keyboard.ini replace the defaults by name, and the key router hands each key press to dispatch.
// The key dialog changes it through its table. UI thread only.
class ShortcutService : public ShortcutRegistry, public Dialog::ShortcutTable {
public:
    // Reads the key names of system.conf's [KeyCode] when the settings service exists, then keyboard.ini.
    ShortcutService();
    ShortcutService(const ShortcutService&) = delete;
    ShortcutService& operator=(const ShortcutService&) = delete;

    static ShortcutService* instance() { return System::findService<ShortcutService>(); }

    // Refills the user's assignments from keyboard.ini; a broken section is skipped.
    void load();
    // Writes every command whose key differs from its default; a failure is logged only.
    void save() const override;

    void registerShortcut(std::u16string name, uint32_t defaultCode, std::function<void()> handler,
                          Platform::Ui::Menu* menu, uint32_t commandId) override;
    void removeMenuShortcuts() override;
    uint32_t getKeyCommand(uint32_t virtualKey, uint32_t modifiers) const override;

    // Runs the command of the key with the modifiers held (KeyCode flags); true when the key was consumed.
    // While an undo step records (a gesture the key did not end) the command waits and runs once the step
    // is kept, after the commands that waited before it.
    bool dispatch(uint32_t virtualKey, uint32_t modifiers);
    // The first command holding the code; null for 0 or none.
    Shortcut* find(uint32_t code);
    const Shortcut* find(uint32_t code) const;
    void removeIf(const std::function<bool(const Shortcut&)>& predicate);
    // Binds a command to a new key (the key dialog): a command that held the key loses it, and both menu
    // items show their new key text.
    void assign(Shortcut& entry, uint32_t code) override;
    std::vector<Shortcut>& shortcutEntries() override { return entries; }

    // Takes the keys that no focused control keeps, with the modifiers held when each was typed; a command
    // that runs drops the router's pointer gesture first.
    void attach(WindowMouseService& router);

    // Set by the window and mouse services once they exist: drops a pointer gesture in progress, and finds
    // the handler of a menu command id.
    std::function<void()> cancelPointerGesture;
    std::function<const std::function<void()>*(uint32_t commandId)> findCommand;

    std::vector<Shortcut> entries; // in registration order; the first match wins

private:
    void readKeyNames();
    static void showKeyText(const Shortcut& entry);
    void run(const Shortcut& entry);
    void runWaiting();
    void scheduleWaiting();

    std::deque<uint32_t> waiting_; // codes of the commands that wait for a recording to end, in order
    bool waitScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for the scheduled run

    std::unordered_map<std::u16string, uint32_t> userCodes;
    System::Provider<ShortcutService> provider_{*this};
    System::Provider<ShortcutRegistry> registryProvider_{*this};
};

} // namespace Window
