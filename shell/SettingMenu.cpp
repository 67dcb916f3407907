/*
 * Builds the settings menu and carries out its items. Most items only pass a dialog's identity and
 * title to the commands object. The backup and display items read the current values, run a dialog
 * made here on a copy and hand the copy back after OK. The commands then store the values in the
 * running services and in the settings document and write the file at once.
 */
#include "shell/SettingMenu.h"

#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "media/Direct3DService.h"
#include "timeline/EditOptions.h"
#include "timeline/EditService.h"

#include <string>

namespace Menu {

namespace {

struct DialogEntry {
    const char16_t* text;
    SettingDialog dialog;
};

// The framework's dialogs before the backup history item, and after it up to the display item.
constexpr DialogEntry FirstDialogs[] = {
    {u"ショートカットキーの設定", SettingDialog::ShortcutKey},
    {u"オブジェクト追加メニューの設定", SettingDialog::EffectMenu},
    {u"トラックバー移動メニューの設定", SettingDialog::MovementMenu},
    {u"時間制御メニューの設定", SettingDialog::MovementParamsMenu},
    {u"プリセット色メニューの設定", SettingDialog::PresetColorMenu},
    {u"フォントメニューの設定", SettingDialog::FontMenu},
    {u"入力プラグインの設定", SettingDialog::InputPlugin},
};
constexpr DialogEntry MiddleDialogs[] = {
    {u"キャッシュサイズの設定", SettingDialog::CacheSize},
    {u"ファイル出力の設定", SettingDialog::OutputFileSetting},
    {u"共通操作の設定", SettingDialog::GeneralSetting},
};
// These close the menu, after the display item.
constexpr DialogEntry LastDialogs[] = {
    {u"ログの設定", SettingDialog::LogSetting},
    {u"言語の設定", SettingDialog::Language},
};

// The value is the index of the choice shown first, and the index picked is stored as the setting,
// so the order of the texts carries meaning: with {u"無効", u"有効"} 0 is off and 1 is on.
Dialog::DialogItemListBox* addChoice(Dialog::DialogTemplate& dialog, const std::u16string& label,
                                     int32_t value, std::initializer_list<const char16_t*> choices) {
    Dialog::DialogItemListBox* item = dialog.addListBox(label, value);
    for (const char16_t* choice : choices)
        item->addString(choice);
    return item;
}

void setInt(System::IniFile& document, const char* section, const char* key, int32_t value) {
    document.getValue(section, key).text = std::to_string(value);
}

// The settings file at once, so that a crash keeps what the dialog changed.
void writeSettingsFile(const System::IniFile& document) {
    document.saveFile(System::FileName::expandToString(u"%AppData%/zelto2.ini"));
}

// Holds no state and looks its services up at each call, so it can be made before they exist and
// keeps no pointer to one that has gone.
class ServiceSettingCommands final : public SettingCommands {
public:
    void showDialog(SettingDialog which, const std::u16string& title) override {
        if (auto* dialogs = System::findService<SettingDialogs>())
            dialogs->show(which, title);
    }
    BackupSettings backupSettings() override {
        auto* edit = Edit::EditService::instance();
        // Without the edit service the dialog opens on the defaults of BackupSettings, such as an
        // interval of 5, and applying them later does nothing.
        if (!edit)
            return {};
        const Edit::EditOptions& o = edit->options;
        return {o.editResume, o.autoBackup, o.autoBackupInterval, o.autoBackupFileMax, o.historyFileMax};
    }
    void applyBackupSettings(const BackupSettings& values) override {
        auto* edit = Edit::EditService::instance();
        if (!edit)
            return;
        Edit::EditOptions& o = edit->options;
        o.editResume = values.editResume;
        o.autoBackup = values.autoBackup;
        o.autoBackupInterval = values.autoBackupInterval;
        o.autoBackupFileMax = values.autoBackupFileMax;
        o.historyFileMax = values.historyFileMax;
        // The options keep the number as given, while the histories get it clamped. Each maximum
        // is set before its trim, which has to cut to the new length.
        edit->projectHistory.max = Edit::EditOptions::clampFileMax(values.historyFileMax);
        edit->projectHistory.trim();
        edit->backupHistory.max = Edit::EditOptions::clampFileMax(values.autoBackupFileMax);
        edit->backupHistory.trim();
        // Comes after the options and the maximum are stored, so that the restarted backup begins
        // under the new values.
        edit->backupHistory.startAutoBackup();
        // The options and the document are separate copies, so each value is written to both; one
        // left out here would be missing from the file saved below.
        const auto document = Setting::getSettingDocument();
        setInt(*document, "Edit", "EditResume", values.editResume);
        setInt(*document, "Edit", "AutoBackup", values.autoBackup);
        setInt(*document, "Edit", "AutoBackupInterval", values.autoBackupInterval);
        setInt(*document, "Edit", "AutoBackupFileMax", values.autoBackupFileMax);
        setInt(*document, "Edit", "HistoryFileMax", values.historyFileMax);
        writeSettingsFile(*document);
    }
    int32_t highDpiMode() override {
        if (auto* direct3d = System::findService<Media::Direct3DService>())
            return direct3d->config.highDpiMode;
        // Without the Direct3D service the document answers, with 1 (scaled) when it holds no
        // usable number.
        return Setting::getSettingDocument()->findSection("Direct3D").findValue("HighDpiMode").toIntOr(1);
    }
    void applyHighDpiMode(int32_t mode) override {
        if (auto* direct3d = System::findService<Media::Direct3DService>())
            direct3d->config.highDpiMode = mode;
        // The document gets the mode even when no Direct3D service took it, which is where
        // highDpiMode then reads it.
        const auto document = Setting::getSettingDocument();
        setInt(*document, "Direct3D", "HighDpiMode", mode);
        writeSettingsFile(*document);
        auto* edit = Edit::EditService::instance();
        // With no edit service or no current scene there is no frame to set again, and the stored
        // mode is all that changes.
        if (edit && edit->currentScene())
            edit->setCurrentFrame(edit->currentScene()->cursorFrame);
    }
};

} // namespace

std::unique_ptr<SettingCommands> serviceSettingCommands() {
    return std::make_unique<ServiceSettingCommands>();
}

bool runBackupDialog(const std::u16string& title, BackupSettings& values) {
    Dialog::DialogTemplate dialog(title);
    auto* resume = addChoice(dialog, u"編集レジューム", values.editResume, {u"無効", u"有効"});
    auto* backup = addChoice(dialog, u"自動バックアップ", values.autoBackup, {u"無効", u"有効"});
    auto* interval = dialog.addInteger(u"バックアップの間隔(分)", values.autoBackupInterval, 1, 1000);
    auto* backups = dialog.addInteger(u"バックアップファイルの最大数", values.autoBackupFileMax, 1, 100);
    auto* history = dialog.addInteger(u"ファイル履歴の最大数", values.historyFileMax, 1, 100);
    // Returns before the values are touched, which is what keeps them unchanged on cancel.
    if (!dialog.create(0))
        return false;
    // The order must follow the fields of BackupSettings. All five are int32_t, so two swapped
    // entries would still compile and store, say, the interval as the number of backups.
    values = {resume->index, backup->index, interval->value, backups->value, history->value};
    return true;
}

bool runDisplayDialog(const std::u16string& title, int32_t& highDpiMode) {
    Dialog::DialogTemplate dialog(title);
    auto* mode = addChoice(dialog, u"高DPI表示", highDpiMode, {u"固定サイズ表示", u"拡大サイズ表示"});
    dialog.footnote = u"アプリケーションの再起動後に反映されます";
    if (!dialog.create(0))
        return false;
    highDpiMode = mode->index;
    return true;
}

// The title is translated once, when the item is made, and kept in its action. After a language
// change the menu has to be built again for the title to follow.
void SettingMenu::add(const char16_t* text, std::function<void(const std::u16string& title)> action) {
    // The dialog's title is the item's text as the menu shows it.
    const std::u16string title = Translate::translateText(text);
    // The menu gets the untranslated text; the 0 is the shortcut's default code, which means no
    // key.
    menu.setShortcut(menu.insertItem(text, [action = std::move(action), title] { action(title); }), 0);
}

// The order of the calls is the order of the items: seven framework dialogs, the backup history as
// the eighth, three more, the display settings as the twelfth, then the last two.
void SettingMenu::build() {
    SettingCommands& c = commands;
    // The action runs long after build has returned, so it copies the dialog's value and refers to
    // the commands object itself, which must outlive the menu's items.
    auto framework = [this, &c](const DialogEntry& entry) {
        const SettingDialog which = entry.dialog;
        add(entry.text, [&c, which](const std::u16string& title) { c.showDialog(which, title); });
    };
    for (const DialogEntry& entry : FirstDialogs)
        framework(entry);
    add(u"バックアップ履歴の設定", [this](const std::u16string& title) { editBackupSettings(title); });
    for (const DialogEntry& entry : MiddleDialogs)
        framework(entry);
    add(u"画面の設定", [this](const std::u16string& title) { editDisplaySettings(title); });
    for (const DialogEntry& entry : LastDialogs)
        framework(entry);
}

void SettingMenu::editBackupSettings(const std::u16string& title) {
    BackupSettings values = commands.backupSettings();
    if (runBackupDialog(title, values))
        commands.applyBackupSettings(values);
}

void SettingMenu::editDisplaySettings(const std::u16string& title) {
    int32_t mode = commands.highDpiMode();
    if (runDisplayDialog(title, mode))
        commands.applyHighDpiMode(mode);
}

} // namespace Menu
