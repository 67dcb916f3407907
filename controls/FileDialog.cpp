/*
 * Builds a request for the platform's open or save dialog, runs it under the window lock and hands
 * back the chosen path. The filter list is read twice, once into description and pattern pairs and
 * once to find the pair that fits the start path, which also settles the default extension. For a
 * save dialog with extra controls, the nested hook passes the dialog's events on to the template's
 * virtual methods while a row exists.
 */
#include "controls/FileDialog.h"

#include "controls/WindowLock.h"
#include "core/FileName.h"
#include "core/TranslateService.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace Dialog {

namespace {

using Platform::Ui::FileDialogOutcome;
using Platform::Ui::FileDialogRequest;

// The start name as the system's buffer of 260 units holds it.
constexpr std::size_t kPathLimit = 259;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

std::u16string cutPath(const std::u16string& path) {
    if (path.size() <= kPathLimit)
        return path;
    // Avoids cutting a UTF-16 pair in half: a path of 300 units keeps 259, or 258 when the 259th
    // is a high surrogate.
    const std::size_t length = isHighSurrogate(path[kPathLimit - 1]) ? kPathLimit - 1 : kPathLimit;
    return path.substr(0, length);
}

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::u16string trimmed(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// Walks the NUL-ended strings until an empty description. The description Text with the patterns
// "*.txt; *.log" gives one pair with two patterns, the space removed. A null filter gives no
// pairs.
std::vector<Platform::Ui::FileFilter> readFilters(const char16_t* filter) {
    std::vector<Platform::Ui::FileFilter> filters;
    for (const char16_t* at = filter; at && *at;) {
        const std::u16string_view description(at);
        at += description.size() + 1;
        const std::u16string_view patterns(at);
        // Empty patterns may be the list's last NUL, so the walk stays on it and the loop ends
        // there instead of reading past the list.
        at += patterns.size() + (patterns.empty() ? 0 : 1);
        Platform::Ui::FileFilter pair{std::u16string(description), {}};
        std::size_t start = 0;
        while (start <= patterns.size()) {
            // Without a further semicolon the end is the string's size, so start becomes size + 1
            // and the loop stops after the last piece.
            const std::size_t end = std::min(patterns.find(u';', start), patterns.size());
            if (std::u16string pattern = trimmed(patterns.substr(start, end - start)); !pattern.empty())
                pair.patterns.push_back(std::move(pattern));
            start = end + 1;
        }
        filters.push_back(std::move(pair));
    }
    return filters;
}

FileDialogRequest requestFor(Platform::Ui::FileDialogKind kind, const std::u16string& path,
                             const char16_t* filter, bool defaultExtension) {
    FileDialogRequest request;
    request.kind = kind;
    request.filters = readFilters(filter);
    const int pair = System::FileName::findFilterIndex(filter, path);
    // A positive result counts pairs from one while the request counts from zero: 3 becomes 2.
    // With no match the first entry is preselected.
    request.filterIndex = pair > 0 ? pair - 1 : 0;
    // A save dialog starting without a matching name adds the extension of the entry it preselects.
    const bool saving = kind == Platform::Ui::FileDialogKind::Save;
    const std::u16string extension = pair > 0 ? System::FileName::getFilterExtension(filter, pair - 1)
                                     : saving ? System::FileName::getFilterExtension(filter, 0)
                                              : u"";
    // "*.*" names no extension to add.
    if (defaultExtension && extension.find(u'*') == std::u16string::npos)
        request.defaultSuffix = extension;
    request.path = cutPath(path);
    return request;
}

// The caller's path is written only after a file was chosen. The lock spans both attempts, so the
// second dialog has the same owner as the first.
bool run(std::u16string& path, FileDialogRequest request) {
    Window::WindowLock lock;
    request.owner = lock.owner();
    Platform::Ui::FileDialogAnswer answer = Platform::Ui::showFileDialog(request);
    // Only a refused, non-empty start name earns a second try; with the name cleared the condition
    // cannot lead to a third.
    if (answer.outcome == FileDialogOutcome::RefusedStartName && !request.path.empty()) {
        request.path.clear();
        answer = Platform::Ui::showFileDialog(request);
    }
    if (answer.outcome != FileDialogOutcome::Chosen)
        return false;
    path = std::move(answer.path);
    return true;
}

std::u16string translatedTitle(const std::u16string& title) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!Translate::isEnabled() || !translator)
        return title;
    return translator->translate(Translate::Map::Dialog, title.c_str());
}

} // namespace

void FileDialogTemplate::Hook::opened(Platform::Ui::FileDialogRow& row) {
    // Set before onInitDialog, which needs row() to add its controls.
    owner_.row_ = &row;
    owner_.onInitDialog();
}

void FileDialogTemplate::Hook::resized() {
    if (owner_.row_)
        owner_.onSize();
}

void FileDialogTemplate::Hook::command(int id) {
    if (owner_.row_)
        owner_.onCommand(id);
}

void FileDialogTemplate::Hook::closing() {
    if (!owner_.row_)
        return;
    // The row is still reachable inside onDestroy and is cleared after it. A second closing then
    // finds no row and does nothing.
    owner_.onDestroy();
    owner_.row_ = nullptr;
}

bool showOpenFileDialog(std::u16string& path, const char16_t* filter) {
    return run(path, requestFor(Platform::Ui::FileDialogKind::Open, path, filter, true));
}

bool showSaveFileDialog(std::u16string& path, const char16_t* filter, const std::u16string& title,
                        FileDialogTemplate* hook, bool defaultExtension, uint32_t extraFlags) {
    FileDialogRequest request =
        requestFor(Platform::Ui::FileDialogKind::Save, path, filter, defaultExtension);
    request.title = translatedTitle(title);
    request.overwritePrompt = (extraFlags & kOverwritePrompt) != 0;
    // Without a hook the pointer stays null and the dialog gets no extra row.
    request.hook = hook ? &hook->hookProc() : nullptr;
    return run(path, std::move(request));
}

} // namespace Dialog
