#pragma once

#include "controls/WindowMenu.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Menu {

// The read-only list dialog with a title, columns and rows of texts; the dialogs' wiring provides it
// (System::Provider). Without it the information lists show nothing. UI thread only.
class InformationListDialog {
public:
    struct Column {
        std::u16string header;
        int32_t width = 0; // pixels
    };

    virtual ~InformationListDialog() = default;
    // Modal; the title and headers as given, to be translated by the dialog.
    virtual void show(const std::u16string& title, const std::vector<Column>& columns,
                      const std::vector<std::vector<std::u16string>>& rows) = 0;
};

// The kinds of plug-ins in the order the information list shows them.
enum class PluginKind { Input, Output, Filter, ScriptModule, General };

// What the etc menu's items reach: the plug-in and script lists, the list dialog, the desktop's file
// manager and browser, and the version box. UI thread only.
class EtcCommands {
public:
    virtual ~EtcCommands() = default;

    // The information texts of one kind's plug-ins in their service's order, empty ones included.
    virtual std::vector<std::u16string> pluginInformation(PluginKind kind) = 0;
    // The effect service's script list: {information, kind} rows.
    virtual std::vector<std::vector<std::u16string>> scriptInformation() = 0;
    virtual void showList(const std::u16string& title,
                          const std::vector<InformationListDialog::Column>& columns,
                          const std::vector<std::vector<std::u16string>>& rows) = 0;
    // Opens the folder in the file manager: why that failed, or nothing.
    virtual std::optional<std::u16string> openFolder(const std::u16string& path) = 0;
    // Opens the address in the default browser; a failure says nothing.
    virtual void openAddress(const std::u16string& address) = 0;
    // The information box over the main window.
    virtual void showVersion(const std::u16string& caption, const std::u16string& text) = 0;
};

// The commands through the living services; one that is missing does nothing.
std::unique_ptr<EtcCommands> serviceEtcCommands();

// Fills "その他": the plug-in and script information lists, the data folders, the web site and the
// version box. No item is a shortcut. UI thread only.
class EtcMenu final : public Window::MenuBase {
public:
    static constexpr const char16_t* WebSiteLabel = u"Zelto Sablo2 ウェブサイト";
    static constexpr const char16_t* WebSiteAddress = u"https://zelto-sablo2.example.org/";
    static constexpr const char16_t* VersionText =
        u"Zelto Sablo2 version 2.0vazi18d\nby the Zelto Sablo2 team";

    EtcMenu(Window::WindowMenu& menu, EtcCommands& commands) : MenuBase(menu), commands(commands) {}

    void build() override;

private:
    void showPluginInformation();
    void showScriptInformation();
    void openFolder(const char16_t* path);

    EtcCommands& commands;
};

} // namespace Menu
