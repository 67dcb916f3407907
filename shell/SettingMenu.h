#pragma once

#include "controls/WindowMenu.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Menu {

// The settings dialogs that the dialog framework makes, in the menu's order.
enum class SettingDialog {
    ShortcutKey,
    EffectMenu,
    MovementMenu,
    MovementParamsMenu,
    PresetColorMenu,
    FontMenu,
    InputPlugin,
    CacheSize,
    OutputFileSetting,
    GeneralSetting,
    LogSetting,
    Language,
};

// Shows one of those dialogs modally under the given title; the dialogs' wiring provides it
// (System::Provider). Without it their items open nothing. UI thread only.
class SettingDialogs {
public:
    virtual ~SettingDialogs() = default;
    virtual void show(SettingDialog which, const std::u16string& title) = 0;
};

// The "Edit" values of the backup history dialog.
struct BackupSettings {
    int32_t editResume = 0;
    int32_t autoBackup = 1;
    int32_t autoBackupInterval = 5;
    int32_t autoBackupFileMax = 20;
    int32_t historyFileMax = 10;
    friend bool operator==(const BackupSettings&, const BackupSettings&) = default;
};

// What the setting menu's items reach. UI thread only.
class SettingCommands {
public:
    virtual ~SettingCommands() = default;

    virtual void showDialog(SettingDialog which, const std::u16string& title) = 0;
    virtual BackupSettings backupSettings() = 0;
    // Stores the values, trims both histories to their new maxima, restarts the automatic backup and
    // writes the settings file.
    virtual void applyBackupSettings(const BackupSettings& values) = 0;
    // "HighDpiMode" of "Direct3D": 0 fixed size, 1 scaled.
    virtual int32_t highDpiMode() = 0;
    // Stores the mode, writes the settings file and sets the cursor frame again, which redraws the preview.
    virtual void applyHighDpiMode(int32_t mode) = 0;
};

// The commands through the living services; one that is missing does nothing.
std::unique_ptr<SettingCommands> serviceSettingCommands();

// The two dialogs the menu makes itself, titled with their items' texts; true after OK, with the values
// as decided. Cancel leaves the values.
bool runBackupDialog(const std::u16string& title, BackupSettings& values);
bool runDisplayDialog(const std::u16string& title, int32_t& highDpiMode);

// Fills "設定": one item per settings dialog, each a shortcut "設定:<text>" without default key.
// UI thread only.
class SettingMenu final : public Window::MenuBase {
public:
    SettingMenu(Window::WindowMenu& menu, SettingCommands& commands) : MenuBase(menu), commands(commands) {}

    void build() override;

private:
    void add(const char16_t* text, std::function<void(const std::u16string& title)> action);
    void editBackupSettings(const std::u16string& title);
    void editDisplaySettings(const std::u16string& title);

    SettingCommands& commands;
};

} // namespace Menu
