/*
 * Builds the menu of information lists, data folders, web link and version box, and carries out
 * what its items ask for. build() ties the items to lambdas that call EtcCommands, directly or
 * through a private method that first prepares rows or expands a path. The implementation here
 * keeps no state and looks up a service at the time of the call, so a missing plug-in service
 * gives an empty list rather than an error. The lambdas refer to the menu object and the commands
 * object, so both must outlive the items.
 */
#include "shell/EtcMenu.h"

#include "controls/Dialog.h"
#include "controls/MessageBox.h"
#include "core/DataFolders.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "effect/EffectService.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "plugin/CommonPluginService.h"
#include "plugin/FilterPlugin.h"
#include "plugin/InputPluginService.h"
#include "plugin/OutputService.h"
#include "plugin/ScriptModuleService.h"
#include "render/InputService.h"
#include "shell/WindowService.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Menu {

namespace {

constexpr const char16_t* Caption = u"Zelto Sablo2";

struct KindText {
    PluginKind kind;
    const char16_t* text;
};

// The rows of the plug-in list follow this order, and a kind left out here would not be listed at
// all. The texts are still untranslated.
constexpr KindText KindTexts[] = {
    {PluginKind::Input, u"入力プラグイン"},      {PluginKind::Output, u"出力プラグイン"},
    {PluginKind::Filter, u"フィルタプラグイン"}, {PluginKind::ScriptModule, u"スクリプトモジュール"},
    {PluginKind::General, u"汎用プラグイン"},
};

std::vector<std::u16string> inputInformation() {
    std::vector<std::u16string> texts;
    // The provider is asked for the interface, while readers() is reached through the concrete
    // class. The cast gives null both when no service is found and when another implementation is
    // registered, so one check covers both.
    auto* input = dynamic_cast<Plugin::InputPluginService*>(System::findService<Plugin::InputService>());
    if (!input)
        return texts;
    for (const auto& reader : input->readers())
        texts.push_back(reader->information());
    return texts;
}

std::vector<std::u16string> outputInformation() {
    std::vector<std::u16string> texts;
    if (auto* output = Plugin::OutputService::instance()) {
        for (const auto& writer : output->plugins())
            texts.push_back(writer->information);
    }
    return texts;
}

std::vector<std::u16string> filterInformation() {
    std::vector<std::u16string> texts;
    if (auto* filters = Plugin::FilterPluginService::instance()) {
        for (const auto& plugin : filters->plugins())
            texts.push_back(plugin->information());
    }
    return texts;
}

QString qt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

class ServiceEtcCommands final : public EtcCommands {
public:
    std::vector<std::u16string> pluginInformation(PluginKind kind) override {
        if (kind == PluginKind::Input)
            return inputInformation();
        if (kind == PluginKind::Output)
            return outputInformation();
        if (kind == PluginKind::General) {
            auto* general = Plugin::CommonPluginService::instance();
            return general ? general->pluginInformation() : std::vector<std::u16string>();
        }
        if (kind == PluginKind::Filter)
            return filterInformation();
        if (kind == PluginKind::ScriptModule) {
            auto* modules = Plugin::ScriptModuleService::instance();
            return modules ? modules->pluginInformation() : std::vector<std::u16string>();
        }
        return {};
    }
    std::vector<std::vector<std::u16string>> scriptInformation() override {
        std::vector<std::vector<std::u16string>> rows;
        if (auto* registry = Effect::EffectService::instance()) {
            // Information first, then kind, to match the two columns that showScriptInformation
            // sets up.
            for (auto& [information, kind] : registry->getScriptList())
                rows.push_back({std::move(information), std::move(kind)});
        }
        return rows;
    }
    void showList(const std::u16string& title, const std::vector<InformationListDialog::Column>& columns,
                  const std::vector<std::vector<std::u16string>>& rows) override {
        if (auto* dialog = System::findService<InformationListDialog>())
            dialog->show(title, columns, rows);
    }
    std::optional<std::u16string> openFolder(const std::u16string& path) override {
        return Platform::Ui::openFolder(path);
    }
    void openAddress(const std::u16string& address) override { QDesktopServices::openUrl(QUrl(qt(address))); }
    void showVersion(const std::u16string& caption, const std::u16string& text) override {
        Platform::Ui::MessageBoxRequest request;
        request.caption = caption;
        request.text = text;
        request.icon = Platform::Ui::MessageIcon::Information;
        // Without a window service the box is still requested, with the request's default owner.
        if (auto* window = Window::WindowService::instance())
            request.owner = &window->mainWindow();
        Platform::Ui::showMessageBox(request);
    }
};

} // namespace

std::unique_ptr<EtcCommands> serviceEtcCommands() {
    return std::make_unique<ServiceEtcCommands>();
}

void EtcMenu::build() {
    // The reference names the commands object itself, so a lambda that captures it by reference
    // stays valid after build() has returned.
    EtcCommands& c = commands;
    menu.insertItem(u"プラグイン情報", [this] { showPluginInformation(); });
    menu.insertItem(u"スクリプト情報", [this] { showScriptInformation(); });
    menu.insertSeparator();
    {
        Window::BaseMenu folders(menu, u"アプリケーションデータ");
        for (const System::DataFolder& entry : System::DataFolders) {
            // The item keeps this pointer and the path unexpanded, so the text behind it must live
            // as long as the menu.
            const char16_t* path = entry.folder;
            folders.insertItem(entry.label, [this, path] { openFolder(path); });
        }
    }
    {
        Window::BaseMenu web(menu, u"ウェブサイト");
        web.insertItem(WebSiteLabel, [&c] { c.openAddress(WebSiteAddress); });
    }
    menu.insertSeparator();
    menu.insertItem(u"バージョン情報", [&c] { c.showVersion(Caption, VersionText); });
}

// Walks KindTexts and turns the texts of each kind into rows. Two input plug-ins, one of them with
// an empty text, and one filter plug-in give two rows: the input one, then the filter one.
void EtcMenu::showPluginInformation() {
    std::vector<std::vector<std::u16string>> rows;
    for (const KindText& kind : KindTexts) {
        // The dialog's part is to translate the title and headers, so the cell text has to be
        // translated before it goes in.
        const std::u16string kindText = Dialog::translateDialogText(kind.text);
        for (std::u16string& text : commands.pluginInformation(kind.kind)) {
            if (!text.empty())
                rows.push_back({std::move(text), kindText});
        }
    }
    commands.showList(u"プラグイン情報", {{u"プラグイン", 550}, {u"種別", 150}}, rows);
}

void EtcMenu::openFolder(const char16_t* path) {
    // Expanded at each use: the data location may differ from the one at build time.
    const std::u16string folder = System::FileName::expandToString(path);
    // A result that holds a value means failure, even if its text is empty. The message gives the
    // expanded folder on its first line and the reason on the second.
    if (const std::optional<std::u16string> failure = commands.openFolder(folder))
        Dialog::showError(u"%s\n%s", folder.c_str(), failure->c_str());
}

// Unlike the plug-in list, this one passes rows on unfiltered, empty texts included.
void EtcMenu::showScriptInformation() {
    commands.showList(u"スクリプト情報", {{u"スクリプト情報", 550}, {u"種別", 150}},
                      commands.scriptInformation());
}

} // namespace Menu
