/*
 * Loads alias files into the scene and saves objects or effects as alias files. For one object or
 * for effects, the load runs inside an update scope whose undo recording starts before the first
 * change; a list goes to the layer object manager for pasting. Exceptions end in the command,
 * which logs them and posts a message. The save commands differ in title, extension and writer
 * function and hand these to one routine that asks for a name, settles overwriting, writes and
 * refreshes the effect registry. Loading later uses the extension to recognise effect aliases.
 */
#include "core/ErrorDialogs.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "timeline/AliasFile.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/ObjectList.h"
#include "timeline/ProjectTargets.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace Edit {
namespace {

using CommandSupport::beginRecord;

void postLoadFailure() {
    if (auto* dialogs = System::findService<EditDialogs>())
        dialogs->postError(u"エイリアスの読み込みに失敗しました");
}

// One object from an effect alias or an object alias, moved to the first free place at the frame.
void loadOneObject(EditService& service, const System::IniFile& file, bool effectAlias, int32_t layer,
                   int32_t frame) {
    // The order matters: the scope opens, the recording starts, then the object is made. When a
    // loader throws, it has already taken a placed object off its layer, and the exception leaves
    // before addCreate and end.
    UpdateSection scope = service.beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    // pasteObject counts 10000 / zoom frames to a pixel, so this default length is about 80 pixels
    // at the current zoom. At zoom 10000 frame 100 gives end 180, at zoom 20000 it gives 140. The
    // lower bound of 1 keeps a zero zoom from dividing by zero.
    const int32_t defaultEnd =
        LayerObjectManager::saturate(int64_t(frame) + 800000 / std::max(scene.zoom.value, 1));
    const ObjectHandle object =
        effectAlias ? LayerObjectManager::loadObjectAliasFileEffect(scene, file, layer, frame, defaultEnd)
                    : LayerObjectManager::loadObjectAliasFile(scene, file, layer, frame, defaultEnd, true);
    undo.addCreate(object);
    if (scene.focusObject != object) {
        scene.focusObject = object;
        scope.notifyFocus = true;
    }
    scope.end();
}

std::u16string translatedTitle(const char16_t* title) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!translator || !Translate::isEnabled())
        return title;
    return translator->translate(Translate::Map::Dialog, title);
}

bool fileExists(const std::u16string& path) {
    // The overload with an error code reports a failed query as false instead of throwing, and the
    // name then counts as free.
    std::error_code ignored;
    return std::filesystem::exists(System::toUtf8String(path), ignored);
}

// Asks for a name until it is free or may be overwritten, writes the file, and lists the aliases anew
// with the chosen label, also after a failed write: the file may be there in part.
void saveAlias(const std::u16string& title, std::u16string_view extension,
               const std::function<void(const std::u16string& path)>& write) {
    Effect::EffectService* registry = Effect::EffectService::instance();
    std::vector<std::u16string> labels;
    if (registry) {
        for (const std::u16string* label : registry->getEffectLabelList())
            labels.push_back(*label);
    }
    std::u16string shown;
    std::optional<AliasFile::AliasDialog::Answer> answer;
    std::u16string path;
    for (;;) {
        answer = AliasFile::askAliasName(title, shown, labels);
        if (!answer)
            return;
        path = AliasFile::aliasPath(answer->name, extension);
        if (!fileExists(path))
            break;
        // An existing file is not overwritten without consent: with no dialog service to ask, the
        // save ends here.
        auto* dialogs = System::findService<ProjectDialogs>();
        if (!dialogs)
            return;
        if (dialogs->confirm(u"同名のエイリアスが存在しています\n上書きしますか？"))
            break;
        // A refused overwrite asks again with the same name filled in.
        shown = answer->name;
    }
    try {
        write(path);
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditCommand::saveAlias", "%s", failure.what());
        if (auto* errors = System::findService<System::ErrorDialogs>())
            errors->showError(u"エイリアスの保存に失敗しました");
    }
    if (!registry)
        return;
    registry->rebuildAliases();
    registry->setAliasLabel(answer->name, answer->label);
}

} // namespace

