#pragma once

#include "controls/ListView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {
class InputPlugin;
class InputPluginService;
} // namespace Plugin

namespace Dialog {

// "入力プラグインの設定": the input readers in priority order, reordered by drag or the row menu, each
// with its extensions edited in place. Deciding stores the order shown and the extensions, writes
// zelto2.ini, and has every input file opened again under the new readers. UI thread only.
class InputPluginDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"入力プラグインの設定";

    class InputPluginItem : public DialogItemListViewBase::Item {
    public:
        InputPluginItem(std::u16string name, std::u16string extensions, Plugin::InputPlugin& plugin)
            : name(std::move(name)), extensions(std::move(extensions)), plugin(&plugin) {}
        std::u16string getText(int32_t column) const override;
        void setEditValue(int32_t column, DialogItem& editor) override;
        // The editor's text reduced to extension characters, lower-cased, without empty or repeated
        // entries; nothing left gives the reader's defaults.
        void getEditValue(int32_t column, DialogItem& editor) override;

        std::u16string name;
        std::u16string extensions;
        Plugin::InputPlugin* plugin;
    };

    explicit InputPluginDialog(Plugin::InputPluginService& service);

    // Builds, runs and, when decided, applies.
    bool show();
    // The rows and the menu, without running.
    void build();
    // Stores the order shown and the extensions and reopens the inputs.
    void apply();

    // An extension list as stored: the characters of "[0-9a-zA-Z,_-]" only, lower-cased, without empty
    // or repeated entries.
    static std::u16string normalizeExtensions(const std::u16string& text);
    static std::u16string defaultExtensions(const Plugin::InputPlugin& plugin);

    DialogItemListView<InputPluginItem>* list = nullptr;

private:
    Plugin::InputPluginService& service_;
};

} // namespace Dialog
