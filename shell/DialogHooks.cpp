/*
 * Builds each dialog as a local object, titles it and shows it, so it is gone again when the
 * menu's call returns. The first show picks the dialog type from the setting; two of the types
 * work on a service, which is looked up at the call and without which nothing opens. The second
 * show fills a generic list from the columns and rows it is handed.
 */
#include "shell/DialogHooks.h"

#include "controls/InputPluginDialog.h"
#include "controls/ListView.h"
#include "controls/MenuDefineDialog.h"
#include "controls/SettingDialogs.h"
#include "controls/ShortcutKeyDialog.h"
#include "plugin/InputPluginService.h"
#include "shell/ShortcutService.h"

#include <numeric>

namespace Menu {

namespace {

// Every dialog shows the text of the item that opened it.
template <class Dialog, class... Args> void run(const std::u16string& title, Args&... args) {
    // The arguments go on as lvalues, so the dialog is built with the living service itself and
    // not a temporary.
    Dialog dialog(args...);
    dialog.title = title;
    dialog.show();
}

// The dialog needs the concrete service, not the interface it is provided under. The cast gives
// null when none is provided or another type stands behind it.
Plugin::InputPluginService* inputPlugins() {
    return dynamic_cast<Plugin::InputPluginService*>(System::findService<Plugin::InputService>());
}

} // namespace

void DialogHooks::show(SettingDialog which, const std::u16string& title) {
    switch (which) {
    case SettingDialog::ShortcutKey:
        if (auto* shortcuts = Window::ShortcutService::instance())
            run<Dialog::ShortcutKeyDialog>(title, *shortcuts);
        return;
    case SettingDialog::EffectMenu:
        return run<Dialog::EffectMenuDialog>(title);
    case SettingDialog::MovementMenu:
        return run<Dialog::MovementMenuDialog>(title);
    case SettingDialog::MovementParamsMenu:
        return run<Dialog::MovementParamsMenuDialog>(title);
    case SettingDialog::PresetColorMenu:
        return run<Dialog::PresetColorMenuDialog>(title);
    case SettingDialog::FontMenu:
        return run<Dialog::FontMenuDialog>(title);
    case SettingDialog::InputPlugin:
        if (auto* service = inputPlugins())
            run<Dialog::InputPluginDialog>(title, *service);
        return;
    case SettingDialog::CacheSize:
        return run<Dialog::CacheSizeDialog>(title);
    case SettingDialog::OutputFileSetting:
        return run<Dialog::OutputFileSettingDialog>(title);
    case SettingDialog::GeneralSetting:
        return run<Dialog::GeneralSettingDialog>(title);
    case SettingDialog::LogSetting:
        return run<Dialog::LogSettingDialog>(title);
    case SettingDialog::Language:
        return run<Dialog::LanguageDialog>(title);
    }
}

void DialogHooks::show(const std::u16string& title, const std::vector<Column>& columns,
                       const std::vector<std::vector<std::u16string>>& rows) {
    Dialog::ListViewDialog dialog(title);
    for (const Column& column : columns)
        dialog.columns.push_back({column.header, column.width});
    dialog.rows = rows;
    // As wide as its columns, and as tall.
    dialog.size = std::accumulate(columns.begin(), columns.end(), int32_t{0},
                                  [](int32_t sum, const Column& column) { return sum + column.width; });
    // Columns of 120 and 200 give a size of 320.
    dialog.show();
}

} // namespace Menu
