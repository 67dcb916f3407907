/*
 * Turns a list of paths dragged or dropped on the preview into one action. Classification looks at
 * the extension of the first path, the install test and the effect service, in that order; the tip
 * and the drop both work from the resulting kind. Files to add get a start layer that is free at
 * the cursor frame and then go to the timeline's dropFiles.
 */
#include "panes/PreviewDrop.h"

#include "core/Config.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "panes/ObjectDrop.h"
#include "plugin/ModuleService.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>

namespace Component {

namespace {

Edit::EditService& editService() {
    auto* edit = Edit::EditService::instance();
    assert(edit && "drops go into the edited scene");
    return *edit;
}

// Loads the one key on each call and caches nothing, so each drop goes by what the settings
// document holds at that moment; any non-zero value counts as on.
bool separateVideoAudio() {
    System::Config group("Edit");
    int32_t value = 0;
    System::Config::Int parameter(group, "SeparateVideoAudio", &value, 0);
    group.load(*Setting::getSettingDocument());
    return value != 0;
}

// Finding an object is not enough: the one the lookup returns may start after the frame, which
// then lies in a gap and counts as free.
bool holdsFrame(const Edit::Scene& scene, int32_t layer, int32_t frame) {
    const Edit::LayerSlot& slot = scene.getLayer(layer);
    const auto found = slot.lowerBoundObject(frame);
    return found != slot.objects.end() && (*found)->start <= frame;
}

} // namespace

std::u16string dropExtension(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    // The separator search starts at the dot, so for "a.b\clip" the last dot belongs to the folder
    // and the result is empty. A name that ends in a dot also gives an empty string.
    if (dot == std::u16string::npos || path.find_first_of(u"\\/", dot) != std::u16string::npos)
        return {};
    std::u16string extension = path.substr(dot + 1);
    // Folds A to Z only, independent of locale; other characters stay as they are.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    return extension;
}

PreviewDropKind classifyPreviewDrop(const std::vector<std::u16string>& files) {
    assert(!files.empty());
    // Must come before the install test. Two or more files skip this branch even if the first is a
    // language file.
    if (files.size() == 1 && dropExtension(files.front()) == u"zel2")
        return PreviewDropKind::Language;
    if (Plugin::ModuleService::isInstallFileList(files))
        return PreviewDropKind::Install;
    const std::u16string first = dropExtension(files.front());
    if (first == u"zep2")
        return PreviewDropKind::Project;
    if (first == u"object")
        return PreviewDropKind::AddFiles;
    const Effect::EffectService* registry = Effect::EffectService::instance();
    // Without the effect service no media file is recognised, and the drag ends up refused.
    if (registry && registry->isSupportedFile(files.front()))
        return PreviewDropKind::AddFiles;
    return PreviewDropKind::Refused;
}

const char16_t* previewDropTip(PreviewDropKind kind) {
    switch (kind) {
    case PreviewDropKind::Language:
        return u"言語ファイルを設定";
    case PreviewDropKind::Install:
        return u"プラグイン・スクリプトのインストール";
    case PreviewDropKind::Project:
        return u"プロジェクトを開く";
    case PreviewDropKind::AddFiles:
        return u"レイヤーに追加";
    case PreviewDropKind::Refused:
        return nullptr;
    }
    return nullptr;
}

int32_t previewDropLayer(const Edit::Scene& scene) {
    // Example: with display layer 2, last used layer 4 and the cursor frame taken on 2 and 3, the
    // result is 4; if 4 is taken too, it is 5. A display layer past the last used one is returned
    // at once.
    int32_t layer = std::max(scene.displayLayer, 0);
    while (layer <= scene.lastUsedLayer && holdsFrame(scene, layer, scene.cursorFrame))
        ++layer;
    return layer;
}

bool addDroppedFiles(const std::vector<std::u16string>& files) {
    Edit::EditService& edit = editService();
    // Runs before the layer and cursor frame are read, so both reflect the scene as this call
    // leaves it.
    adjustSceneToDrop(edit, files);
    const Edit::Scene& scene = *edit.currentScene();
    return dropFiles(files, previewDropLayer(scene), scene.cursorFrame, separateVideoAudio());
}

bool dropOnPreview(const std::vector<std::u16string>& files) {
    switch (classifyPreviewDrop(files)) {
    case PreviewDropKind::Language:
        if (auto* translate = Translate::TranslateService::instance())
            translate->registerLanguageFile(files.front());
        // Reports the drop as handled even when the service does not exist.
        return true;
    case PreviewDropKind::Install:
        if (auto* modules = Plugin::ModuleService::instance())
            modules->restartAfterInstall(files);
        return true;
    case PreviewDropKind::Project:
        return editService().loadProject(files.front(), true, true);
    case PreviewDropKind::AddFiles:
    case PreviewDropKind::Refused:
        return addDroppedFiles(files);
    }
    return false;
}

} // namespace Component