void EditCommand::loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame) {
    System::Log::info("Edit::EditCommand::loadObjectAlias", u"load object [%s] layer=%d frame=%d",
                      path.c_str(), layer, frame);
    EditService& service = *EditService::instance();
    try {
        System::IniFile file;
        file.loadFile(path);
        // Three layouts arrive here. An effect alias has Effect sections but no Object section, so
        // its extension must identify it; an Object section marks a single object; whatever
        // remains is read as a list with sections 0, 1, 2 and so on.
        const bool effectAlias = System::FileName::getExtension(path.c_str()) == u"effect";
        if (effectAlias || file.sections().find("Object") != file.sections().end()) {
            loadOneObject(service, file, effectAlias, layer, frame);
            return;
        }
        ObjectList list;
        LayerObjectManager::loadObjectAliasList(file, list);
        // The reader leaves out unreadable or overlapping entries without an exception, so a list
        // with one good object still loads; this test catches the case where none is left.
        if (list.objects.empty())
            throw std::runtime_error("no object in the alias");
        LayerObjectManager::pasteObjectList(list, layer, frame, true);
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditCommand::loadObjectAlias", "%s", failure.what());
        postLoadFailure();
    }
}

void EditCommand::loadEffectAlias(const ObjectHandle& object, const std::u16string& path,
                                  Effect::EffectBase* target, bool replace) {
    System::Log::info("Edit::EditCommand::loadEffectAlias", u"load effect [%s] layer=%d frame=%d",
                      path.c_str(), object->layer, object->start);
    try {
        System::IniFile file;
        file.loadFile(path);
        UpdateSection scope = EditService::instance()->beginUpdate();
        scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting = true;
        scope.refreshTextSetting = scope.notifyObject = true;
        scope.object = object;
        Undo::UndoService& undo = beginRecord(scope);
        undo.add<ObjectUndoEffect>(object);
        object->loadEffectAliasFile(file, target);
        // The target is removed after the load, since it is the anchor that gives the loaded
        // effects their place. A target that is not among this object's effects is not found, and
        // nothing is removed.
        if (replace && target) {
            const auto found = std::find_if(object->effects.begin(), object->effects.end(),
                                            [target](const auto& effect) { return effect.get() == target; });
            if (found != object->effects.end())
                object->removeEffect(*found);
        }
        EffectManager::validateEffectList(*object);
        scope.end();
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditCommand::loadEffectAlias", "%s", failure.what());
        postLoadFailure();
    }
}

void EditCommand::saveObjectAlias() {
    const std::vector<ObjectHandle> targets = editTargets(*EditService::instance()->currentScene());
    if (targets.empty())
        return;
    saveAlias(translatedTitle(u"オブジェクト"), u"object", [&targets](const std::u16string& path) {
        // One object gets the Object section with its frame list, several get numbered sections.
        // Both layouts share one extension, and loadObjectAlias tells them apart by the Object
        // section.
        if (targets.size() == 1)
            AliasFile::saveObjectAlias(path, *targets.front(), true);
        else
            AliasFile::saveObjectListAlias(path, targets);
    });
}

void EditCommand::saveFocusObjectAlias(const ObjectHandle& object) {
    // Without a frame list in the file, a later load uses the default length at the zoom of that
    // moment.
    saveAlias(translatedTitle(u"全体"), u"object",
              [&object](const std::u16string& path) { AliasFile::saveObjectAlias(path, *object, false); });
}

void EditCommand::saveEffectAlias(const Effect::EffectBase& effect) {
    saveAlias(effect.getDisplayName(), u"effect",
              [&effect](const std::u16string& path) { AliasFile::saveEffectAlias(path, effect); });
}

} // namespace Edit
