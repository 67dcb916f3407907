/*
 * Lets the user order the input readers and edit the extensions of each, then makes the running
 * program follow the new order. show() fills the list from the service, runs the dialog and calls
 * apply() only when it was decided. The rows hold copies of the extension lists, so a reader's
 * priority and extensions stay as they are until apply() writes them. Typed and default extensions
 * go through the same normalisation, which gives both one form.
 */
#include "controls/InputPluginDialog.h"

#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "core/CaseFold.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/Menu.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "timeline/EditService.h"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <climits>
#include <set>

namespace Dialog {

namespace {

// The comma passes because it separates the entries; dots, spaces and asterisks do not. ".MP4,
// .Avi" is reduced to "MP4,Avi".
bool isExtensionCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u',' ||
           c == u'_' || c == u'-';
}

std::u16string joined(const std::vector<std::u16string>& extensions) {
    std::u16string text;
    for (const std::u16string& extension : extensions) {
        if (!text.empty())
            text += u',';
        text += extension;
    }
    return text;
}

// The edit ends on the release of Enter; the key still reaches the edit.
bool endEditOnEnter(DialogItemListViewBase& list, QEvent* event) {
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        list.endEdit();
    return false;
}

// Drops the loads queued in the waveform loader, so that no waveform is read while readers change.
void drainWaveformLoader() {
    if (Cache::CacheService* caches = Cache::CacheService::instance())
        caches->waveformCache().drainCancelled();
}

} // namespace

std::u16string InputPluginDialog::InputPluginItem::getText(int32_t column) const {
    return column == 0 ? name : extensions;
}

// The column is ignored, because build() gives an editor to the extension column alone.
void InputPluginDialog::InputPluginItem::setEditValue(int32_t, DialogItem& editor) {
    static_cast<DialogItemText&>(editor).value = extensions;
}

void InputPluginDialog::InputPluginItem::getEditValue(int32_t, DialogItem& editor) {
    extensions = normalizeExtensions(static_cast<DialogItemText&>(editor).value);
    if (extensions.empty())
        extensions = defaultExtensions(*plugin);
}

InputPluginDialog::InputPluginDialog(Plugin::InputPluginService& service)
    : DialogTemplate(kTitle), service_(service) {
}

std::u16string InputPluginDialog::normalizeExtensions(const std::u16string& text) {
    std::u16string kept;
    for (const char16_t c : text) {
        if (isExtensionCharacter(c))
            kept += c;
    }
    std::vector<std::u16string> entries;
    std::set<std::u16string> seen;
    // Lower-casing comes before the test for repeats, so entries that differ only in case count as
    // one. "MP4,,avi,mp4" becomes "mp4,avi": the empty entry goes and the first of the equal ones
    // keeps its place.
    for (const std::u16string& entry : System::String::splitWide(System::toLowerText(kept), u',')) {
        if (!entry.empty() && seen.insert(entry).second)
            entries.push_back(entry);
    }
    return joined(entries);
}

std::u16string InputPluginDialog::defaultExtensions(const Plugin::InputPlugin& plugin) {
    return normalizeExtensions(joined(System::FileName::getFilterExtensions(plugin.fileFilter().c_str())));
}

void InputPluginDialog::build() {
    list = addItem(std::make_unique<DialogItemListView<InputPluginItem>>(400, true));
    list->addColumn(u"プラグイン(優先順位)", 300);
    // Only this column has an editor, so a left press here opens the edit, while a press on the
    // name starts a drag.
    DialogItemListViewBase::Column& extensions =
        list->addColumn(u"拡張子", 400, std::make_unique<DialogItemText>(u"", u"", false));
    extensions.editor->messageHook = [this](QObject*, QEvent* event) { return endEditOnEnter(*list, event); };
    footnote = u"プラグイン項目の右クリックメニューから設定が出来ます";
    // A row keeps a plain pointer to its reader, so the readers must outlive the rows.
    for (const std::shared_ptr<Plugin::InputPlugin>& plugin : service_.readers()) {
        list->addRow(std::make_unique<InputPluginItem>(
            translateDialogText(plugin->name()), normalizeExtensions(joined(plugin->getExtList())), *plugin));
    }

    Window::PopupMenu& menu = *list->popupMenu;
    // Looked up at each call, because the list sets menuTarget anew at every right click; it is
    // null when the click hits no row.
    const auto target = [this] { return static_cast<InputPluginItem*>(list->menuTarget); };
    list->insertMoveToEndItems();
    menu.insertSeparator();
    menu.insertItem(u"拡張子を標準に戻す", [this, target] {
        if (!target())
            return;
        // Changes the row only; the reader gets the value in apply().
        target()->extensions = defaultExtensions(*target()->plugin);
        list->update();
    });
    menu.insertSeparator();
    const Window::MenuItem settings = menu.insertItem(u"プラグインの設定", [this, target] {
        if (target() && (target()->plugin->flags() & Plugin::InputPlugin::kHasSetting))
            target()->plugin->showSetting(list->control);
    });
    // Runs after menuTarget is set and before the menu shows, so the entry is greyed for a reader
    // without settings.
    list->onMenuOpen = [target, settings] {
        const bool enabled = target() && (target()->plugin->flags() & Plugin::InputPlugin::kHasSetting);
        settings.menu->setItemEnabled(settings.id, enabled);
    };
}

bool InputPluginDialog::show() {
    drainWaveformLoader();
    build();
    if (!create(700))
        return false;
    apply();
    return true;
}

void InputPluginDialog::apply() {
    // The list in the order shown, so the line number is the priority: the top row gets 0.
    const std::vector<InputPluginItem*> rows = list->getItemViewList();
    for (size_t line = 0; line < rows.size(); ++line) {
        rows[line]->plugin->setPriority(int32_t(line));
        rows[line]->plugin->setExtSetting(rows[line]->extensions);
    }
    Edit::EditService* edit = Edit::EditService::instance();
    // Stays empty without an edit service; otherwise the section spans the clearing and reopening
    // below and ends after the extension table is rebuilt.
    std::optional<Edit::UpdateSection> scope;
    if (edit) {
        scope.emplace(*edit);
        scope->rebuildSetting = true;
        scope->refreshTimeSetting = true;
        scope->refreshColorSetting = true;
        scope->refreshTextSetting = true;
        scope->notifyObject = true;
    }
    if (Cache::CacheService* caches = Cache::CacheService::instance()) {
        // show() drained the loader before the dialog ran; this covers loads queued since then,
        // before the cache is cleared.
        caches->waveformCache().drainCancelled();
        caches->waveformCache().cache().clear();
        caches->imageCache().clear();
        caches->audioCache().cache().clear();
    }
    service_.closeAllFiles();
    Cache::mediaGeneration().fetch_add(1);
    service_.updateExtTypeList();
    if (scope)
        scope->end();
    // Comes last, when the new priorities and extensions are already set in the readers.
    Setting::writeSettingDocument();
}

} // namespace Dialog
