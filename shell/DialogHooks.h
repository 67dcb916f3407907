#pragma once

#include "core/Provider.h"
#include "shell/EtcMenu.h"
#include "shell/SettingMenu.h"

#include <string>
#include <vector>

namespace Menu {

// Opens the dialogs of the controls layer for the setting and etc menus: each setting item's own dialog
// under the item's text, and the read-only list for the information lists. Provided from start-up while
// the main window lives. UI thread only.
class DialogHooks final : public SettingDialogs, public InformationListDialog {
public:
    DialogHooks() = default;
    DialogHooks(const DialogHooks&) = delete;
    DialogHooks& operator=(const DialogHooks&) = delete;

    void show(SettingDialog which, const std::u16string& title) override;
    void show(const std::u16string& title, const std::vector<Column>& columns,
              const std::vector<std::vector<std::u16string>>& rows) override;

private:
    System::Provider<SettingDialogs> settingProvider_{*this};
    System::Provider<InformationListDialog> listProvider_{*this};
};

} // namespace Menu
